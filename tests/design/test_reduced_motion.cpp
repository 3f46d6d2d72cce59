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
