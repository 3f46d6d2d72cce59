#include "src/core/async/base64_on_worker.h"
#include "src/core/async/take_result.h"

#include <QCoroTask>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// What the coroutine holds right after it resumed: whether anything else still shares it.
struct Taken {
    bool ended = false;
    qsizetype size = 0;
    bool onlyReference = false;
};

QCoro::Task<> takeBytes(Taken *taken)
{
    QFuture<QByteArray> work = QtConcurrent::run([] { return QByteArray(4 * 1024 * 1024, 'v'); });
    QByteArray bytes = co_await takeResult(std::move(work));
    taken->size = bytes.size();
    taken->onlyReference = bytes.isDetached();
    taken->ended = true;
}

QCoro::Task<> awaitBytes(Taken *taken)
{
    QFuture<QByteArray> work = QtConcurrent::run([] { return QByteArray(4 * 1024 * 1024, 'v'); });
    QByteArray bytes = co_await std::move(work); // only the await's own copy of the future is left
    taken->size = bytes.size();
    taken->onlyReference = bytes.isDetached();
    taken->ended = true;
}

QCoro::Task<> encode(Taken *taken)
{
    const QByteArray input(3 * 1024 * 1024, 'v');
    QString text = co_await base64OnWorker(input);
    taken->size = text.size();
    taken->onlyReference = text.isDetached() && text == QString::fromLatin1(QByteArray(3 * 1024 * 1024, 'v').toBase64());
    taken->ended = true;
}

} // namespace

// A worker's large result must reach its taker unshared: whoever drops a last, forgotten copy
// (the future's, a turn later on the UI thread) frees tens of megabytes there.
class TestTakeResult : public QObject {
    Q_OBJECT
private slots:
    void theTakerHoldsTheOnlyReference()
    {
        Taken taken;
        takeBytes(&taken);
        QTRY_VERIFY(taken.ended);
        QCOMPARE(taken.size, 4 * 1024 * 1024);
        QVERIFY(taken.onlyReference);

        // Awaiting the future itself leaves it a copy: what the helper is for.
        Taken awaited;
        awaitBytes(&awaited);
        QTRY_VERIFY(awaited.ended);
        QVERIFY(!awaited.onlyReference);
    }

    void base64TextArrivesUnshared()
    {
        Taken taken;
        encode(&taken);
        QTRY_VERIFY(taken.ended);
        QCOMPARE(taken.size, 4 * 1024 * 1024);
        QVERIFY(taken.onlyReference);
    }
};

QTEST_MAIN(TestTakeResult)
#include "test_take_result.moc"
