#pragma once

#include <QList>

class AuthService;
class QWidget;

// The pieces the screens shown outside the shell share: the title bar by which the window is
// moved and closed, and the product's logo lockup.
namespace sign_in_chrome {

// A 40-pixel strip: a drag area taking the free width, the given actions, the window buttons.
QWidget *titleBar(const QList<QWidget *> &actions, QWidget *parent);

// The title bar of a signed-in screen: "Signed in as " and the address (when there is one),
// then "Sign out".
QWidget *signedInTitleBar(AuthService &auth, QWidget *parent);

// The logo lockup at a size; `onDark` draws the word in white, `glow` adds the mark's glow.
QWidget *brandLockup(qreal size, bool onDark, bool glow, QWidget *parent);

} // namespace sign_in_chrome
