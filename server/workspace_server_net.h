#pragma once

#include <QString>
#include <QtGlobal>

// What the network library provides for the workspace server (cloud/net_module.h): its
// HTTP layer, the RequestGate and the HTTP server, made and reached through these. The library's
// side is server/workspace_server_http.cpp.
namespace server {

class WorkspaceServer;

namespace net {

struct Entries {
    // Makes the server's RequestGate on its listening socket, which the gate takes over; `held`:
    // whole requests wait in it until release(). An empty text, or why it could not.
    QString (*openGate)(WorkspaceServer &server, bool held);
    // Loads and initialises the TLS library (once per process); run on a worker.
    void (*loadTls)();
    // Makes the HTTP server on the gate, which it owns from then on.
    void (*bindHttp)(WorkspaceServer &server);
    // Hands on the whole requests that wait in the gate, in order.
    void (*release)(WorkspaceServer &server);
    qint64 (*bufferedRequestBytes)(const WorkspaceServer &server);
    int (*waitingConnections)(const WorkspaceServer &server);
};

// The library's table, looked up once (loading the library the first time).
const Entries &entries();

} // namespace net
} // namespace server
