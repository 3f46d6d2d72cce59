#pragma once

#include "server/request_gate.h"

#include <QStringView>

#include <functional>

class QHttpServerRequest;
class QTcpSocket;

// The workspace server's network half (server/workspace_server_http.cpp): the HTTP server on the
// server's RequestGate and the reading of each request into what WorkspaceServer answers.
namespace server {

class WorkspaceServer;
struct HttpReply;

struct WorkspaceServerNet {
    // Loads and initialises the TLS library (once per process); run on a worker.
    static void loadTls();
    // Makes the HTTP server on the gate, which it owns from then on.
    static void bindHttp(WorkspaceServer &server);

    static void serve(WorkspaceServer &server, const QHttpServerRequest &request, QTcpSocket *socket);
    static void serveLarge(WorkspaceServer &server, QTcpSocket *socket, RequestGate::LargeRequest request);

private:
    using Send = std::function<void(const HttpReply &)>;
    static void answerUnlessOutOfMemory(const WorkspaceServer &server, const Send &send, QStringView what,
                                        const std::function<void()> &step);
    static void serveWith(WorkspaceServer &server, const QHttpServerRequest &request, const Send &send);
    static void serveLargeWith(WorkspaceServer &server, RequestGate::LargeRequest request, const Send &send);
};

} // namespace server
