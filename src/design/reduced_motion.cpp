#include "src/design/reduced_motion.h"

#include <QDir>
#include <QLibrary>
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <type_traits>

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
// GIO is loaded the first time the switch is read, not with the program: no screen shown at
// start-up animates, and GIO with the libraries it brings would be loaded and relocated before
// the first window.
struct Gio {
    decltype(&g_settings_schema_source_get_default) schemaSourceDefault = nullptr;
    decltype(&g_settings_schema_source_lookup) schemaSourceLookup = nullptr;
    decltype(&g_settings_schema_has_key) schemaHasKey = nullptr;
    decltype(&g_settings_schema_unref) schemaUnref = nullptr;
    decltype(&g_settings_new) settingsNew = nullptr;
    decltype(&g_settings_get_boolean) getBoolean = nullptr;
};

// GIO's functions, or null when the library cannot be loaded.
const Gio *gio()
{
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        QLibrary library(QStringLiteral("gio-2.0"), 0);
        if (!library.load())
            return std::nullopt;
        const auto get = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        Gio g;
        if (!get(g.schemaSourceDefault, "g_settings_schema_source_get_default")
            || !get(g.schemaSourceLookup, "g_settings_schema_source_lookup")
            || !get(g.schemaHasKey, "g_settings_schema_has_key") || !get(g.schemaUnref, "g_settings_schema_unref")
            || !get(g.settingsNew, "g_settings_new") || !get(g.getBoolean, "g_settings_get_boolean"))
            return std::nullopt;
        return g; // the library stays loaded: QLibrary does not unload it when it goes
    }();
    return loaded ? &*loaded : nullptr;
}

// The desktop interface's settings, or null when the schema (or its key) is not installed:
// asking GSettings for a schema it does not know aborts the process.
GSettings *desktopInterface()
{
    static GSettings *settings = []() -> GSettings * {
        const Gio *g = gio();
        if (!g)
            return nullptr;
        GSettingsSchemaSource *source = g->schemaSourceDefault();
        if (!source)
            return nullptr;
        GSettingsSchema *schema = g->schemaSourceLookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = g->schemaHasKey(schema, "enable-animations");
        g->schemaUnref(schema);
        return hasKey ? g->settingsNew("org.gnome.desktop.interface") : nullptr;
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
        return !gio()->getBoolean(settings, "enable-animations");
#endif
    return false;
#endif
}

void readAhead()
{
#ifdef BRISKO_READS_GSETTINGS
    static std::once_flag started;
    std::call_once(started, [] { (void)QtConcurrent::run([] { desktopInterface(); }); });
#endif
}

void setForTesting(std::optional<bool> reduced)
{
    forced() = reduced;
}

} // namespace reduced_motion
