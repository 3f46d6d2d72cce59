#include "src/core/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kShown = QByteArrayLiteral("shown\n");
const QByteArray kClosing = QByteArrayLiteral("closing\n");
// A connection that has not sent the request by then is dropped.
constexpr int kRequestTimeoutMs = 2000;
// A socket's address holds a path of at most 107 bytes (sun_path, with its terminating zero).
constexpr qsizetype kLongestSocketPath = 108;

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
    if (runtime.isEmpty())
        return name;
    const QString socketPath = QDir(runtime).filePath(name);
    // Qt makes a socket the user's alone in a temporary folder named after it first, six
    // characters longer, as "<that folder>/s", and then moves it into place.
    constexpr qsizetype kMadeAside = 8;
    if (QFile::encodeName(socketPath).size() + kMadeAside < kLongestSocketPath)
        return socketPath;
    // Too long for a socket's address: the same folder through a descriptor this process keeps
    // open on it, "/proc/self/fd/N/brisko-…", which every process reads as its own.
    static QHash<QString, int> opened; // kept open for as long as the process runs
    static QMutex openedMutex;
    const QMutexLocker locker(&openedMutex);
    int folder = opened.value(runtime, -1);
    if (folder < 0) {
        folder = ::open(QFile::encodeName(runtime).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return socketPath;
        opened.insert(runtime, folder);
    }
    return QStringLiteral("/proc/self/fd/%1/").arg(folder) + name;
#endif
}

Answer askToShow(const QString &name, int timeoutMs)
{
    // A process that is still starting may hold the workspace a moment before it listens.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return Answer::None;
        QThread::msleep(100);
    }
    socket.write(kShow);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Answer::None;
    QByteArray reply;
    const qsizetype longest = std::max(kShown.size(), kClosing.size());
    while (!reply.endsWith('\n') && reply.size() < longest) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.read(longest - reply.size());
    }
    if (reply == kShown)
        return Answer::Shown;
    return reply == kClosing ? Answer::Closing : Answer::None;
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
    // Whatever holds the name is no live process's (the caller holds the workspace): a socket
    // left behind, or something that is no socket at all, such as a folder.
#ifndef Q_OS_WIN
    const QFileInfo held(name);
    if (held.isDir() && !held.isSymLink()) {
        QDir(name).removeRecursively();
        return m_server->listen(name);
    }
#endif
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
    if (m_closing) {
        socket->write(kClosing);
    } else {
        emit showRequested();
        socket->write(kShown);
    }
    socket->disconnectFromServer();
}
