#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

namespace cloud {

// A failure of the cloud layer: a lower-case code ("not-found", "invalid-argument",
// "permission-denied", "unavailable", ...) and a sentence that says what went wrong.
class Error : public std::runtime_error {
public:
    Error(QString code, QString message);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

} // namespace cloud
