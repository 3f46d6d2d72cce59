#pragma once

class OAuthReturnListener;
class QObject;
class QTcpServer;

// What the network library provides for the loopback return (cloud/net_module.h): the
// program's oauth_return::newListener() and oauth_return::newListenSocket() call these.
namespace oauth_return::net {

struct Entries {
    OAuthReturnListener *(*newListener)(QTcpServer *socket, QObject *parent);
    QTcpServer *(*newListenSocket)();
};

// The library's table, looked up once (loading the library the first time).
const Entries &entries();

} // namespace oauth_return::net
