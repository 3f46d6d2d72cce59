#include "src/core/async/release_on_worker.h"

#include "cloud/last_holds.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Stands for a result's values: says on which thread the last of its copies went.
struct Probe {
    explicit Probe(std::atomic<QThread *> *freedOn) : freedOn(freedOn) {}
    ~Probe() { freedOn->store(QThread::currentThread()); }
    std::atomic<QThread *> *freedOn;
};
using ProbeHold = std::shared_ptr<Probe>;

} // namespace

Q_DECLARE_METATYPE(ProbeHold)

// A value whose large containers are held until let go of: the caller's last hold, wherever it
// goes, frees none of their values; they go on the worker once no other hold is left.
class TestReleaseOnWorker : public QObject {
    Q_OBJECT
private slots:
    void theValuesGoOnAWorker_data()
    {
        QTest::addColumn<bool>("keepTheRows"); // the caller keeps the inner list after the value
        QTest::newRow("the caller lets go of the value") << false;
        QTest::newRow("the caller keeps its rows longer") << true;
    }

    void theValuesGoOnAWorker()
    {
        QFETCH(bool, keepTheRows);
        QTRY_COMPARE(cloud::heldUntilLetGo(), 0);
        std::atomic<QThread *> freedOn = nullptr;
        QVariant value;
        {
            QVariantList rows{QVariant::fromValue(std::make_shared<Probe>(&freedOn)), 1, 2};
            const QVariantMap result{{QStringLiteral("rows"), rows}};
            releaseOnWorkerOnceLetGo({rows, result}); // as the reader hands over what it built
            value = result;
        }
        QVariantList kept;
        if (keepTheRows)
            kept = value.toMap().value(QStringLiteral("rows")).toList();
        value = QVariant();
        QVERIFY(freedOn.load() != QThread::currentThread()); // nothing went here
        if (keepTheRows) {
            QTRY_COMPARE(cloud::heldUntilLetGo(), 1); // the map went; the rows wait for the caller's hold
            QCOMPARE(freedOn.load(), nullptr);
            kept = QVariantList();
        }
        QTRY_VERIFY(freedOn.load() != nullptr);
        QVERIFY(freedOn.load() != QThread::currentThread());
        QTRY_COMPARE(cloud::heldUntilLetGo(), 0);
    }
};

QTEST_MAIN(TestReleaseOnWorker)
#include "test_release_on_worker.moc"
