#include "src/features/agent/models/action_failure.h"

#include "src/core/firebase/server_function_error.h"

#include <QDebug>

namespace action_failure {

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
        if (server->code() == QLatin1String("deadline-exceeded"))
            return notConfirmedSentence();
        const QString message = server->message().trimmed();
        return message.isEmpty() ? QStringLiteral("Something went wrong (%1).").arg(server->code()) : message;
    }
    qWarning().noquote() << logTag << error.what();
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? QStringLiteral("Something went wrong.") : text;
}

} // namespace action_failure
