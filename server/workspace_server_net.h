#pragma once

#include "server/request_gate.h"

class QHttpServerRequest;
class QTcpSocket;

// The workspace server's network half (server/workspace_server_http.cpp): the HTTP server on the
// server's RequestGate and the reading of each request into what WorkspaceServer answers.
namespace server {

class WorkspaceServer;

struct WorkspaceServerNet {
    // Loads and initialises the TLS library (once per process); run on a worker.
    static void loadTls();
    // Makes the HTTP server on the gate, which it owns from then on.
    static void bindHttp(WorkspaceServer &server);

    static void serve(WorkspaceServer &server, const QHttpServerRequest &request, QTcpSocket *socket);
    static void serveLarge(WorkspaceServer &server, QTcpSocket *socket, RequestGate::LargeRequest request);
};

} // namespace server
