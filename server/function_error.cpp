/*
 * Carries a function's refusal as an exception whose parts stay separately readable.
 */
#include "server/function_error.h"

namespace server {

// The base is initialised first, so what() is built from code and message before they are moved
// away.
FunctionError::FunctionError(QString code, QString message, QVariant details)
    : std::runtime_error(QStringLiteral("[%1] %2").arg(code, message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
{
}

} // namespace server
