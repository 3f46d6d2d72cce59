#include "src/core/platform/session_bus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestSessionBus : public QObject {
    Q_OBJECT
private slots:
    // The bus search is cut short only where the D-Bus library could find nothing and start
    // nothing: an address, a bus at the runtime folder or a `dbus-launch` anywhere it looks keeps it.
    void autolaunchCanOnlyFail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("runtimeBus");     // $XDG_RUNTIME_DIR/bus exists
        QTest::addColumn<QString>("launcherIn");  // "", "installed", "path", "path-not-executable"
        QTest::addColumn<bool>("doomed");

        QTest::newRow("nothing anywhere") << QString() << false << QString() << true;
        QTest::newRow("address given") << QStringLiteral("unix:path=/run/user/1000/bus") << false << QString() << false;
        QTest::newRow("bus in the runtime folder") << QString() << true << QString() << false;
        QTest::newRow("installed launcher") << QString() << false << QStringLiteral("installed") << false;
        QTest::newRow("launcher on PATH") << QString() << false << QStringLiteral("path") << false;
        QTest::newRow("non-executable file on PATH") << QString() << false << QStringLiteral("path-not-executable") << true;
    }
    void autolaunchCanOnlyFail()
    {
        QFETCH(QString, address);
        QFETCH(bool, runtimeBus);
        QFETCH(QString, launcherIn);
        QFETCH(bool, doomed);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("runtime")) && dir.mkpath(QStringLiteral("bin1"))
                && dir.mkpath(QStringLiteral("bin2")) && dir.mkpath(QStringLiteral("usr")));
        const auto touch = [](const QString &file, bool executable) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write("#!/bin/sh\n");
            f.close();
            return !executable || f.setPermissions(f.permissions() | QFile::ExeOwner);
        };
        if (runtimeBus)
            QVERIFY(touch(dir.filePath(QStringLiteral("runtime/bus")), false));
        if (launcherIn == QLatin1String("installed"))
            QVERIFY(touch(dir.filePath(QStringLiteral("usr/dbus-launch")), true));
        if (launcherIn.startsWith(QLatin1String("path")))
            QVERIFY(touch(dir.filePath(QStringLiteral("bin2/dbus-launch")), launcherIn == QLatin1String("path")));

        session_bus::Lookup lookup;
        lookup.address = address;
        lookup.runtimeDir = dir.filePath(QStringLiteral("runtime"));
        lookup.path = dir.filePath(QStringLiteral("bin1")) + QDir::listSeparator() + dir.filePath(QStringLiteral("bin2"));
        lookup.installedLauncher = dir.filePath(QStringLiteral("usr/dbus-launch"));
        QCOMPARE(session_bus::autolaunchCanOnlyFail(lookup), doomed);
    }

    // The address set for a doomed search is taken back out of the environment afterwards, so
    // that programs started later search as they would have; one the user set is never touched.
    void environmentIsRestored()
    {
        const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray oldPath = qgetenv("PATH");
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const bool set = session_bus::skipDoomedAutolaunch();
        // The machine may have dbus-launch installed, in which case nothing is set.
        QCOMPARE(set, !QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable());
        if (set)
            QCOMPARE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), session_bus::unreachableAddress());
        session_bus::restoreEnvironment();
        QVERIFY(!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));

        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
        QVERIFY(!session_bus::skipDoomedAutolaunch());
        session_bus::restoreEnvironment();
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/run/user/1000/bus"));

        old.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", old);
        qputenv("PATH", oldPath);
        if (!oldRuntime.isNull())
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "test_session_bus.moc"
