#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One Brisko per workspace. The process that opened a workspace listens on a local socket named
// after it; a second start on the same workspace asks that process to bring its window forward
// and ends. The socket is the user's own (a private pipe on Windows, a socket file only its owner
// may use elsewhere), and the one thing it acts on is the short fixed request to show the window.
namespace single_instance {

// The socket's name for a workspace folder: a digest of its canonical path, in the user's
// runtime folder outside Windows. Where that path would be too long for a socket's address, the
// same folder is reached through a short path of this process's own (an open descriptor of it).
QString socketName(const QString &workspaceFolder);

// What the process listening on a name said to a request to show its window.
enum class Answer {
    Shown,   // it brought its window forward
    Closing, // it is closing: its workspace will be free in a moment
    None,    // no one listens, or no one answered in time
};

// Asks the process listening on `name` to show its window and waits, at most `timeoutMs`, for its
// answer. Blocking: the second process calls it before it shows anything.
Answer askToShow(const QString &name, int timeoutMs = 3000);

} // namespace single_instance

class InstanceListener : public QObject {
    Q_OBJECT
public:
    explicit InstanceListener(QObject *parent = nullptr);
    ~InstanceListener() override;

    // Listens on `name`, taking the name over from a process that ended without closing it, or
    // from anything else in its place (a file, a folder): the caller holds the workspace, so no
    // live process can be using it. False when it cannot.
    bool listen(const QString &name);
    QString serverName() const;
    // From now on a later start is told this process is closing, and no window is brought forward.
    void setClosing() { m_closing = true; }

signals:
    // Another start asked for the window.
    void showRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    bool m_closing = false;
};
