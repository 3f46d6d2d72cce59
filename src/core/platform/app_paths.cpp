/*
 * Locates the per-user support folder, the shipped data and the user's standard folders, with a
 * replaceable lookup for the first.
 */
#include "src/core/platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace AppPaths {
namespace {
std::function<SupportDir()> &overrideSlot()
{
    static std::function<SupportDir()> slot;
    return slot;
}
} // namespace

SupportDir supportDir()
{
    // An empty function tests as false, so clearing the override brings the platform lookup back.
    if (const auto &lookup = overrideSlot())
        return lookup();
    // AppDataLocation is %APPDATA%/Brisko on Windows and $XDG_DATA_HOME/Brisko on Linux.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {std::nullopt, QStringLiteral("the platform reports no application-data location")};
    return {QDir(base).filePath(QStringLiteral("Brisko")), {}};
}

void overrideSupportDir(std::function<SupportDir()> lookup)
{
    overrideSlot() = std::move(lookup);
}

QString dataDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
}

QString userFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // The empty check is needed because QDir of an empty string means the current directory, which
    // would pass exists().
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

} // namespace AppPaths
