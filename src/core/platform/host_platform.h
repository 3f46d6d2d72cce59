#pragma once

#include <QString>

// How shortcuts are written for the user on this platform.
namespace HostPlatform {

// "Ctrl".
QString modifierLabel();
// "Ctrl+", then "Shift+" when `shift`, then the key label: shortcut("K") is "Ctrl+K",
// shortcut("A", true) is "Ctrl+Shift+A".
QString shortcut(const QString &keyLabel, bool shift = false);

} // namespace HostPlatform
