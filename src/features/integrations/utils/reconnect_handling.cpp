/*
 * Judges a failure by its structured fields first and by its text second. The checks look for a
 * ServerFunctionError, whose details and code say more than words can, and then fall back to
 * lower-cased text compared with fixed phrases or platform names. showReconnectSnackBar joins the
 * platform lookup and the wording into one notice; it does not call isIntegrationAuthError, so the
 * caller decides beforehand whether the error belongs here.
 */
#include "src/features/integrations/utils/reconnect_handling.h"

#include "src/core/firebase/server_function_error.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QStringList kCodes{QStringLiteral("failed-precondition"), QStringLiteral("unauthenticated"),
                         QStringLiteral("permission-denied")};
// Matched as substrings, so "token" also finds "tokens"; words this common count only together
// with one of kCodes.
const QStringList kMessageWords{QStringLiteral("reconnect"), QStringLiteral("expired"), QStringLiteral("revoked"),
                                QStringLiteral("token"), QStringLiteral("re-authorize"), QStringLiteral("reauthorize")};
// Specific enough to decide without a code. They must stay lower case, because the text is lowered
// before the comparison.
const QStringList kPhrases{QStringLiteral("needsreconnect"), QStringLiteral("auth_expired"),
                           QStringLiteral("access expired"), QStringLiteral("please reconnect"),
                           QStringLiteral("re-authorize"), QStringLiteral("invalid_grant"),
                           QStringLiteral("error validating access token")};

const ServerFunctionError *asServerFailure(const std::exception &error)
{
    // The pointer form of the cast gives null for another type instead of throwing.
    return dynamic_cast<const ServerFunctionError *>(&error);
}

QString textForm(const std::exception &error)
{
    if (const auto *failure = asServerFailure(error))
        return failure->toString();
    return QString::fromUtf8(error.what());
}

bool containsAny(const QString &text, const QStringList &needles)
{
    return std::any_of(needles.begin(), needles.end(), [&text](const QString &n) { return text.contains(n); });
}

// Finds whole words only: "meta" stands in "meta: denied" but not in "metadata". Escaping keeps
// punctuation in a label from acting as a pattern.
bool containsWord(const QString &text, const QString &word)
{
    const QRegularExpression pattern(QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"));
    return pattern.match(text).hasMatch();
}

} // namespace

bool isIntegrationAuthError(const std::exception &error)
{
    if (const auto *failure = asServerFailure(error)) {
        // Details of another shape become an empty map, so the lookups below simply find nothing.
        const QVariantMap details = failure->details().typeId() == QMetaType::QVariantMap ? failure->details().toMap() : QVariantMap{};
        const QVariant flag = details.value(QStringLiteral("needsReconnect"));
        // Only a real boolean true decides here; the string "true" does not, though its key still
        // counts for namesPlatformAccess.
        if (flag.typeId() == QMetaType::Bool && flag.toBool())
            return true;
        const QString code = failure->code().toLower();
        const bool namesPlatformAccess = details.contains(QStringLiteral("needsReconnect")) || details.contains(QStringLiteral("platform"));
        // With "unauthenticated" and the message "Token expired", details holding a `platform`
        // give true here; without them the code is passed over and only kPhrases can still decide.
        const bool codeCounts = kCodes.contains(code) && (code != QLatin1String("unauthenticated") || namesPlatformAccess);
        if (codeCounts && containsAny(failure->message().toLower(), kMessageWords))
            return true;
    }
    return containsAny(textForm(error).toLower(), kPhrases);
}

std::optional<AdPlatform> platformFromAuthError(const std::exception &error)
{
    if (const auto *failure = asServerFailure(error)) {
        const QVariantMap details = failure->details().typeId() == QMetaType::QVariantMap ? failure->details().toMap() : QVariantMap{};
        // A `platform` key ends the search even when its id is unknown, so the text cannot then
        // name a different platform.
        if (details.contains(QStringLiteral("platform")))
            return adPlatformTryFromId(details.value(QStringLiteral("platform")).toString());
    }
    const QString text = textForm(error).toLower();
    for (AdPlatform platform : allAdPlatforms()) {
        if (containsWord(text, toWire(platform)) || containsWord(text, label(platform).toLower()))
            return platform;
    }
    // Tried after the whole list, so a text that also names a listed platform yields that one.
    if (containsWord(text, QStringLiteral("facebook")))
        return AdPlatform::meta;
    return std::nullopt;
}

QString authErrorUserMessage(const std::exception &error, std::optional<AdPlatform> platform)
{
    if (const auto *failure = asServerFailure(error)) {
        const QString message = failure->message().trimmed();
        // A bare "INTERNAL", in whatever case, tells the user nothing and gives way to the general
        // sentence.
        if (!message.isEmpty() && message.toUpper() != QLatin1String("INTERNAL"))
            return message;
    }
    return (platform ? label(*platform) : QStringLiteral("This platform"))
        + QStringLiteral(" access expired or was revoked. Reconnect in Integrations to re-authorize ad accounts.");
}

void showReconnectSnackBar(QWidget *anchor, const std::exception &error, const ActionNotice &notice,
                           std::function<void()> openConnections)
{
    // Calling an empty std::function throws, so without a notice nothing is shown.
    if (!notice)
        return;
    const QString message = authErrorUserMessage(error, platformFromAuthError(error));
    notice(anchor, message, QStringLiteral("Reconnect"), std::move(openConnections), 8000);
}
