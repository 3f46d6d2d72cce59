#pragma once

#include <QString>

// The version of the Terms of Service and Privacy Policy that a new account accepts. The login
// screen's consent line, the profile document and both legal texts show the same date.
inline QString currentLegalVersion() { return QStringLiteral("2026-09-10"); }
