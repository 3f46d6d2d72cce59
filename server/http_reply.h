#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

namespace server {

// One answer of the local server. Every connection carries one request, so every answer closes it.
struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers; // beside Content-Type, Content-Length and Connection
    QByteArray body;
    bool headOnly = false; // HEAD: the headers of the body (its Content-Length among them), no body

    // The status line, the headers with "Connection: close", and the body.
    QByteArray toBytes() const;
};

} // namespace server
