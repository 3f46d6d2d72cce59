#pragma once

#include <QUrl>

// Opens an https address in the system browser; false when it is refused or did not open. The
// one place the connection screens and services launch the browser.
bool launchInBrowser(const QUrl &url);
