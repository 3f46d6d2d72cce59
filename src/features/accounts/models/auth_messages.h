#pragma once

#include <QString>

// The one sentence the login screen shows for a failed authentication call, by the
// authentication client's error code. `message` is the error's own text, used for codes that
// have no sentence of their own.
QString friendlyAuthMessage(const QString &code, const QString &message);

// The sentence for any failure that is not an authentication error.
QString genericFailureMessage();
