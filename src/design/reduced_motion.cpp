#include "src/design/reduced_motion.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#if __has_include(<gio/gio.h>)
#define BRISKO_READS_GSETTINGS 1
// glib's headers use "signals" as a name; Qt's keyword macro must not rewrite them.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#endif

namespace reduced_motion {
namespace {

std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}

#ifdef BRISKO_READS_GSETTINGS
// The desktop interface's settings, or null when the schema (or its key) is not installed:
// asking GSettings for a schema it does not know aborts the process.
GSettings *desktopInterface()
{
    static GSettings *settings = [] () -> GSettings * {
        GSettingsSchemaSource *source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema *schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return settings;
}
#endif

#if !defined(Q_OS_WIN)
bool onKdePlasma()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive);
}

std::optional<bool> kdeAnimationsOff()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return std::nullopt;
    const QSettings globals(QDir(config).filePath(QStringLiteral("kdeglobals")), QSettings::IniFormat);
    const QVariant factor = globals.value(QStringLiteral("KDE/AnimationDurationFactor"));
    if (!factor.isValid())
        return std::nullopt;
    bool ok = false;
    const double value = factor.toDouble(&ok);
    return ok ? std::optional<bool>(value <= 0) : std::nullopt;
}
#endif

} // namespace

bool active()
{
    if (forced())
        return *forced();
#ifdef Q_OS_WIN
    BOOL enabled = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return !enabled;
    return false;
#else
    if (onKdePlasma()) {
        if (const std::optional<bool> off = kdeAnimationsOff())
            return *off;
    }
#ifdef BRISKO_READS_GSETTINGS
    if (GSettings *settings = desktopInterface())
        return !g_settings_get_boolean(settings, "enable-animations");
#endif
    return false;
#endif
}

void setForTesting(std::optional<bool> reduced)
{
    forced() = reduced;
}

} // namespace reduced_motion
