#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/screens/campaign_table_delegate.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"

#include "tests/features/campaigns/campaign_table_fixture.h"

#include "src/design/platform_visuals.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestCampaignTableView : public QObject {
    Q_OBJECT
private slots:
    void columnWidths_data();
    void columnWidths();
    void clicksReachThePage();
    void disabledSwitchAsksNothing();
    void headerSortsAndSelectsAll();
    void childLinkText();
    void footerOnlyWithRows();
    void narrowWindowScrollsSideways();
    void anUnknownPlatformsRowShowsItsOwnMark();
};

namespace {
struct Fixture {
    CampaignEntityTable table;
    QList<CampaignEntityRow> rows{tableRow("1", "Alpha", 30), tableRow("2", "Beta", 20, EntityStatus::draft),
                                  tableRow("3", "Gamma", 10)};
    Fixture()
    {
        table.resize(1280, 600);
        table.setRows(CampaignEntityLevel::campaigns, rows);
        table.setChildCounts({{rows[0].id, 3}});
        table.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&table), "the table shows");
    }
    CampaignTableView *view() const { return table.view(); }
    QPoint cellCentre(int row, int column) const { return view()->visualRect(table.model()->index(row, column)).center(); }
    void click(int row, int column) { clickAt(view()->visualRect(table.model()->index(row, column)).center()); }
    void clickAt(QPoint pos) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, pos); }
};
} // namespace

void TestCampaignTableView::columnWidths_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("total");
    // Campaigns: 8 columns of 704 + 508 = 1212 needed; ads: 7 columns of 608 + 508 = 1116.
    QTest::newRow("campaigns, wide") << int(CampaignEntityLevel::campaigns) << 1400 << 468 << 1400;
    QTest::newRow("campaigns, narrow") << int(CampaignEntityLevel::campaigns) << 900 << 280 << 1212;
    QTest::newRow("ads, at the minimum") << int(CampaignEntityLevel::ads) << 1116 << 280 << 1116;
}

void TestCampaignTableView::columnWidths()
{
    QFETCH(int, level);
    QFETCH(int, available);
    QFETCH(int, name);
    QFETCH(int, total);
    const QList<int> widths = campaignTableColumnWidths(CampaignEntityLevel(level), available);
    QCOMPARE(widths.at(CampaignTableModel::NameColumn), name);
    QCOMPARE(std::accumulate(widths.cbegin(), widths.cend(), 0), total);
    QCOMPARE(campaignTableMinimumWidth(CampaignEntityLevel::campaigns), 1212);
}

void TestCampaignTableView::clicksReachThePage()
{
    Fixture f;
    QSignalSpy selection(&f.table, &CampaignEntityTable::selectionChangeRequested);
    QSignalSpy open(&f.table, &CampaignEntityTable::openRequested);
    QSignalSpy drill(&f.table, &CampaignEntityTable::drillRequested);
    QSignalSpy toggle(&f.table, &CampaignEntityTable::toggleRequested);

    f.click(1, CampaignTableModel::CheckColumn);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.at(0).at(0).value<QSet<QString>>(), QSet<QString>{f.rows[1].id});

    f.click(0, CampaignTableModel::ToggleColumn); // Alpha is active: pause it
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(toggle.at(0).at(0).value<CampaignEntityRow>().id, f.rows[0].id);
    QCOMPARE(toggle.at(0).at(1).toBool(), false);

    // The name of a row with children drills; the rest of the row opens it.
    const QModelIndex alpha = f.table.model()->index(0, CampaignTableModel::NameColumn);
    const auto layout = static_cast<CampaignTableDelegate *>(f.view()->itemDelegate())
                            ->nameLayout(f.view()->visualRect(alpha), alpha);
    f.clickAt(layout.name.center());
    QCOMPARE(drill.count(), 1);
    f.clickAt(layout.childLink.center());
    QCOMPARE(drill.count(), 2);
    f.click(0, CampaignTableModel::DeliveryColumn);
    QCOMPARE(open.count(), 1);
    // Without children the name only opens.
    f.click(2, CampaignTableModel::NameColumn);
    QCOMPARE(drill.count(), 2);
    QCOMPARE(open.count(), 2);
    QCOMPARE(open.at(1).at(0).value<CampaignEntityRow>().id, f.rows[2].id);
    // The table never changes the page's state itself.
    QVERIFY(f.table.model()->selectedIds().isEmpty());
}

void TestCampaignTableView::disabledSwitchAsksNothing()
{
    Fixture f;
    QSignalSpy toggle(&f.table, &CampaignEntityTable::toggleRequested);
    QSignalSpy open(&f.table, &CampaignEntityTable::openRequested);
    f.click(1, CampaignTableModel::ToggleColumn); // Beta is a draft
    f.table.setStaleIds({f.rows[0].id});
    f.click(0, CampaignTableModel::ToggleColumn);
    f.table.setStaleIds({});
    f.table.setPendingToggles({{f.rows[0].id, false}});
    f.click(0, CampaignTableModel::ToggleColumn);
    QCOMPARE(toggle.count(), 0);
    QCOMPARE(open.count(), 0); // the switch's slot never opens the row
}

void TestCampaignTableView::headerSortsAndSelectsAll()
{
    Fixture f;
    QSignalSpy selection(&f.table, &CampaignEntityTable::selectionChangeRequested);
    QSignalSpy sorted(&f.table, &CampaignEntityTable::sortChanged);
    QHeaderView *header = f.view()->horizontalHeader();
    const auto clickHead = [header](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickHead(CampaignTableModel::NameColumn);
    QCOMPARE(sorted.count(), 1);
    QCOMPARE(f.table.shownRow(0).name, QStringLiteral("Alpha"));
    clickHead(CampaignTableModel::NameColumn);
    QCOMPARE(f.table.shownRow(0).name, QStringLiteral("Gamma"));
    QCOMPARE(f.table.sortState().direction, 1);
    clickHead(CampaignTableModel::ToggleColumn); // the switch slot has no sort
    QCOMPARE(sorted.count(), 2);

    f.table.setSelectedIds({f.rows[0].id});
    clickHead(CampaignTableModel::CheckColumn);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.at(0).at(0).value<QSet<QString>>().size(), 3);
}

void TestCampaignTableView::childLinkText()
{
    Fixture f;
    auto *delegate = static_cast<CampaignTableDelegate *>(f.view()->itemDelegate());
    const auto linkOf = [&](int row) {
        const QModelIndex index = f.table.model()->index(row, CampaignTableModel::NameColumn);
        return delegate->nameLayout(f.view()->visualRect(index), index).childText;
    };
    f.table.setChildCounts({{f.rows[0].id, 1}, {f.rows[1].id, 3}});
    QCOMPARE(linkOf(0), QStringLiteral("1 ad set"));
    QCOMPARE(linkOf(1), QStringLiteral("3 ad sets"));
    QCOMPARE(linkOf(2), QString());
}

void TestCampaignTableView::footerOnlyWithRows()
{
    Fixture f;
    QVERIFY(f.view()->footer()->isVisible());
    f.table.setLoading(true);
    QVERIFY(!f.view()->footer()->isVisible());
    f.table.setLoading(false);
    f.table.setSearchText(QStringLiteral("no such name"));
    QVERIFY(!f.view()->footer()->isVisible());
    f.table.setEmptyMessage(QStringLiteral("No campaigns match “no such name”."));
    QVERIFY(!f.table.grab().isNull()); // the empty state paints
    f.table.setSearchText(QString());
    QVERIFY(f.view()->footer()->isVisible());
}

void TestCampaignTableView::narrowWindowScrollsSideways()
{
    Fixture f;
    QCOMPARE(f.view()->horizontalScrollBar()->maximum(), 0);
    f.table.resize(900, 500);
    QTRY_VERIFY(f.view()->horizontalScrollBar()->maximum() > 0);
    // Header and footer scroll with the rows.
    f.view()->horizontalScrollBar()->setValue(100);
    QCOMPARE(f.view()->horizontalHeader()->offset(), 100);
    QVERIFY(!f.table.grab().isNull());
}

// A row stored with a platform Brisko does not know shows the neutral mark, not Meta's logo.
void TestCampaignTableView::anUnknownPlatformsRowShowsItsOwnMark()
{
    CampaignEntityRow lenses = tableRow("9", "Lenses");
    lenses.campaign.edit().platformId = QStringLiteral("snapchat");
    CampaignEntityTable table;
    table.resize(1280, 400);
    table.setRows(CampaignEntityLevel::campaigns, {tableRow("1", "Alpha"), lenses});
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const auto *delegate = static_cast<CampaignTableDelegate *>(table.view()->itemDelegate());
    const auto logoAt = [&](int row) {
        const QModelIndex index = table.model()->index(row, CampaignTableModel::NameColumn);
        const QRect logo = delegate->nameLayout(table.view()->visualRect(index), index).logo;
        return table.view()->viewport()->grab(logo).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage meta = logoAt(0);
    const QImage unknown = logoAt(1);
    // The second row draws a mark of its own: not the bare row background.
    int marked = 0;
    for (int y = 0; y < unknown.height(); ++y)
        for (int x = 0; x < unknown.width(); ++x)
            marked += unknown.pixel(x, y) != unknown.pixel(0, 0);
    QVERIFY(marked > 10);
    // Meta's blue is in the first row's logo and nowhere in the second's.
    const auto blue = [](const QImage &image) {
        int n = 0;
        const QColor brand = PlatformVisuals::brandColor(AdPlatform::meta);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += qAbs(c.red() - brand.red()) < 24 && qAbs(c.green() - brand.green()) < 24 && qAbs(c.blue() - brand.blue()) < 24;
            }
        return n;
    };
    QVERIFY(blue(meta) > 10);
    QCOMPARE(blue(unknown), 0);
}

QTEST_MAIN(TestCampaignTableView)
#include "test_campaign_table_view.moc"
