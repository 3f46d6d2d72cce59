#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

#include <functional>
#include <vector>

// A loopback HTTP peer that misbehaves on purpose: it reads each request (head and a body of the
// declared length) and then does whatever `answer` says with the raw socket — write any bytes,
// close, reset, or stay silent. Counts every request that reached it.
class RawHttpPeer {
public:
    struct Request {
        QByteArray head; // request line and headers, as sent
        QByteArray body;
        bool hasHeader(const QByteArray &name) const
        {
            for (const QByteArray &line : head.split('\n'))
                if (line.trimmed().toLower().startsWith(QByteArray(name.toLower() + ':')))
                    return true;
            return false;
        }
    };

    RawHttpPeer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl url(const QString &name) const { return QUrl(origin() + QLatin1Char('/') + name); }

    // Writes bytes, then closes gracefully (FIN after the bytes).
    static void writeAndClose(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->disconnectFromHost();
    }

    // Writes bytes, waits until the kernel took them, then resets the connection (RST).
    static void writeAndReset(QTcpSocket *socket, const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->waitForBytesWritten(1000);
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    }

    // A response head with the given status line and extra header lines (each ending in CRLF).
    static QByteArray head(const QByteArray &statusLine, const QByteArray &headers)
    {
        return "HTTP/1.1 " + statusLine + "\r\n" + headers + "\r\n";
    }

    std::function<void(QTcpSocket *, const Request &)> answer;
    std::vector<Request> requests;
    int connections = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request{buffer.left(end + 2), {}};
        qsizetype length = 0;
        for (const QByteArray &line : request.head.split('\n'))
            if (line.trimmed().toLower().startsWith("content-length:"))
                length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.push_back(request);
        if (answer)
            answer(socket, request);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
