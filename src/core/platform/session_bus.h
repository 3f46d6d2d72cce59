#pragma once

#include <QString>

// The desktop's message bus, as the toolkit's accessibility bridge finds it at start.
//
// With no session bus address in the environment and none at $XDG_RUNTIME_DIR/bus, the D-Bus
// library asks `dbus-launch` to start one: it forks this process and runs the program, and the
// event loop's first turn waits for that. Where no `dbus-launch` exists the attempt can only fail,
// and forking a process of this size is the slowest step of it. skipDoomedAutolaunch() then gives
// the library an address that fails at once, with the same outcome: no session bus.
namespace session_bus {

struct Lookup {
    QString address;        // DBUS_SESSION_BUS_ADDRESS
    QString runtimeDir;     // XDG_RUNTIME_DIR
    QString path;           // PATH
    QString installedLauncher = QStringLiteral("/usr/bin/dbus-launch"); // tried before PATH
};

// Whether the D-Bus library's search for the session bus can only end in a failed `dbus-launch`.
bool autolaunchCanOnlyFail(const Lookup &lookup);

// The address that fails at once, set by skipDoomedAutolaunch().
QString unreachableAddress();

// Sets the unreachable address when autolaunchCanOnlyFail() for this process's environment;
// returns whether it did. Call before the application object.
bool skipDoomedAutolaunch();

// Takes the address back out of the environment (once the bridge has looked), so that programs
// this one starts search as they would have.
void restoreEnvironment();

} // namespace session_bus
