#pragma once

#include <QStandardPaths>
#include <QString>

#include <functional>
#include <optional>

// Where the program keeps its per-user files and finds what it ships.
namespace AppPaths {

struct SupportDir {
    std::optional<QString> path; // set when the folder could be located
    QString error;               // why it could not, otherwise empty
};

// The per-user application-support folder: the roaming application-data folder of the
// product on Windows, the XDG data folder on Linux. The folder may not exist yet.
SupportDir supportDir();

// Replaces the lookup above, e.g. to simulate a machine without a support folder.
// Passing an empty function restores the platform's lookup.
void overrideSupportDir(std::function<SupportDir()> lookup);

// The data folder beside the executable (fonts, icons, logos).
QString dataDir();

// The user's folder of that kind (documents, pictures) where it exists, else the home folder: a
// file dialog opened on a folder that is not there shows the program's working folder instead.
QString userFolder(QStandardPaths::StandardLocation location);

} // namespace AppPaths
