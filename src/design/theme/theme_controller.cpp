/*
 * Translates theme modes to and from their stored names and resolves the current mode to dark or
 * light. Mode changes go through set(), which stores before it emits, so a listener calling
 * isDark() sees the new mode. In system mode the probe is asked on each call; no answer is kept.
 */
#include "src/design/theme/theme_controller.h"

#include "src/design/theme/system_color_scheme.h"

QString toWire(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::System: return QStringLiteral("system");
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    }
    return QStringLiteral("light");
}

std::optional<ThemeMode> themeModeFromWire(const QString &name)
{
    // Searching through toWire() keeps the names in one place. The match is exact, so "Dark" gives
    // nullopt.
    for (ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark})
        if (toWire(mode) == name)
            return mode;
    return std::nullopt;
}

ThemeController::ThemeController(QObject *parent)
    : ThemeController(&SystemColorScheme::prefersDark, parent)
{
}

ThemeController::ThemeController(PlatformProbe platformIsDark, QObject *parent)
    : QObject(parent), m_platformIsDark(std::move(platformIsDark))
{
}

void ThemeController::set(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

bool ThemeController::isDark() const
{
    switch (m_mode) {
    case ThemeMode::Dark: return true;
    case ThemeMode::Light: return false;
    // Calling an empty std::function throws, so system mode without a probe counts as light.
    case ThemeMode::System: return m_platformIsDark && m_platformIsDark();
    }
    return false;
}

void ThemeController::toggle()
{
    set(isDark() ? ThemeMode::Light : ThemeMode::Dark);
}
