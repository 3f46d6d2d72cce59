#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

namespace server {

// The failure a server function answers with: a callable error code ("invalid-argument",
// "not-found", "permission-denied", "unauthenticated", "failed-precondition", "unavailable",
// "internal", ...), a message the caller may show, and optional details (any value that has a
// JSON form). The server turns it into {"error": {"status", "message", "details"}} with the
// matching HTTP status.
class FunctionError : public std::runtime_error {
public:
    FunctionError(QString code, QString message, QVariant details = {});

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
};

} // namespace server
