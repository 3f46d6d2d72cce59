/*
 * Tells whether the platform looks dark. On Windows the registry value decides when present;
 * otherwise the recorded palette does, and without an application the answer is light.
 */
#include "src/design/theme/system_color_scheme.h"

#include <QGuiApplication>
#include <QSettings>

namespace SystemColorScheme {
namespace {

std::optional<bool> &capturedDark()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void capture()
{
    if (qGuiApp)
        capturedDark() = isDarkPalette(QGuiApplication::palette());
}

bool prefersDark()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant lightApps = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (lightApps.isValid())
        return lightApps.toInt() == 0;
#endif
    // Nothing recorded yet: the palette of this moment is taken and kept, so capture() must come
    // before the application's own palette.
    if (!capturedDark())
        capture();
    return capturedDark().value_or(false);
}

} // namespace SystemColorScheme
