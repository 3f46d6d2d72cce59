#pragma once

class QAbstractButton;
class QCoreApplication;
class QKeyEvent;

// Return and Enter press a focused button as Space does. The kit's buttons take the keys
// themselves; install() extends it to every other button of the program with one filter on the
// application, so a button drawn by a feature needs nothing of its own.
namespace button_keys {

// Return or Enter (the keypad's too) with no Ctrl, Alt, Meta or Shift: a chord such as
// Ctrl+Enter stays for the dialog's own shortcut.
bool isPress(const QKeyEvent *event);

// Clicks the enabled button on such a key press; returns whether the key was taken. A held key
// clicks once.
bool pressOnReturn(QAbstractButton *button, QKeyEvent *event);
// The same for one button through an event filter, for a button class without a key handler of
// its own.
void pressOnReturn(QAbstractButton *button);

// Once per application; later calls do nothing. Also makes typing that reaches a control taking
// no text (letters the control left unused) no press of it: Space, Return and Enter that follow
// such letters within the typing pause belong to the typing and do nothing.
void install(QCoreApplication *app);

} // namespace button_keys
