#pragma once

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

// Sends bytes as they are and reads one complete answer, so requests no HTTP client would make
// (another Host, a lying Content-Length, bare line feeds) can be tried.
namespace test_support {

struct RawResponse {
    int status = 0; // 0: no answer within the time-out
    QByteArray head;
    QByteArray content;
    QJsonObject body; // the content read as a JSON object, when it is one

    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith(QByteArray(name.toLower() + ':')))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

inline RawResponse sendRaw(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    // Every caller expects an answer, and the wait ends as soon as it is complete or the server
    // hangs up; the limit only stops a broken server from holding the test. A large file served
    // to a sanitized build on a loaded machine takes longer than a few seconds.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const auto complete = [&] {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const auto length = QRegularExpression(QStringLiteral("Content-Length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption)
                                .match(QString::fromLatin1(received.left(end)));
        return length.hasMatch() && received.size() >= end + 4 + length.captured(1).toLongLong();
    };
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        received += socket.readAll();
        if (complete())
            loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();

    RawResponse response;
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return response;
    response.head = received.left(end);
    response.status = received.mid(9, 3).toInt();
    response.content = received.mid(end + 4);
    response.body = QJsonDocument::fromJson(response.content).object();
    return response;
}

} // namespace test_support
