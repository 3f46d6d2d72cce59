#include "src/design/reduced_motion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

// The shared reader of the desktop's animation switch: a value forced by a test wins; on KDE
// Plasma the animation speed decides; the GNOME switch is read where its schema is installed.
class TestReducedMotion : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        reduced_motion::setForTesting(std::nullopt);
        qunsetenv("XDG_CURRENT_DESKTOP");
        QFile::remove(kdeglobals());
    }

    void forcedValueWins()
    {
        reduced_motion::setForTesting(true);
        QVERIFY(reduced_motion::active());
        reduced_motion::setForTesting(false);
        QVERIFY(!reduced_motion::active());
    }

    // GNOME's switch, read through GIO (loaded on the first read): turned off in the settings,
    // the animations stop; turned on again, they run. The first test that reaches GSettings
    // (its object is made once, here on a settings file this test writes).
    void gnomeSwitchOff()
    {
        if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("glib-2.0/schemas/org.gnome.desktop.interface.gschema.xml")).isEmpty())
            QSKIP("the desktop interface's settings schema is not installed");
        const QString keyfile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                    .filePath(QStringLiteral("glib-2.0/settings/keyfile"));
        QDir().mkpath(QFileInfo(keyfile).absolutePath());
        QFile file(keyfile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[org/gnome/desktop/interface]\nenable-animations=false\n");
        file.close();
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QVERIFY(reduced_motion::active());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[org/gnome/desktop/interface]\nenable-animations=true\n");
        file.close();
        QTRY_VERIFY(!reduced_motion::active()); // the file is watched; the change arrives as an event
    }

    void plasmaAnimationSpeed_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("instant") << "KDE" << "0" << true;
        QTest::newRow("normal") << "KDE" << "1" << false;
        QTest::newRow("slower") << "KDE" << "2.5" << false;
    }

    void plasmaAnimationSpeed()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, factor);
        QFETCH(bool, reduced);
        QDir().mkpath(QFileInfo(kdeglobals()).absolutePath());
        QFile file(kdeglobals());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[KDE]\nAnimationDurationFactor=" + factor.toLatin1() + "\n");
        distinctTime(file);
        file.close();
        qputenv("XDG_CURRENT_DESKTOP", desktop.toLatin1());
        QCOMPARE(reduced_motion::active(), reduced);
    }

    // Outside Plasma its speed setting says nothing: an "instant" kdeglobals left behind by
    // another desktop does not stop the animations.
    void plasmaSettingOnlyOnPlasma()
    {
        QDir().mkpath(QFileInfo(kdeglobals()).absolutePath());
        QFile file(kdeglobals());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[KDE]\nAnimationDurationFactor=0\n");
        distinctTime(file);
        file.close();
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        qputenv("GSETTINGS_BACKEND", "memory"); // the schema's default: animations on
        QVERIFY(!reduced_motion::active());
    }

private:
    // QSettings keeps a file it read and reads it again only when its size or time changed; two
    // rows written within the file system's clock tick, at the same size, would read the first.
    static void distinctTime(QFile &file)
    {
        static int writes = 0;
        QVERIFY(file.flush()); // the buffered write would stamp the file again on close
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++writes), QFileDevice::FileModificationTime));
    }

    static QString kdeglobals()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("kdeglobals"));
    }
};

QTEST_GUILESS_MAIN(TestReducedMotion)
#include "test_reduced_motion.moc"
