#pragma once

#include <QList>

class AuthService;
class BriskoBusyLabel;
class BriskoButton;
class QWidget;

// The pieces the screens shown outside the shell share: the title bar by which the window is
// moved and closed, and the busy state of their submit buttons.
namespace sign_in_chrome {

// A 40-pixel strip: a drag area taking the free width, the given actions, the window buttons.
QWidget *titleBar(const QList<QWidget *> &actions, QWidget *parent);

// The title bar of a signed-in screen: "Signed in as " and the address (when there is one),
// then "Sign out".
QWidget *signedInTitleBar(AuthService &auth, QWidget *parent);

// The kit's spinner centred on `button`, in the colour of the button's label for the theme in
// effect; hidden until shown. While it shows, the button's owner clears the label.
BriskoBusyLabel *buttonSpinner(BriskoButton *button);

} // namespace sign_in_chrome
