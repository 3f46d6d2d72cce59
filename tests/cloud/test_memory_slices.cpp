#include "cloud/last_holds.h"
#include "cloud/memory_slices.h"

#include <QTest>
#include <QVariantList>

#include <cstring>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

using namespace cloud;

class TestMemorySlices : public QObject {
    Q_OBJECT
private slots:
    // Only the pages wholly inside the range are given back, a slice at a time: the bytes before
    // its first page boundary and after its last one keep what they held, those between read as
    // zeros.
    void discardGivesBackOnlyWholePagesInside_data()
    {
        QTest::addColumn<qint64>("offset"); // from the start of the mapping
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("slices");
        const qint64 page = 4096;
        const qint64 slice = qint64(memory_slices::kSlice);
        QTest::newRow("ten slices, on page boundaries") << qint64(0) << 10 * slice << qint64(10);
        QTest::newRow("a little past one slice, off the boundaries") << qint64(100) << slice + 3 * page << qint64(2);
        QTest::newRow("inside a single page") << qint64(10) << page - 20 << qint64(0);
        QTest::newRow("two part pages, no whole one between") << page - 8 << qint64(16) << qint64(0);
        QTest::newRow("nothing") << qint64(page) << qint64(0) << qint64(0);
    }

    void discardGivesBackOnlyWholePagesInside()
    {
#ifndef Q_OS_LINUX
        QSKIP("memory goes back in slices on Linux only");
#else
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(qint64, slices);
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        QCOMPARE(page, 4096);
        const std::size_t mapped = memory_slices::kSlice * 12;
        auto *memory = static_cast<char *>(memory_slices::map(mapped));
        QVERIFY(memory);
        std::memset(memory, 'x', mapped);
        const qint64 before = memory_slices::slicesGivenBack();

        memory_slices::discard(memory + offset, std::size_t(length));
        QCOMPARE(memory_slices::slicesGivenBack() - before, slices);
        const qint64 from = (offset + page - 1) / page * page;
        const qint64 to = std::max(from, (offset + length) / page * page);
        for (qint64 at = 0; at < qint64(mapped); at += 512) {
            const char expected = at >= from && at < to ? '\0' : 'x';
            if (memory[at] != expected)
                QFAIL(qPrintable(QStringLiteral("byte %1 holds %2").arg(at).arg(int(memory[at]))));
        }
        for (const qint64 edge : {from - 1, from, to - 1, to}) {
            if (edge >= 0 && edge < qint64(mapped))
                QCOMPARE(memory[edge], edge >= from && edge < to ? '\0' : 'x');
        }
        memory_slices::unmap(memory, mapped);
#endif
    }

    // A large list the keeper lets go of has its values freed and its block handed back in
    // slices, not in one piece; a small one is freed as it is.
    void theKeeperGivesALargeListBackInSlices_data()
    {
        QTest::addColumn<qsizetype>("values");
        QTest::addColumn<bool>("inSlices");
        QTest::newRow("24 MB of values") << qsizetype(24 << 20) / qsizetype(sizeof(QVariant)) << true;
        QTest::newRow("a thousand values") << qsizetype(1000) << false;
    }

    void theKeeperGivesALargeListBackInSlices()
    {
#ifndef Q_OS_LINUX
        QSKIP("memory goes back in slices on Linux only");
#else
        QFETCH(qsizetype, values);
        QFETCH(bool, inSlices);
        QTRY_COMPARE(heldUntilLetGo(), 0);
        const qint64 before = memory_slices::slicesGivenBack();
        QVariantList list;
        list.reserve(values);
        for (qsizetype i = 0; i < values; ++i)
            list.append(i % 2 ? QVariant(QString::number(i)) : QVariant(i));
        releaseOnceLetGo(list);
        QCOMPARE(heldUntilLetGo(), 1);
        QCOMPARE(list.size(), values); // still the caller's, whole
        list = {};
        QTRY_COMPARE(heldUntilLetGo(), 0);
        const qint64 slices = memory_slices::slicesGivenBack() - before;
        if (inSlices)
            QVERIFY2(slices >= qint64(values * qsizetype(sizeof(QVariant))) / qint64(memory_slices::kSlice) - 1,
                     qPrintable(QString::number(slices)));
        else
            QCOMPARE(slices, 0);
#endif
    }
};

QTEST_GUILESS_MAIN(TestMemorySlices)
#include "test_memory_slices.moc"
