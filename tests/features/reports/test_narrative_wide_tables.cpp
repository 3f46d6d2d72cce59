// A narrative table wider than its place: its last column is reached by keys and by the pointer,
// a short table (drawn with the narrative's text) and a long one (drawn on its own) alike.
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/features/reports/widgets/report_narrative.h"
#include "src/features/reports/widgets/report_narrative_table.h"

#include <QTest>

namespace {

// Nine columns of figures: too wide to wrap into the narrative's width.
QString nineColumns(int rows)
{
    QString text = "| Campaign | Spend | Impressions | Clicks | CTR | Conversions | CPA | ROAS | Last week |\n"
                   "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (int r = 0; r < rows; ++r)
        text += QStringLiteral("| Group %1 | $12,345.67 | 456,789 | 45,678 | 3.70% | 1,234 | $10.00 | 4.50x | $98,765.43 |\n").arg(r + 1);
    return text;
}

} // namespace

class TestNarrativeWideTables : public QObject {
    Q_OBJECT
private slots:
    // Tab reaches the narrative's text holding the wide table; Right and End bring its last
    // column in, Home back; a press on the bar under it and a drag of its thumb move it too.
    void shortTableScrollsByKeysAndBar()
    {
        constexpr int kWidth = 420;
        QWidget host;
        host.resize(kWidth, 600);
        auto *before = new QWidget(&host);
        before->setFocusPolicy(Qt::StrongFocus);
        auto *narrative = new ReportNarrative("Intro\n\n" + nineColumns(3) + "\nAfter.", true, &host);
        narrative->setGeometry(0, 0, kWidth, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(narrative->isSettled());
        QCOMPARE(narrative->tables().size(), 0);
        MarkdownView *view = narrative->views().first();
        const std::shared_ptr<const MarkdownLayout> layout = view->layoutFor(view->width());
        QCOMPARE(layout->tables().size(), 1);
        const MarkdownLayout::Table table = layout->tables().first();
        const qreal room = table.contentWidth - table.box.width();
        QVERIFY2(room > 40, qPrintable(QString::number(room)));

        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Right);
        QVERIFY(view->tableOffset(0) > 0);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->tableOffset(0), room); // the last column's right edge at the box's
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->tableOffset(0), 0.0);

        const auto [track, thumb] = view->scrollBarOf(0);
        QVERIFY(!track.isEmpty() && track.top() >= table.box.bottom());
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(track.right()) - 2, int(track.center().y())));
        QVERIFY(view->tableOffset(0) > 0);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(int(track.left()) + 1, int(track.center().y())));
        QCOMPARE(view->tableOffset(0), 0.0);
        const QPoint grip = thumb.center().toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, grip);
        QTest::mouseMove(view, QPoint(int(track.right()) + 40, grip.y()));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(int(track.right()) + 40, grip.y()));
        QCOMPARE(view->tableOffset(0), room);
    }

    // A table long enough to be drawn on its own takes the keyboard the same way.
    void longTableScrollsByKeys()
    {
        constexpr int kWidth = 420;
        QWidget host;
        host.resize(kWidth, 800);
        auto *narrative = new ReportNarrative(nineColumns(60), false, &host);
        narrative->setGeometry(0, 0, kWidth, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(narrative->isSettled() && narrative->tables().size() == 1);
        ReportNarrativeTable *table = narrative->tables().first();
        QTRY_VERIFY(table->isMeasured());
        QTRY_COMPARE(table->focusPolicy(), Qt::StrongFocus);
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        // The header row, under the table's gap of 8 above it.
        const QPointF lastHead = QPointF(table->width() - 4, 8 + table->rowHeightOf(0) / 2);
        const ReportNarrativeTable::Position before = table->hitTest(lastHead);
        QTest::keyClick(table, Qt::Key_End);
        const ReportNarrativeTable::Position after = table->hitTest(lastHead);
        QVERIFY2(after.column > before.column, qPrintable(QStringLiteral("%1 → %2").arg(before.column).arg(after.column)));
        QCOMPARE(after.column, 8); // the last column is in sight
        QTest::keyClick(table, Qt::Key_Home);
        QCOMPARE(table->hitTest(lastHead).column, before.column);
    }
};

QTEST_MAIN(TestNarrativeWideTables)
#include "test_narrative_wide_tables.moc"
