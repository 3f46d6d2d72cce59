#include "cloud/embedded_auth.h"
#include "src/core/async/base64_on_worker.h"
#include "tests/cloud/auth/task_outcome.h"
#include "tests/core/async/pool_hold.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <optional>

namespace {

QCoro::Task<> encodeInto(QByteArray bytes, std::optional<QString> *text)
{
    *text = co_await base64OnWorker(std::move(bytes));
}

} // namespace

// Qt's raster painter splits a large fill of the window's thread over Qt's shared pool and waits
// for the parts, so long work of the program never goes there: with every thread of that pool
// held, the program's workers still finish, and no source hands work to that pool.
class TestWorkPools : public QObject {
    Q_OBJECT
private slots:
    void workFinishesWithTheSharedPoolHeld_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a file encoded as text for a request") << "base64";
        QTest::newRow("a password hashed on sign-up") << "signUp";
        QTest::newRow("a password checked on sign-in") << "signIn";
    }

    void workFinishesWithTheSharedPoolHeld()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        auto auth = cloud::openEmbeddedAuth(dir.path(), options);
        const QString email = QStringLiteral("ana@example.com");
        const QString password = QStringLiteral("secret-1");
        if (path == QLatin1String("signIn")) {
            QCOMPARE(test_support::outcome(auth->signUp(email, password)), QStringLiteral("ok"));
            auth->signOut();
        }

        PoolHold shared(*QThreadPool::globalInstance()); // as the painter's parts would find it
        if (path == QLatin1String("base64")) {
            std::optional<QString> text;
            QCoro::Task<> encoding = encodeInto(QByteArray(3 * 1024 * 1024, 'v'), &text);
            const bool arrived = QTest::qWaitFor([&] { return text.has_value(); }, 10'000);
            shared.release();
            QTRY_VERIFY(text.has_value()); // whatever happened, nothing is left waiting on `text`
            QVERIFY2(arrived, "the encoding waited for Qt's shared pool");
            QCOMPARE(text->size(), 4 * 1024 * 1024);
        } else {
            QCoro::Task<cloud::User> call = path == QLatin1String("signUp") ? auth->signUp(email, password) : auth->signIn(email, password);
            // outcome() waits up to two minutes: a hash queued behind the held pool shows as a
            // result only after the hold ends, which the check below tells apart.
            std::optional<QString> result;
            auto settling = [](QCoro::Task<cloud::User> task, std::optional<QString> *into) -> QCoro::Task<> {
                QString r;
                co_await test_support::settle(std::move(task), &r);
                *into = r;
            }(std::move(call), &result);
            const bool arrived = QTest::qWaitFor([&] { return result.has_value(); }, 10'000);
            shared.release();
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000);
            QVERIFY2(arrived, "the password's hashing waited for Qt's shared pool");
            QCOMPARE(*result, QStringLiteral("ok"));
        }
    }

    // Every source of the program (not its tests or benchmarks) names the pool it hands work to:
    // one of its own (cloud/work_pools.h, or an area's own such as readPool()).
    void noSourceHandsWorkToTheSharedPool()
    {
        const QDir root(QStringLiteral(BRISKO_SOURCE_DIR));
        // QtConcurrent's calls that take a pool take it first; a call without one uses the shared pool.
        const QRegularExpression unpooled(QStringLiteral(
            R"(QtConcurrent::(run|map|mapped|mappedReduced|filter|filtered|filteredReduced|blocking\w+)\s*\(\s*(?!&?[\w:.>-]*[Pp]ool\b))"));
        // The shared pool named, or a continuation sent to it.
        const QRegularExpression shared(QStringLiteral(R"(QThreadPool::globalInstance\s*\(|QtFuture::Launch::Async)"));
        QStringList offenders;
        int scanned = 0;
        for (const QString &folder : {QStringLiteral("cloud"), QStringLiteral("server"), QStringLiteral("src"), QStringLiteral("host"), QStringLiteral("tools")}) {
            QDirIterator files(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                ++scanned;
                int number = 0;
                while (!file.atEnd()) {
                    ++number;
                    QString line = QString::fromUtf8(file.readLine());
                    line.truncate(line.indexOf(QLatin1String("//")) < 0 ? line.size() : line.indexOf(QLatin1String("//")));
                    if (unpooled.match(line).hasMatch() || shared.match(line).hasMatch())
                        offenders << QStringLiteral("%1:%2: %3").arg(root.relativeFilePath(file.fileName())).arg(number).arg(line.trimmed());
                }
            }
        }
        QVERIFY2(scanned > 100, qPrintable(QStringLiteral("only %1 sources found under %2").arg(scanned).arg(root.path())));
        QVERIFY2(offenders.isEmpty(), qPrintable(QStringLiteral("work handed to Qt's shared pool:\n") + offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestWorkPools)
#include "test_work_pools.moc"
