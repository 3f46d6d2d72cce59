#pragma once

#include <QString>

// The sentences the update card shows after a failure.
namespace update_messages {

inline QString notSecure() { return QStringLiteral("The published download link is not a valid secure URL."); }
inline QString serverStatus(int status) { return QStringLiteral("The download server returned %1.").arg(status); }
inline QString endedEarly() { return QStringLiteral("The download ended early. Check your connection and try again."); }
inline QString unreachable() { return QStringLiteral("Could not reach the download server. Check your connection."); }
inline QString stalled() { return QStringLiteral("The download stopped receiving data. Check your connection and try again."); }
inline QString downloadFailed() { return QStringLiteral("The download failed."); }
inline QString cannotStart() { return QStringLiteral("Could not start the installer."); }
inline QString noDownload() { return QStringLiteral("No download has been published for this platform yet."); }
inline QString notInstalled() { return QStringLiteral("The update could not be installed."); }
QString websiteDomain();    // the product website, a setting of the build
QString checksumMismatch(); // names the product website

} // namespace update_messages
