/*
 * Gives a login form its wire text, for example "signUp" for AuthMode::signUp, and an empty string
 * for a value outside the enum.
 */
#include "src/features/accounts/models/auth_mode.h"

QString toWire(AuthMode mode)
{
    switch (mode) {
    case AuthMode::signIn: return QStringLiteral("signIn");
    case AuthMode::signUp: return QStringLiteral("signUp");
    case AuthMode::forgot: return QStringLiteral("forgot");
    }
    return {};
}
