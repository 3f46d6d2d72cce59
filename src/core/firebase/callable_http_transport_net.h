#pragma once

#include "src/core/firebase/callable_http_transport.h"

#include <QByteArray>

// The network half of CallableHttpTransport::call() (callable_http_send.cpp): call() builds the
// request and hands it to send().
namespace callable_http::net {

// Sends `request` (its head and body) to `uri` over the thread's connection pool and reads the
// reply, within `timeout` from now: the network path of CallableHttpTransport::call(), with its
// results and errors. `pool` is the transport's, looked up at its first call; `request` stays the
// caller's (a large one is let go of on a worker once the connection has taken it) and both must
// outlive the returned task.
QCoro::Task<QVariant> send(HttpConnectionPool *&pool, QUrl uri, QByteArray &request, std::chrono::milliseconds timeout);

} // namespace callable_http::net
