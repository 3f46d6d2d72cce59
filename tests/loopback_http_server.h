#pragma once

// A plain HTTP/1.1 server on 127.0.0.1 for tests and benchmarks that play a remote end: it reads
// each request (Content-Length bodies only), asks `answer` what to send, and keeps the connection
// for the next request unless the client asked to close it. An answer left out holds its request:
// that connection is never answered, and goes with the server.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class LoopbackHttpServer : public QObject {
public:
    using Header = std::pair<QByteArray, QByteArray>;
    struct Request {
        QByteArray method;
        QUrl url; // path and query, as sent
        QList<Header> headers; // as sent
        QByteArray body;

        QByteArray header(QByteArrayView name) const
        {
            for (const auto &[key, value] : headers) {
                if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return {};
        }
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        QList<Header> headers = {}; // beside Content-Type and Content-Length
    };
    std::function<std::optional<Response>(const Request &)> answer;

    LoopbackHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            }
        });
    }

    // The port it listens on, 0 when it cannot.
    quint16 listen()
    {
        return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0;
    }
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        while (socket->property("held").isNull()) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            Request request;
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            request.method = requestLine.value(0);
            request.url = QUrl::fromEncoded(requestLine.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            const qsizetype length = request.header("Content-Length").toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            const QPointer<QTcpSocket> alive(socket);
            const std::optional<Response> response = answer ? answer(request) : Response{};
            if (!alive)
                return;
            if (!response) {
                socket->setProperty("held", true);
                return;
            }
            const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
            QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response->status) + (response->status < 400 ? " OK" : " Error")
                + "\r\nContent-Type: " + response->contentType + "\r\nContent-Length: "
                + QByteArray::number(response->body.size()) + "\r\n";
            for (const auto &[name, value] : response->headers)
                bytes += name + ": " + value + "\r\n";
            if (close)
                bytes += "Connection: close\r\n";
            socket->write(bytes + "\r\n" + response->body);
            if (close) {
                m_buffers.remove(socket);
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QHash<QTcpSocket *, QByteArray> m_buffers; // before the server: its sockets go first
    QTcpServer m_server;
};
