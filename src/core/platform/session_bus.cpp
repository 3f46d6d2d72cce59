/*
 * Replaces an empty session bus address with one that fails at once, and later takes it out again.
 * skipDoomedAutolaunch() fills a Lookup from the environment and autolaunchCanOnlyFail() judges
 * it. g_set carries the outcome to restoreEnvironment(), which therefore has to run after it.
 */
#include "src/core/platform/session_bus.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace session_bus {
namespace {

bool g_set = false;

bool executable(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable();
}

} // namespace

// Any sign of a bus or a launcher answers false, so true means that every check came up empty. An
// empty PATH simply gives no folders to search.
bool autolaunchCanOnlyFail(const Lookup &lookup)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!lookup.address.isEmpty())
        return false;
    if (!lookup.runtimeDir.isEmpty() && QFileInfo::exists(QDir(lookup.runtimeDir).filePath(QStringLiteral("bus"))))
        return false;
    if (executable(lookup.installedLauncher))
        return false;
    const QStringList folders = lookup.path.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        if (executable(QDir(folder).filePath(QStringLiteral("dbus-launch"))))
            return false;
    }
    return true;
#else
    Q_UNUSED(lookup);
    return false;
#endif
}

QString unreachableAddress()
{
    // A path below a file: connecting fails with ENOTDIR, whatever the machine holds.
    return QStringLiteral("unix:path=/dev/null/bus");
}

bool skipDoomedAutolaunch()
{
    Lookup lookup;
    lookup.address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    lookup.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    lookup.path = qEnvironmentVariable("PATH");
    if (!autolaunchCanOnlyFail(lookup))
        return false;
    g_set = qputenv("DBUS_SESSION_BUS_ADDRESS", unreachableAddress().toLocal8Bit());
    return g_set;
}

void restoreEnvironment()
{
    if (!std::exchange(g_set, false))
        return;
    // An address set by something else in the meantime differs from ours and stays.
    if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") == unreachableAddress())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace session_bus
