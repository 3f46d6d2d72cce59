#pragma once

#include "src/features/accounts/models/auth_mode.h"

#include <QString>

#include <optional>

// The login form's checks. Each returns the message to show under its field, or none.
namespace login_validation {

std::optional<QString> name(const QString &text);
std::optional<QString> email(const QString &text);
// Counts the characters as typed; the minimum of 6 applies to new accounts only, so an existing
// short password still signs in.
std::optional<QString> password(const QString &text, AuthMode mode);

} // namespace login_validation
