#include "tests/server/raw_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The program started as a desktop starts it: through a link in another folder, by name from
// PATH, with another name in argv[0]. However it is called, it opens a fresh workspace, stays up
// and its local server answers a function call: no part of it is looked for beside what argv[0]
// happens to say.
class TestProgramStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Brisko"));
        QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program + QStringLiteral(" is not built")));
        QVERIFY(m_links.isValid());
        QVERIFY(QFile::link(m_program, m_links.filePath(QStringLiteral("brisko"))));
    }

    void servesItsLocalServer_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pathFolder"); // put first in PATH
        const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
        const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
        const QString link = m_links.filePath(QStringLiteral("brisko"));
        QTest::newRow("a link in another folder") << link << QStringList() << QString();
        // `env` looks the name up in PATH and passes it on as argv[0], as a shell does.
        QTest::newRow("by name from PATH") << env << QStringList{QStringLiteral("Brisko")}
                                           << QCoreApplication::applicationDirPath();
        QTest::newRow("a link's name from PATH") << env << QStringList{QStringLiteral("brisko")} << m_links.path();
        if (!bash.isEmpty()) {
            QTest::newRow("another argv[0]") << bash
                                             << QStringList{QStringLiteral("-c"), QStringLiteral("exec -a brisko-beta \"$0\""), m_program}
                                             << QString();
        }
    }

    void servesItsLocalServer()
    {
        QFETCH(QString, launcher);
        QFETCH(QStringList, arguments);
        QFETCH(QString, pathFolder);
        QVERIFY2(!launcher.isEmpty(), "the launcher is not installed");

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = environmentIn(home);
        if (!pathFolder.isEmpty())
            environment.insert(QStringLiteral("PATH"), pathFolder + u':' + environment.value(QStringLiteral("PATH")));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        QByteArray errors;
        connect(&program, &QProcess::readyReadStandardError, this, [&] { errors += program.readAllStandardError(); });
        program.start(launcher, arguments);
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        const auto said = [&]() -> QString {
            const QString end = program.state() != QProcess::NotRunning ? QStringLiteral("still running")
                : program.exitStatus() == QProcess::CrashExit            ? QStringLiteral("ended by signal %1").arg(program.exitCode())
                                                                         : QStringLiteral("exit code %1").arg(program.exitCode());
            return end + QStringLiteral(", the error stream:\n") + QString::fromLocal8Bit(errors);
        };

        // The server says where it listens as it opens the workspace.
        const QRegularExpression listening(QStringLiteral("\\[server\\] Listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QTRY_VERIFY_WITH_TIMEOUT(listening.match(QString::fromLocal8Bit(errors)).hasMatch()
                                     || program.state() == QProcess::NotRunning,
                                 120'000);
        const QRegularExpressionMatch origin = listening.match(QString::fromLocal8Bit(errors));
        QVERIFY2(origin.hasMatch(), qPrintable(said()));
        const quint16 port = quint16(origin.captured(1).toUInt());

        // A real function of the workspace, called without signing in.
        const QByteArray body = R"({"data":{}})";
        const QByteArray request = "POST /trackEvents HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const test_support::RawResponse answer = test_support::sendRaw(port, request);
        QVERIFY2(answer.status == 401, qPrintable(QString::fromLatin1(answer.head) + said()));
        QCOMPARE(answer.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("You must be signed in."));
        QVERIFY2(program.state() == QProcess::Running, qPrintable(said()));
    }

    // Started again on the same workspace, the program hands over to the one running (which
    // brings its window forward) and ends at once with code 0; the first goes on.
    void secondStartHandsOverToTheFirst()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment environment = environmentIn(home);
        QProcess first;
        first.setProcessEnvironment(environment);
        first.setStandardOutputFile(QProcess::nullDevice());
        QByteArray errors;
        connect(&first, &QProcess::readyReadStandardError, this, [&] { errors += first.readAllStandardError(); });
        first.start(m_program, {});
        QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
        const auto stop = qScopeGuard([&first] {
            first.kill();
            first.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(errors.contains("[server] Listening on") || first.state() == QProcess::NotRunning, 120'000);
        QVERIFY2(first.state() == QProcess::Running, errors.constData());

        QProcess second;
        second.setProcessEnvironment(environment);
        second.setStandardOutputFile(QProcess::nullDevice());
        second.start(m_program, {});
        QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60'000);
        const QByteArray secondErrors = second.readAllStandardError();
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, secondErrors.constData());
        QVERIFY2(!secondErrors.contains("cannot open its workspace"), secondErrors.constData());
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A start while the running program closes (its window closed by a request to end, as a
    // session's end sends it) waits for the workspace to be let go and opens its own window,
    // whatever the moment of the close it meets: just before it (the first said it showed its
    // window, and then closed), as it begins, while the window goes, while the workspace is let
    // go, or after. The first ends with code 0; each ends with one window.
    void aStartDuringTheCloseOpens_data()
    {
        QTest::addColumn<int>("startAfterMs"); // after the first is told to close; below 0: before
        QTest::newRow("a second before the close") << -1000;
        QTest::newRow("half a second before the close") << -500;
        QTest::newRow("with the close") << 0;
        QTest::newRow("50 ms into the close") << 50;
        QTest::newRow("150 ms into the close") << 150;
        QTest::newRow("400 ms into the close") << 400;
    }

    void aStartDuringTheCloseOpens()
    {
        QFETCH(int, startAfterMs);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QProcessEnvironment environment = environmentIn(home);
        QProcess first;
        QProcess second;
        QByteArray firstSaid;
        QByteArray secondSaid;
        for (auto [program, said] : {std::pair{&first, &firstSaid}, std::pair{&second, &secondSaid}}) {
            program->setProcessEnvironment(environment);
            program->setStandardOutputFile(QProcess::nullDevice());
            connect(program, &QProcess::readyReadStandardError, this,
                    [program, said] { *said += program->readAllStandardError(); });
        }
        const auto stop = qScopeGuard([&] {
            for (QProcess *program : {&first, &second}) {
                program->kill();
                program->waitForFinished();
            }
        });
        first.start(m_program, {QStringLiteral("--startup-trace")});
        QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(firstSaid.contains("startup window shown") || first.state() == QProcess::NotRunning, 120'000);
        QVERIFY2(first.state() == QProcess::Running, firstSaid.constData());

        const auto startSecond = [&] {
            second.start(m_program, {QStringLiteral("--startup-trace")});
            QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
        };
        if (startAfterMs < 0) {
            startSecond();
            QTest::qWait(-startAfterMs);
            first.terminate();
        } else {
            first.terminate();
            if (startAfterMs > 0)
                QTest::qWait(startAfterMs);
            startSecond();
        }
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60'000);
        QVERIFY2(first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0, firstSaid.constData());
        // The second opens its window, whatever the first told it; it never says the workspace is in use.
        QTRY_VERIFY_WITH_TIMEOUT(secondSaid.contains("startup window shown") || second.state() == QProcess::NotRunning, 120'000);
        QVERIFY2(second.state() == QProcess::Running, secondSaid.constData());
        QVERIFY2(!secondSaid.contains("cannot open its workspace"), secondSaid.constData());
    }

private:
    // A fresh home of the program's own: its workspace, settings and runtime folder in `home`.
    static QProcessEnvironment environmentIn(const QTemporaryDir &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QString::fromLatin1(folder), home.filePath(QString::fromLatin1(folder).toLower()));
        return environment;
    }

    QString m_program;
    QTemporaryDir m_links; // a folder of links to the program, as a desktop's bin/ holds
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "test_program_start.moc"
