#pragma once

#include <QString>
#include <QVariant>

#include <exception>

// The failure of a named server function: a lower-case code from the callable protocol's fixed
// list ("internal", "not-found", "deadline-exceeded", ...), a message and optional details (any
// decoded JSON value; an invalid QVariant when the server sent none, a null one for JSON null).
// Its text form is "[functions/<code>] <message>", which screens show and some features search.
class ServerFunctionError : public std::exception {
public:
    ServerFunctionError(QString code, QString message, QVariant details = {});

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }
    bool hasDetails() const { return m_details.isValid(); }

    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    QByteArray m_what;
};
