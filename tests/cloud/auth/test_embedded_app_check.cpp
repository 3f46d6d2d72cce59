/*
 * Checks the life of app check tokens issued and verified by an object opened on a folder. The
 * tests move a clock by hand to see caching, renewal and expiry, open separate folders to see that
 * tokens don't cross over, and switch failures on and off.
 */
#include "cloud/embedded_app_check.h"
#include "tests/cloud/auth/task_outcome.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestEmbeddedAppCheck : public QObject {
    Q_OBJECT
private:
    // Qt Test runs the slots on one object, so a time moved forward in one test stays moved in the
    // next; tests should rely only on differences.
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

    std::unique_ptr<cloud::EmbeddedAppCheck> open(const QString &folder)
    {
        // The clock reads m_now at each call through the captured this, so the returned object
        // must not outlive the test object.
        return cloud::openEmbeddedAppCheck(folder, {.tokenLifetime = 60s, .clock = [this] { return m_now; }});
    }

private slots:
    void tokensVerifyUntilTheyExpire()
    {
        QTemporaryDir dir;
        auto appCheck = open(dir.path());
        const QString token = QCoro::waitFor(appCheck->token());
        QVERIFY(appCheck->verifyToken(token));
        QCOMPARE(QCoro::waitFor(appCheck->token()), token); // cached
        m_now = m_now.addSecs(10);
        QCOMPARE(QCoro::waitFor(appCheck->token()), token); // still cached, not signed again
        QCOMPARE(QCoro::waitFor(appCheck->token()), token);

        // 50 s have passed of the token's 60 s, so it has 10 s left.
        m_now = m_now.addSecs(40); // close to expiry: a new one, the old still valid
        const QString renewed = QCoro::waitFor(appCheck->token());
        QVERIFY(renewed != token);
        QVERIFY(appCheck->verifyToken(token));

        // At 61 s the first token is past its lifetime, while the renewed one, made at 50 s, is
        // only 11 s old.
        m_now = m_now.addSecs(11);
        QVERIFY(!appCheck->verifyToken(token));
        QVERIFY(appCheck->verifyToken(renewed));
    }

    void tokensOfAnotherWorkspaceOrForgedAreRefused()
    {
        QTemporaryDir a, b;
        auto first = open(a.path());
        auto second = open(b.path());
        const QString token = QCoro::waitFor(first->token());
        QVERIFY(!second->verifyToken(token));
        // Changes one character to one sure to differ, on a copy so that token stays intact for
        // the last check.
        QVERIFY(!first->verifyToken(QString(token).replace(5, 1, QLatin1Char(token[5] == u'A' ? 'B' : 'A'))));
        QVERIFY(!first->verifyToken(QString()));
        QVERIFY(!first->verifyToken(QStringLiteral("v1..")));
        // The same workspace opened again keeps its key.
        QVERIFY(open(a.path())->verifyToken(token));
    }

    void failingSwitch()
    {
        QTemporaryDir dir;
        auto appCheck = open(dir.path());
        appCheck->setFailing(true);
        // The failure arrives as an exception from the awaited task, which outcome() turns into
        // its code for comparison.
        QCOMPARE(test_support::outcome(appCheck->token()), QStringLiteral("unavailable"));
        appCheck->setFailing(false);
        QVERIFY(appCheck->verifyToken(QCoro::waitFor(appCheck->token())));
    }
};

QTEST_GUILESS_MAIN(TestEmbeddedAppCheck)
#include "test_embedded_app_check.moc"
