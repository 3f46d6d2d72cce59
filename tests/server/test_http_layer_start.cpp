#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/workspace_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The server the window starts listens from the start: a request sent whole before the event loop
// has run once is answered; a connection still waiting when the server goes is let go of.
namespace {

// A connection to 127.0.0.1:port made with the system's calls, which need no event loop, or -1.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// What the server sends until it hangs up (or fails the connection), with the event loop running;
// nothing more once the time is up.
QByteArray readUntilClosed(int fd, int milliseconds = 30000)
{
    QByteArray received;
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        char buffer[4096];
        const ssize_t read = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (read > 0)
            received.append(buffer, read);
        else if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return received;
    }
    return received + "(still open)";
}

} // namespace

class TestHttpLayerStart : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void callBeforeTheEventLoopRuns()
    {
        const auto auth = cloud::openEmbeddedAuth(m_dir.path(), {.passwordIterations = 1000});
        const auto appCheck = cloud::openEmbeddedAppCheck(m_dir.path());
        server::WorkspaceServer workspace(*auth, *appCheck);
        workspace.add(QStringLiteral("echo"), [](const server::CallContext &call) { return call.data; },
                      server::FunctionRegistry::Access::Anyone);
        const QString origin = workspace.start();
        QCOMPARE(origin, QStringLiteral("http://127.0.0.1:%1").arg(workspace.port()));

        // The whole request is sent before the event loop has run once.
        const int client = connectTo(workspace.port());
        QVERIFY(client >= 0);
        const QByteArray body = R"({"data":7})";
        const QByteArray request = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QCOMPARE(::send(client, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));

        const QByteArray answer = readUntilClosed(client);
        ::close(client);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        QVERIFY2(answer.endsWith("\r\n\r\n{\"result\":7}"), answer.constData());
    }

    // A server that goes closes its listening socket: a connection that waits in it is let go
    // of, and the port takes no more.
    void closedWithAWaitingConnection()
    {
        const auto auth = cloud::openEmbeddedAuth(m_dir.path(), {.passwordIterations = 1000});
        const auto appCheck = cloud::openEmbeddedAppCheck(m_dir.path());
        auto workspace = std::make_unique<server::WorkspaceServer>(*auth, *appCheck);
        workspace->start();
        const quint16 port = workspace->port();
        const int waiting = connectTo(port);
        QVERIFY(waiting >= 0);
        workspace.reset();
        QCOMPARE(readUntilClosed(waiting, 5000), QByteArray());
        ::close(waiting);
        QCOMPARE(connectTo(port), -1);
    }
};

QTEST_GUILESS_MAIN(TestHttpLayerStart)
#include "test_http_layer_start.moc"
