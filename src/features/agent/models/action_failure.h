#pragma once

#include <QString>

#include <exception>

// What a person reads when deciding, saving or drafting an action failed: the failure's own
// message without its bracketed tag or stack (the details go to the log under `logTag`). A
// decision that timed out is not a failure: the server may still apply it, so it reads as not
// confirmed and the live lists show the outcome.
namespace action_failure {

QString messageOf(const std::exception &error, const QString &logTag);
// The sentence of a decision that timed out.
QString notConfirmedSentence();
// Whether the failure is a time-out (the server may still carry the work out).
bool isUnconfirmed(const std::exception &error);

} // namespace action_failure
