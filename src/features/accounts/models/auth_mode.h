#pragma once

#include <QString>

// The form the login screen shows; the sign-in routes select it.
enum class AuthMode { signIn, signUp, forgot };

QString toWire(AuthMode mode);
