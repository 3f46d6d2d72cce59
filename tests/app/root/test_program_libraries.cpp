#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// What the program loads before its first window: none of the libraries that only a later
// screen needs is linked to it (each is loaded on its first use), since every library linked
// is loaded and relocated before main() on every start.
class TestProgramLibraries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Brisko"));
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {program});
        if (!ldd.waitForStarted())
            QSKIP("ldd is not installed");
        QVERIFY(ldd.waitForFinished(30'000));
        QCOMPARE(ldd.exitCode(), 0);
        m_loaded = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        QVERIFY2(m_loaded.contains(QLatin1String("libQt6Widgets")), qPrintable(m_loaded)); // the list is read right
    }

    void notLoadedAtStart_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("leftOutWhenUnused"); // named for every target, left out by the linker
        QTest::newRow("Qt Multimedia (the studio's videos)") << "libQt6Multimedia" << true;
        QTest::newRow("GIO (the desktop's animation switch)") << "libgio-2.0" << false;
        QTest::newRow("the crypto library (password hashes)") << "libcrypto" << false;
    }

    void notLoadedAtStart()
    {
        QFETCH(QString, library);
        QFETCH(bool, leftOutWhenUnused);
#ifdef __SANITIZE_ADDRESS__
        if (leftOutWhenUnused)
            QSKIP("the sanitizer build links every library it names");
#else
        Q_UNUSED(leftOutWhenUnused);
#endif
        QVERIFY2(!m_loaded.contains(library), qPrintable(m_loaded));
    }

private:
    QString m_loaded;
};

QTEST_GUILESS_MAIN(TestProgramLibraries)
#include "test_program_libraries.moc"
