#pragma once

#include <functional>

class QObject;

// Everything that speaks over a network (the local server's HTTP layer, the functions transport,
// fetches, the sign-in return listener, update downloads) lives in a library of its own,
// libbrisko_net beside the program, with the toolkit's network module and what that loads
// (Kerberos, proxy resolution, the HTTP server). The program is not linked to it: those libraries
// would otherwise be loaded and relocated before the first line of main() on every start, though
// nothing goes over the network before the first window is on screen.
//
// The program reaches the library only through C entry points it looks up by name (each area
// wraps its own in plain functions); the library calls back into the program freely, as the
// program exports what it uses. Tests and tools load it the same way, or link it; either way the
// process holds the program's libraries the network library binds to (brisko_app among them).
namespace net_module {

// Loads the library once (later calls return at once; a call while another thread loads it waits
// for that load). A library that is missing or does not load ends the program with its reason:
// the installation is broken.
void load();

// Loads the library on a worker thread, then runs `then` on `context`'s thread (not at all when
// `context` has gone by then).
void loadInBackground(QObject *context, std::function<void()> then = {});

// Whether the library is loaded.
bool loaded();

// The entry point of that name (loading the library first). A missing entry ends the program:
// the library and the program do not belong together.
void *entry(const char *name);

template <typename Function>
Function entry(const char *name)
{
    return reinterpret_cast<Function>(entry(name));
}

// The table of function pointers an area's entry point returns (`const Table *name()`), looked up
// once per table type (loading the library the first time).
template <typename Table>
const Table &table(const char *entryPoint)
{
    static const Table *const found = entry<const Table *(*)()>(entryPoint)();
    return *found;
}

} // namespace net_module
