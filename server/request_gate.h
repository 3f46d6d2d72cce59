#pragma once

#include <QTcpServer>

#include <chrono>

class QTcpSocket;

namespace server {

struct RequestLimits {
    qint64 maxBodyBytes = 10 * 1024 * 1024;
    qint64 maxHeaderBytes = 16 * 1024;
    // A connection answers one request; one that has not been answered by then is dropped.
    std::chrono::milliseconds connectionTimeout{30'000};
};

// The listening socket of the local server. It looks at each connection's header block before
// the HTTP server reads anything: a declared body over the limit (413), a body of undeclared
// length (411) or a header block that is too long (431) is answered right there and the rest of
// the request is discarded unread, so an oversized request never lands in memory. Admitted
// connections are handed on through the ordinary pending-connection queue.
class RequestGate : public QTcpServer {
    Q_OBJECT
public:
    explicit RequestGate(RequestLimits limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void inspect(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int httpStatus, const QByteArray &reason, const QString &message);
    void admit(QTcpSocket *socket);

    RequestLimits m_limits;
};

} // namespace server
