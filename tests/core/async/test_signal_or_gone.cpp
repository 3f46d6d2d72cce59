/*
 * Checks awaiting a signal whose sender may be destroyed before emitting it. Each coroutine runs
 * to its co_await within the call, then writes what it saw into a Seen owned by the test. An emit
 * resumes it before returning; a destroyed sender resumes it later, with an empty or false result.
 */
#include "src/core/async/signal_or_gone.h"

#include <QCoroTask>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace {

class Asker : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void answered(int value);
    void closed();
};

// What the waiting coroutine saw, written when it ends.
struct Seen {
    bool ended = false;
    std::optional<int> value;
    bool fired = false;
    bool senderAliveOnResume = false;
};

QCoro::Task<> waitForAnswer(Asker *asker, Seen *seen)
{
    // Turns null when the widget is destroyed, so it can be read after the resume, when the raw
    // pointer may dangle.
    QPointer<Asker> guard(asker);
    auto answered = signalOrGone(asker, &Asker::answered);
    seen->value = co_await answered;
    seen->senderAliveOnResume = !guard.isNull();
    seen->ended = true;
}

QCoro::Task<> waitForClose(Asker *asker, Seen *seen)
{
    auto closed = signalOrGone(asker, &Asker::closed);
    seen->fired = co_await closed;
    seen->ended = true;
}

} // namespace

class TestSignalOrGone : public QObject {
    Q_OBJECT
private slots:
    void yieldsTheSignalsArgument()
    {
        Asker asker;
        Seen seen;
        // Dropping the returned task leaves the coroutine suspended, so asker and seen must
        // outlive its resume.
        waitForAnswer(&asker, &seen);
        QVERIFY(!seen.ended);
        emit asker.answered(7);
        QVERIFY(seen.ended);
        QCOMPARE(seen.value, std::optional<int>(7));
        emit asker.answered(8); // once only
        QCOMPARE(seen.value, std::optional<int>(7));
    }

    void signalWithoutArgumentsYieldsWhetherItFired()
    {
        Asker asker;
        Seen seen;
        waitForClose(&asker, &seen);
        emit asker.closed();
        QVERIFY(seen.ended);
        QVERIFY(seen.fired);
    }

    // The sender torn down with its parent: the waiting coroutine ends (its frame is not lost),
    // but only after the destruction is complete, from the deferred deletions.
    void senderGoneResumesAfterItsDestruction()
    {
        auto *host = new QWidget;
        auto *asker = new Asker(host);
        Seen answer;
        Seen close;
        waitForAnswer(asker, &answer);
        waitForClose(asker, &close);
        // Deletes the child asker too; both waits are still suspended afterwards.
        delete host;
        QVERIFY(!answer.ended);
        QVERIFY(!close.ended);
        // Nothing runs the event loop here, so the deferred deletions that resume both coroutines
        // are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(answer.ended);
        QCOMPARE(answer.value, std::nullopt);
        QVERIFY(!answer.senderAliveOnResume);
        QVERIFY(close.ended);
        QVERIFY(!close.fired);
    }

    void senderAlreadyGoneDoesNotWait()
    {
        Seen seen;
        waitForAnswer(nullptr, &seen);
        // A null sender completes the await without any event being processed.
        QVERIFY(seen.ended);
        QCOMPARE(seen.value, std::nullopt);
    }
};

QTEST_MAIN(TestSignalOrGone)
#include "test_signal_or_gone.moc"
