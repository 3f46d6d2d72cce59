/*
 * Builds a server failure's text once, at construction, and keeps it as UTF-8, so what() returns a
 * pointer into storage the exception owns.
 */
#include "src/core/firebase/server_function_error.h"

ServerFunctionError::ServerFunctionError(QString code, QString message, QVariant details)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
    m_what = toString().toUtf8();
}

QString ServerFunctionError::toString() const
{
    return QStringLiteral("[functions/") + m_code + QStringLiteral("] ") + m_message;
}
