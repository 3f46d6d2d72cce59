/*
 * Builds what() as "[code] message" before the members take the two strings over.
 */
#include "cloud/cloud_error.h"

namespace cloud {

Error::Error(QString code, QString message)
    : std::runtime_error(QStringLiteral("[%1] %2").arg(code, message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
{
}

} // namespace cloud
