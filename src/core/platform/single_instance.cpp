#include "src/core/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
// A connection that has not sent the request by then is dropped.
constexpr int kRequestTimeoutMs = 2000;

} // namespace

namespace single_instance {

QString socketName(const QString &workspaceFolder)
{
    const QString canonical = QDir(workspaceFolder).canonicalPath();
    const QString path = canonical.isEmpty() ? QDir(workspaceFolder).absolutePath() : canonical;
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const QString name = QStringLiteral("brisko-") + digest;
#ifdef Q_OS_WIN
    return name;
#else
    // The runtime folder is the user's alone (mode 0700); the temporary folder is everyone's.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
#endif
}

bool askToShow(const QString &name, int timeoutMs)
{
    // A process that is still starting may hold the workspace a moment before it listens.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray reply;
    while (reply.size() < kShown.size()) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.read(kShown.size() - reply.size());
    }
    return reply == kShown;
}

} // namespace single_instance

InstanceListener::InstanceListener(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::accept);
}

InstanceListener::~InstanceListener() = default;

bool InstanceListener::listen(const QString &name)
{
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

QString InstanceListener::serverName() const
{
    return m_server->fullServerName();
}

void InstanceListener::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void InstanceListener::read(QLocalSocket *socket)
{
    // Only the exact request counts; anything longer or different ends the connection unread.
    const QByteArray head = socket->peek(kShow.size() + 1);
    if (!kShow.startsWith(head) || head.size() > kShow.size()) {
        socket->abort();
        return;
    }
    if (head.size() < kShow.size())
        return; // the rest is on its way
    socket->read(kShow.size());
    emit showRequested();
    socket->write(kShown);
    socket->disconnectFromServer();
}
