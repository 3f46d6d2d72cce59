#include "src/core/platform/app_paths.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    // A save or open dialog starts in the user's documents or pictures folder, or in the home
    // folder on a machine that has none, never in the program's working folder.
    void userFolderFallsBackToHome()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(documents.startsWith(home.path()), qPrintable(documents));
        QCOMPARE(QDir::homePath(), home.path());
        QCOMPARE(AppPaths::userFolder(QStandardPaths::DocumentsLocation), home.path());
        QVERIFY(QDir().mkpath(documents));
        QCOMPARE(AppPaths::userFolder(QStandardPaths::DocumentsLocation), documents);
        QCOMPARE(AppPaths::userFolder(QStandardPaths::PicturesLocation), home.path());
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
