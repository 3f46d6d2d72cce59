/*
 * Checks that start-up survives a failing App Check and that exceptions thrown in widget event
 * handlers do not end the process. A message handler collects Qt's log output in g_log, and the
 * tests judge the outcome from that list. Order matters: the first test runs bootstrap, which
 * installs the hooks that the event handler test relies on.
 */
#include "src/core/observability/observability.h"

#include "cloud/app_check.h"
#include "cloud/cloud_error.h"

#include <QCoroTask>
#include <QTest>

namespace {
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }

class Throwing : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { throw std::runtime_error("broken paint"); }
    void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("broken click"); }
};

class FailingAppCheck : public cloud::AppCheck {
public:
    int calls = 0;
    QCoro::Task<QString> token(bool) override
    {
        // Counted before the throw, so the test can see that the token was asked for exactly once.
        ++calls;
        throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("no attestation here"));
        // Never reached, but it makes the function a coroutine, so the exception is stored in the
        // task and surfaces where the task is awaited, not at the call.
        co_return QString();
    }
};

QCoro::Task<> markRan(bool *ran)
{
    *ran = true;
    co_return;
}
} // namespace

class TestObservability : public QObject {
    Q_OBJECT
private slots:
    void init() { g_log.clear(); qInstallMessageHandler(capture); }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void failingAttestationDoesNotStopStartUp()
    {
        FailingAppCheck appCheck;
        bool ran = false;
        // Blocks until the task ends, so the lambda may hold the local ran by reference.
        QCoro::waitFor(Observability::bootstrap(&appCheck, [&ran] { return markRan(&ran); }));
        QVERIFY(ran);
        QVERIFY(Observability::hooksInstalled());
        QCOMPARE(appCheck.calls, 1);
        const QStringList lines = g_log.filter(QStringLiteral("App Check activate failed (continuing): "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(QStringLiteral("no attestation here")));
    }

    // Runs after the hooks are installed (test functions run in order).
    void errorsInEventHandlersNeverEndTheProcess()
    {
        Throwing widget;
        widget.resize(50, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        // Showing the window may already have logged a paint error, so only the explicit repaint
        // below should count.
        g_log.clear();
        widget.repaint();
        QVERIFY(g_log.join(QLatin1Char('\n')).contains(QStringLiteral("broken paint")));

        g_log.clear();
        QTest::mouseClick(&widget, Qt::LeftButton);
        QVERIFY(!g_log.join(QLatin1Char('\n')).contains(QStringLiteral("broken click"))); // dropped silently
        QVERIFY(widget.isVisible());
    }

    // The same split shows above: the paint error reaches the log, the click error does not.
    void eventKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("buildOrPaint");
        QTest::newRow("paint") << int(QEvent::Paint) << true;
        QTest::newRow("layout") << int(QEvent::LayoutRequest) << true;
        QTest::newRow("timer") << int(QEvent::Timer) << false;
        QTest::newRow("key") << int(QEvent::KeyPress) << false;
    }
    void eventKinds()
    {
        QFETCH(int, type);
        QFETCH(bool, buildOrPaint);
        QCOMPARE(BriskoApplication::isBuildOrPaintEvent(type), buildOrPaint);
    }
};

int main(int argc, char **argv)
{
    // QTEST_MAIN would create a plain QApplication, so main is written by hand.
    BriskoApplication app(argc, argv);
    TestObservability test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_observability.moc"
