#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The user's choice of theme: follow the platform, or always light or dark.
enum class ThemeMode { System, Light, Dark };

// "system", "light", "dark" (the names the shell preferences store).
QString toWire(ThemeMode mode);
std::optional<ThemeMode> themeModeFromWire(const QString &name);

// Holds the theme mode. Starts at light; `changed()` fires only when the mode really changes.
class ThemeController : public QObject {
    Q_OBJECT
public:
    // Tells whether the platform currently prefers a dark appearance.
    using PlatformProbe = std::function<bool()>;

    explicit ThemeController(QObject *parent = nullptr);
    explicit ThemeController(PlatformProbe platformIsDark, QObject *parent = nullptr);

    ThemeMode mode() const { return m_mode; }
    void set(ThemeMode mode);
    // Dark mode, or system mode on a dark platform.
    bool isDark() const;
    // Light when isDark() holds, else dark: a toggle always leaves system mode.
    void toggle();

signals:
    void changed();

private:
    PlatformProbe m_platformIsDark;
    ThemeMode m_mode = ThemeMode::Light;
};
