/*
 * Converts linked accounts between stored documents and Integration values, and derives what the
 * user sees of them. Reading goes through small typed helpers: absent fields get a default, a
 * wrong type throws with the document id and field name. The display name and the reconnect flag
 * are computed from the fields at each call, so they follow any change to them.
 */
#include "src/features/integrations/models/integration.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QRegularExpression>

namespace {

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Marked as not returning, so the readers can end with this call without a return value after it.
[[noreturn]] void wrongType(const QString &id, const char *key, const QVariant &value)
{
    throw IntegrationReadError(QStringLiteral("integration %1: field \"%2\" holds a %3")
                                   .arg(id, QString::fromLatin1(key),
                                        QString::fromLatin1(value.typeName()))
                                   .toStdString());
}

std::optional<QString> optionalText(const QString &id, const QVariantMap &data, const char *key)
{
    const QVariant value = data.value(QString::fromLatin1(key));
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongType(id, key, value);
    return value.toString();
}

QString text(const QString &id, const QVariantMap &data, const char *key)
{
    return optionalText(id, data, key).value_or(QString());
}

// Optional texts the server writes: blank after trimming reads as absent; otherwise the value
// is kept exactly as stored.
std::optional<QString> nonBlank(const QString &id, const QVariantMap &data, const char *key)
{
    auto value = optionalText(id, data, key);
    if (value && value->trimmed().isEmpty())
        return std::nullopt;
    return value;
}

// Accepts the database's own timestamp as well as a plain QDateTime, which is brought to local
// time. An absent value reads as the current time, so two reads of such a document give different
// times.
QDateTime dateTime(const QString &id, const QVariantMap &data, const char *key)
{
    const QVariant value = data.value(QString::fromLatin1(key));
    if (isAbsent(value))
        return QDateTime::currentDateTime();
    if (value.metaType() == QMetaType::fromType<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime();
    wrongType(id, key, value);
}

} // namespace

Integration Integration::fromMap(const QString &id, const QVariantMap &data)
{
    Integration result;
    result.id = id;
    result.platform = adPlatformFromId(text(id, data, "platform"));
    result.accountName = text(id, data, "accountName");
    result.accountId = text(id, data, "accountId");
    result.status = integrationStatusFromString(text(id, data, "status"));
    result.connectedAt = dateTime(id, data, "connectedAt");
    result.connectedByUserId = text(id, data, "connectedByUserId");
    // A blank reason becomes absent, so it cannot ask for a reconnect by itself.
    result.authError = nonBlank(id, data, "authError");
    result.loginCustomerId = nonBlank(id, data, "loginCustomerId");
    return result;
}

Integration Integration::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QVariantMap Integration::toMap() const
{
    // The document id is not part of the map. The two optional fields are added only when set, so
    // an absent one leaves no key rather than a null.
    QVariantMap map{
        {QStringLiteral("platform"), toWire(platform)},
        {QStringLiteral("accountName"), accountName},
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("status"), toWire(status)},
        {QStringLiteral("connectedAt"), QVariant::fromValue(cloud::Timestamp::fromDateTime(connectedAt))},
        {QStringLiteral("connectedByUserId"), connectedByUserId},
    };
    if (authError)
        map.insert(QStringLiteral("authError"), *authError);
    if (loginCustomerId)
        map.insert(QStringLiteral("loginCustomerId"), *loginCustomerId);
    return map;
}

QString Integration::displayName() const
{
    const QString name = accountName.trimmed();
    const QString trimmedId = accountId.trimmed();
    // Meta ids may carry a prefix: "act_123" is compared both whole and as "123".
    const QString bareId = trimmedId.startsWith(QLatin1String("act_")) ? trimmedId.mid(4) : trimmedId;
    const QString generic = label(platform) + QStringLiteral(" account");

    if (name.isEmpty())
        return generic;
    if (name.compare(trimmedId, Qt::CaseInsensitive) == 0 || name.compare(bareId, Qt::CaseInsensitive) == 0)
        return generic;

    // The whole name must be a known word plus the id: with id "act_123", "Ad account 123" is
    // generic, while "Account 123 Europe" is kept. Escaping makes characters such as the dots of a
    // store domain match literally. With an empty id nothing matches, since the trimmed name
    // cannot end in the space the pattern needs.
    const QRegularExpression repeatsId(
        QRegularExpression::anchoredPattern(
            QStringLiteral("(?:advertiser|ads account|ad account|account)\\s+")
            + QRegularExpression::escape(bareId)),
        QRegularExpression::CaseInsensitiveOption);
    if (repeatsId.match(name).hasMatch())
        return generic;
    return name;
}

bool Integration::needsReconnect() const
{
    // Either sign is enough: a stored reason asks for a reconnect even while the status says
    // connected. The blank test covers values that were not read through fromMap().
    return status == IntegrationStatus::error || (authError && !authError->trimmed().isEmpty());
}
