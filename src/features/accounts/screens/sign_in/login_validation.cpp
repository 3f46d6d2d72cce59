/*
 * Checks typed text without keeping any state, and reports the first rule that fails as a message.
 */
#include "src/features/accounts/screens/sign_in/login_validation.h"

namespace login_validation {

std::optional<QString> name(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Please enter your name");
    return std::nullopt;
}

std::optional<QString> email(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return QStringLiteral("Please enter your email");
    const QString invalid = QStringLiteral("Enter a valid email address");
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    // Covers both a missing @ (-1) and one with nothing before it (0).
    if (at <= 0)
        return invalid;
    if (value.indexOf(QLatin1Char('.'), at) < 0)
        return invalid;
    if (value.endsWith(QLatin1Char('.')))
        return invalid;
    return std::nullopt;
}

std::optional<QString> password(const QString &text, AuthMode mode)
{
    // Not trimmed, unlike the name and the e-mail: spaces count as typed.
    if (text.isEmpty())
        return QStringLiteral("Please enter a password");
    if (mode == AuthMode::signUp && text.size() < 6)
        return QStringLiteral("Use at least 6 characters");
    return std::nullopt;
}

} // namespace login_validation
