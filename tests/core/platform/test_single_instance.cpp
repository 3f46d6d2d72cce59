#include "src/core/platform/desktop_window.h"
#include "src/core/platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { DesktopWindow::setWindow(nullptr); }

    void socketNameFollowsTheWorkspace()
    {
        const QString a = m_dir.filePath(QStringLiteral("a")), b = m_dir.filePath(QStringLiteral("b"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
        const QString name = single_instance::socketName(a);
        QCOMPARE(single_instance::socketName(a + QStringLiteral("/")), name);
        QCOMPARE(single_instance::socketName(b + QStringLiteral("/../a")), name);
        QVERIFY(single_instance::socketName(b) != name);
        QVERIFY(!name.contains(m_dir.path())); // a digest, not the path
    }

    // A second start reaches the first, which is told to show its window and says it did.
    void secondStartReachesTheFirst()
    {
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
        QSignalSpy shows(&listener, &InstanceListener::showRequested);
        const QString name = listener.serverName();
        QFuture<single_instance::Answer> asked = QtConcurrent::run([name] { return single_instance::askToShow(name); });
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.result(), single_instance::Answer::Shown);
        QCOMPARE(shows.count(), 1);
    }

    // A program that is closing says so, and brings no window forward.
    void aClosingProgramSaysSo()
    {
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
        QSignalSpy shows(&listener, &InstanceListener::showRequested);
        listener.setClosing();
        const QString name = listener.serverName();
        QFuture<single_instance::Answer> asked = QtConcurrent::run([name] { return single_instance::askToShow(name); });
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.result(), single_instance::Answer::Closing);
        QCOMPARE(shows.count(), 0);
    }

    void nobodyListening()
    {
        QCOMPARE(single_instance::askToShow(socketPath(), 300), single_instance::Answer::None);
    }

#ifndef Q_OS_WIN
    // A runtime folder whose path leaves no room for the socket's name in a socket address: the
    // name reaches the same folder by a shorter path, and a second start reaches the first.
    void aLongRuntimeFolderStillReachesTheFirst()
    {
        const QString runtime = m_dir.filePath(QString(120, u'r'));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const auto restore = qScopeGuard([&before] { qputenv("XDG_RUNTIME_DIR", before); });
        const QString name = single_instance::socketName(m_dir.path());
        QVERIFY(QFile::encodeName(name).size() < 100);
        InstanceListener listener;
        QVERIFY(listener.listen(name));
        QSignalSpy shows(&listener, &InstanceListener::showRequested);
        // The socket lies in the runtime folder itself.
        QCOMPARE(QDir(runtime).entryList(QDir::System | QDir::NoDotAndDotDot).size(), 1);
        QFuture<single_instance::Answer> asked = QtConcurrent::run([name] { return single_instance::askToShow(name); });
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.result(), single_instance::Answer::Shown);
        QCOMPARE(shows.count(), 1);
    }
#endif

    // Whatever a process that ended left at the socket's name is taken over: a file, or a folder
    // (with something in it) that no socket can be made beside.
    void takesOverWhatIsLeftAtTheName_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a file") << false;
        QTest::newRow("a folder") << true;
    }
    void takesOverWhatIsLeftAtTheName()
    {
        QFETCH(bool, folder);
        if (folder) {
            QVERIFY(QDir().mkpath(socketPath() + QStringLiteral("/inside")));
        } else {
            QFile left(socketPath());
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
        const QString name = listener.serverName();
        QFuture<single_instance::Answer> asked = QtConcurrent::run([name] { return single_instance::askToShow(name); });
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.result(), single_instance::Answer::Shown);
    }

#ifndef Q_OS_WIN
    void socketIsTheUsersOwn()
    {
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                        | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(listener.serverName()).permissions() & others, QFile::Permissions());
    }
#endif

    // Only the fixed request is acted on; anything else is dropped unanswered.
    void otherRequestsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("another word") << QByteArrayLiteral("open /etc/passwd\n");
        QTest::newRow("capitals") << QByteArrayLiteral("SHOW\n");
        QTest::newRow("more after the request") << QByteArrayLiteral("show\nshow\n");
        QTest::newRow("a line break alone") << QByteArrayLiteral("\n");
    }
    void otherRequestsAreDropped()
    {
        QFETCH(QByteArray, request);
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
        QSignalSpy shows(&listener, &InstanceListener::showRequested);
        QLocalSocket client;
        client.connectToServer(listener.serverName());
        QVERIFY(client.waitForConnected(2000));
        client.write(request);
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(client.readAll(), QByteArray());
        QCOMPARE(shows.count(), 0);
    }

    // The running window comes out of the minimised state and forward.
    void bringToFrontRestoresAMinimisedWindow()
    {
        QWidget window;
        DesktopWindow::setWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
        DesktopWindow::bringToFront();
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
    }

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("instance")); }

    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
