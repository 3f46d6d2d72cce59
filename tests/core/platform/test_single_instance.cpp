#include "src/core/platform/desktop_window.h"
#include "src/core/platform/single_instance.h"

#include <QFile>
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
        QFuture<bool> asked = QtConcurrent::run([name] { return single_instance::askToShow(name); });
        QTRY_VERIFY(asked.isFinished());
        QVERIFY(asked.result());
        QCOMPARE(shows.count(), 1);
    }

    void nobodyListening()
    {
        QVERIFY(!single_instance::askToShow(socketPath(), 300));
    }

    // A socket left behind by a process that ended without closing it is taken over.
    void takesOverALeftSocket()
    {
        {
            QFile left(socketPath());
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        InstanceListener listener;
        QVERIFY(listener.listen(socketPath()));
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
