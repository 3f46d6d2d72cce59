/*
 * Checks the shell's horizontal layout arithmetic as plain numbers, without a window: data rows
 * give rail widths and the expected edges, and a matching test function runs once for each row.
 */
#include "src/app/shell/chrome_geometry.h"

#include <QTest>

using namespace shell_geometry;

class TestChromeGeometry : public QObject {
    Q_OBJECT
private slots:
    void geometry_data()
    {
        QTest::addColumn<qreal>("rail");
        QTest::addColumn<qreal>("sectionRail");
        QTest::addColumn<qreal>("subRail");
        QTest::addColumn<qreal>("workAreaLeft");
        QTest::addColumn<qreal>("contentLeft");
        QTest::addColumn<bool>("railShown");
        QTest::addColumn<qreal>("leadingInset");
        // Values need the decimal point: Qt Test rejects an int in a qreal column. The inset here
        // is 248 + 10 = 258.
        QTest::newRow("rail shown") << 248.0 << 0.0 << 0.0 << 248.0 << 248.0 << true << 258.0;
        QTest::newRow("rail hidden") << 0.0 << 48.0 << 0.0 << 48.0 << 48.0 << false << 44.0;
        // The sub-rail moves only the content edge: 248 + 232 = 480.
        QTest::newRow("with a sub-rail") << 248.0 << 0.0 << 232.0 << 248.0 << 480.0 << true << 258.0;
        QTest::newRow("closing rail below the reserve") << 5.0 << 48.0 << 0.0 << 53.0 << 53.0 << false << 44.0;
        // 6 + 10 would give 16, yet the inset stays at 44.
        QTest::newRow("narrow rail at the reserve") << 6.0 << 0.0 << 0.0 << 6.0 << 6.0 << true << 44.0;
    }
    void geometry()
    {
        QFETCH(qreal, rail);
        QFETCH(qreal, sectionRail);
        QFETCH(qreal, subRail);
        QFETCH(qreal, workAreaLeft);
        QFETCH(qreal, contentLeft);
        QFETCH(bool, railShown);
        QFETCH(qreal, leadingInset);
        const ChromeGeometry g = chromeGeometryFor(rail, sectionRail, subRail);
        QCOMPARE(g, (ChromeGeometry{rail, workAreaLeft, contentLeft, railShown, leadingInset}));
    }

    void handle()
    {
        // The handle starts 3 pixels before the edge: 48 - 3 = 45 with the rail hidden.
        QCOMPARE(railHandleLeft(railEdge(false, 248)), 45.0);
        QCOMPARE(railHandleLeft(railEdge(true, 248)), 245.0);
        // 1 - 3 would be negative, so the result stops at 0.
        QCOMPARE(railHandleLeft(1), 0.0);
    }

    void subRail_data()
    {
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("wide") << 640.0 << 232.0;
        // 167.04 is 72% of the preferred 232.
        QTest::newRow("narrow") << 600.0 << 167.04;
    }
    void subRail()
    {
        QFETCH(qreal, available);
        QFETCH(qreal, expected);
        QCOMPARE(subRailWidthFor(available, 232), expected);
    }
};

QTEST_GUILESS_MAIN(TestChromeGeometry)
#include "test_chrome_geometry.moc"
