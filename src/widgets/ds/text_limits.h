#pragma once

#include <QtGlobal>

class QCoreApplication;
class QWidget;

// Every text a person types or pastes stops at a limit. A field whose value is stored or sent
// takes its limit from `cloud/value_limits.h`, the figure the workspace's rules check, through
// limit(); every other editor the program shows (a search, a filter) gets the limits header's
// kMaxUnstoredText when it is first shown, so that a long paste never holds the window.
namespace text_limits {

// Gives a QLineEdit, QPlainTextEdit or QTextEdit its limit, once: typing stops at it, and a paste
// keeps the part of it that fits, at the caret, with the text around it kept as it was.
void limit(QWidget *editor, qsizetype maxLength);

// Records the limit of an editor whose value is checked when it is sent (a chat message, a
// report's narrative): the text is not cut, and sending refuses with a sentence naming the limit.
void checkedOnSubmit(QWidget *editor, qsizetype maxLength);

// The limit an editor was given; 0 when none.
qsizetype limitOf(const QWidget *editor);

// Whether the editor takes typed text at all (not read-only, not a spin box's).
bool takesText(const QWidget *widget);

// Once per application: every editor shown without a limit gets kMaxUnstoredText.
void install(QCoreApplication *app);

} // namespace text_limits
