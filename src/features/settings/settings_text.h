#pragma once

#include <QString>
#include <QVariantMap>

#include <exception>

namespace settings_text {

// The support address of this build.
QString supportEmail();
// One sentence for a failure: a server refusal's message (else its code), a cloud error's
// message, any other error's text.
QString failureText(std::exception_ptr error);
// Whether the failure is a call that ran out of time (its outcome is unknown).
bool isTimeout(std::exception_ptr error);
// The map as JSON indented by two spaces per level ("{}" for an empty map).
QString exportJson(const QVariantMap &map);

} // namespace settings_text
