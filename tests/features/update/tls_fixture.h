#pragma once

// A small HTTPS server for the update tests. Its certificate and key are made when the test
// starts (openssl, an EC key valid for one day for 127.0.0.1); nothing secret is kept anywhere.
// Each path answers as its route says: a status, a body, an honest, a lying or no length, a
// redirect, or a pause in the middle of the body.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace test_support {

struct TlsRoute {
    int status = 200;
    QByteArray body;
    enum class Length { honest, none, declared } length = Length::honest;
    qint64 declared = 0;        // with Length::declared
    QByteArray location{};        // a redirect's target
    qint64 stallAfter = -1;     // send this many body bytes, then nothing more (the connection stays)
};

class TlsFixture {
public:
    TlsFixture()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0)
            qFatal("openssl could not make the test certificate: %s", openssl.readAllStandardError().constData());
        QFile certFile(m_dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(m_dir.filePath(QStringLiteral("key.pem")));
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        m_certificate = QSslCertificate(certFile.readAll());
        const QSslKey key(keyFile.readAll(), QSsl::Ec);

        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(m_certificate);
        server.setPrivateKey(key);
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(server);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("the TLS fixture cannot listen");
    }

    // What the client trusts: the system's authorities and this fixture's certificate.
    QSslConfiguration clientTls() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(m_certificate);
        return tls;
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void route(const QString &path, TlsRoute route) { m_routes.insert(path.toUtf8(), std::move(route)); }
    int requests() const { return m_requests; }
    QList<QByteArray> paths() const { return m_paths; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray path = buffer->split(' ').value(1);
                buffer->clear();
                answer(socket, path);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        ++m_requests;
        m_paths.append(path);
        const auto found = m_routes.constFind(path);
        const TlsRoute route = found != m_routes.cend() ? *found : TlsRoute{404, "not here"};
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        bool closeAfter = false;
        switch (route.length) {
        case TlsRoute::Length::honest:
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
            break;
        case TlsRoute::Length::declared:
            head += "Content-Length: " + QByteArray::number(route.declared) + "\r\n";
            closeAfter = route.declared > route.body.size();
            break;
        case TlsRoute::Length::none:
            head += "Connection: close\r\n";
            closeAfter = true;
            break;
        }
        head += "Content-Type: application/octet-stream\r\n\r\n";
        socket->write(head);
        if (route.stallAfter >= 0) {
            socket->write(route.body.left(route.stallAfter));
            return; // keeps the connection open and silent
        }
        socket->write(route.body);
        if (closeAfter) {
            socket->flush();
            socket->disconnectFromHost();
        }
    }

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslServer m_server;
    QHash<QByteArray, TlsRoute> m_routes;
    int m_requests = 0;
    QList<QByteArray> m_paths;
};

// Runs the event loop until `done` holds or the time is up; false on time-out.
inline bool spinUntil(const std::function<bool()> &done, int ms = 60'000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace test_support
