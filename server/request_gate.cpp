#include "server/request_gate.h"

#include "server/callable_protocol.h"

#include <QTcpSocket>
#include <QTimer>

namespace server {
namespace {
constexpr QByteArrayView kEndOfHeaders = "\r\n\r\n";
constexpr std::chrono::milliseconds kRefusalGracePeriod{5000};

struct HeaderFacts {
    bool chunked = false;
    int contentLengthCount = 0;
    bool contentLengthValid = true;
    qint64 contentLength = 0;
};

HeaderFacts readHeaderFacts(const QByteArray &block)
{
    HeaderFacts facts;
    const QList<QByteArray> lines = block.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            ++facts.contentLengthCount;
            bool ok = false;
            facts.contentLength = value.toLongLong(&ok);
            facts.contentLengthValid = facts.contentLengthValid && ok && facts.contentLength >= 0;
        } else if (name == "transfer-encoding") {
            facts.chunked = true; // any transfer coding leaves the length open
        }
    }
    return facts;
}
} // namespace

RequestGate::RequestGate(RequestLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{
}

void RequestGate::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    deadline->start(m_limits.connectionTimeout);

    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
    inspect(socket);
}

void RequestGate::inspect(QTcpSocket *socket)
{
    // Peek only: the HTTP server must still find the whole request in the socket.
    const QByteArray head = socket->peek(m_limits.maxHeaderBytes + kEndOfHeaders.size());
    const qsizetype end = head.indexOf(kEndOfHeaders);
    if (end < 0) {
        if (head.size() > m_limits.maxHeaderBytes)
            refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("The request headers are too long."));
        return; // wait for the rest of the headers
    }
    const HeaderFacts facts = readHeaderFacts(head.left(end));
    if (facts.contentLengthCount > 1 || !facts.contentLengthValid)
        refuse(socket, 400, "Bad Request", QStringLiteral("The request has an invalid Content-Length."));
    else if (facts.chunked)
        refuse(socket, 411, "Length Required", QStringLiteral("The request body must have a declared length."));
    else if (facts.contentLength > m_limits.maxBodyBytes)
        refuse(socket, 413, "Payload Too Large",
               QStringLiteral("The request body is larger than %1 bytes.").arg(m_limits.maxBodyBytes));
    else
        admit(socket);
}

void RequestGate::refuse(QTcpSocket *socket, int httpStatus, const QByteArray &reason, const QString &message)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QByteArray body = callable::errorBody(QStringLiteral("invalid-argument"), message);
    socket->write("HTTP/1.1 " + QByteArray::number(httpStatus) + ' ' + reason + "\r\n"
                  "Content-Type: application/json\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                  "Connection: close\r\n\r\n" + body);
    // Discard the rest unread until the client, told to close, hangs up, or a short grace period
    // passes. Closing at once with unread data would reset the connection, and the client could
    // lose the answer.
    socket->skip(socket->bytesAvailable());
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    if (auto *deadline = socket->findChild<QTimer *>())
        deadline->start(kRefusalGracePeriod);
}

void RequestGate::admit(QTcpSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    // Anything sent after the admitted request (a pipelined second one) can fill at most this
    // much; the connection is closed after its first answer anyway.
    socket->setReadBufferSize(m_limits.maxBodyBytes + m_limits.maxHeaderBytes);
    addPendingConnection(socket);
    // The HTTP server connected to readyRead just now; let it read what is already buffered.
    emit socket->readyRead();
}

} // namespace server
