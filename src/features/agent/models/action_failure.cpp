#include "src/features/agent/models/action_failure.h"

#include "cloud/cloud_error.h"
#include "src/core/firebase/server_function_error.h"

#include <QDebug>

namespace action_failure {

namespace {

// A text form "[tag] message": the part after the first "]" when it stands after the first
// character and before the last; otherwise the whole text.
QString withoutTag(const QString &text)
{
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close > 0 && close < text.size() - 1)
        return text.mid(close + 1).trimmed();
    return text;
}

QString orFallback(const QString &message, const QString &code)
{
    if (!message.isEmpty())
        return message;
    return code.isEmpty() ? QStringLiteral("Something went wrong.") : QStringLiteral("Something went wrong (%1).").arg(code);
}

} // namespace

QString notConfirmedSentence()
{
    return QStringLiteral("The decision was sent but not confirmed yet. It may still be carried out; the action shows "
                          "the outcome when it arrives, so check it before trying again.");
}

bool isUnconfirmed(const std::exception &error)
{
    const auto *server = dynamic_cast<const ServerFunctionError *>(&error);
    return server && server->code() == QLatin1String("deadline-exceeded");
}

QString messageOf(const std::exception &error, const QString &logTag)
{
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error)) {
        qWarning().noquote() << logTag << server->toString();
        return orFallback(server->message().trimmed(), server->code());
    }
    // The store's errors carry their code in their text form; people read the message.
    if (const auto *store = dynamic_cast<const cloud::Error *>(&error)) {
        qWarning().noquote() << logTag << error.what();
        return orFallback(store->message().trimmed(), store->code());
    }
    qWarning().noquote() << logTag << error.what();
    return orFallback(withoutTag(QString::fromUtf8(error.what()).trimmed()), {});
}

QString decisionNotice(const std::exception &error, const QString &prefix, const QString &logTag)
{
    const QString message = messageOf(error, logTag);
    return isUnconfirmed(error) ? notConfirmedSentence() : prefix + message;
}

} // namespace action_failure
