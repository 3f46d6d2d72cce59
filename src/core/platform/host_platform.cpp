/*
 * Joins fixed, untranslated modifier names and the caller's key label with plus signs into one
 * string.
 */
#include "src/core/platform/host_platform.h"

namespace HostPlatform {

QString modifierLabel()
{
    return QStringLiteral("Ctrl");
}

QString shortcut(const QString &keyLabel, bool shift)
{
    QString text = modifierLabel() + QLatin1Char('+');
    if (shift)
        text += QStringLiteral("Shift+");
    return text + keyLabel;
}

} // namespace HostPlatform
