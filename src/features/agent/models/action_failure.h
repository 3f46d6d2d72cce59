#pragma once

#include <QString>

#include <exception>

// What a person reads when deciding, saving, drafting or dismissing failed: the failure's own
// message without its bracketed tag or stack (the details go to the log under `logTag`). Only a
// decision that timed out is not a failure: the server may still apply it, so the caller shows
// `notConfirmedSentence()` and the live lists show the outcome. Any other call that timed out
// decided nothing and reads as the failure it is.
namespace action_failure {

QString messageOf(const std::exception &error, const QString &logTag);
// The sentence of a decision that timed out.
QString notConfirmedSentence();
// Whether the failure is a time-out (the server may still carry the work out).
bool isUnconfirmed(const std::exception &error);
// The notice of a failed decision: `notConfirmedSentence()` for a time-out, else `prefix` and
// the failure's message.
QString decisionNotice(const std::exception &error, const QString &prefix, const QString &logTag);

} // namespace action_failure
