/*
 * Drives the campaign table through simulated mouse and keyboard input and checks what it asks its
 * page for, what it shows and what it repaints. Two fixtures build a shown table. TableFixture has
 * three rows for mouse, header and layout tests, and KeyFixture has forty rows and a log that
 * turns the table's signals into short strings in the order they arrive. Nothing in the fixtures
 * answers those signals, so a requested selection or toggle stays a request unless a test applies
 * it through a setter. Rows are addressed by their shown position, which follows sort and search,
 * while identity is checked by id or name.
 */
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/screens/campaign_table_delegate.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"

#include "tests/features/campaigns/campaign_table_fixture.h"

#include "src/design/platform_visuals.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test: it fills
// the table that the slot of the same name is then run against, once per row.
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
    void keys_data();
    void keys();
    void headsByKeys();
    void keyboardRowKeepsItsId();
    void clickMovesTheKeyboardRow();
    void keyRepaintsOnlyItsRows();
    void oneTabStop();
};

namespace {
// A table of three campaigns, built anew by each test that uses it. The third arguments 30, 20, 10
// descend, so the rows are shown in the order of the list and rows[n] is also shown row n until a
// test sorts or searches.
struct TableFixture {
    CampaignEntityTable table;
    QList<CampaignEntityRow> rows{tableRow("1", "Alpha", 30), tableRow("2", "Beta", 20, EntityStatus::draft),
                                  tableRow("3", "Gamma", 10)};
    TableFixture()
    {
        table.resize(1280, 600);
        table.setRows(CampaignEntityLevel::campaigns, rows);
        // Counts are keyed by row id, and only Alpha gets one. Beta and Gamma therefore stand for
        // rows without children.
        table.setChildCounts({{rows[0].id, 3}});
        table.show();
        // Clicks are aimed at rectangles read from the view, so the window has to be on screen
        // before a test asks for them.
        QVERIFY2(QTest::qWaitForWindowExposed(&table), "the table shows");
    }
    CampaignTableView *view() const { return table.view(); }
    // The position is in viewport coordinates, which is why clickAt sends its events to the
    // viewport and not to the view.
    QPoint cellCentre(int row, int column) const { return view()->visualRect(table.model()->index(row, column)).center(); }
    void click(int row, int column) { clickAt(view()->visualRect(table.model()->index(row, column)).center()); }
    void clickAt(QPoint pos) { QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, pos); }
};
// Forty rows named "Row 00" … "Row 39", ordered by spend as named; "Row 00" has three ad sets,
// "Row 01" is a draft (its switch takes nothing). The table has the keyboard; what it asks the
// page for is written down in order: "select:Row 04+Row 05", "open:Row 04:keys",
// "toggle:Row 04:off", "drill:Row 00", "up", "sort".
struct KeyFixture {
    CampaignEntityTable table;
    QList<CampaignEntityRow> rows;
    QStringList asked;
    KeyFixture()
    {
        // The third argument falls from 40 to 1 as i rises, so Row 00 starts on top and Row 39 at
        // the bottom. Two-digit names make alphabetical order agree with that order.
        for (int i = 0; i < 40; ++i)
            rows << tableRow(QString::number(i), QStringLiteral("Row %1").arg(i, 2, 10, QLatin1Char('0')), 40 - i,
                             i == 1 ? EntityStatus::draft : EntityStatus::active);
        table.resize(1280, 600);
        table.setRows(CampaignEntityLevel::campaigns, rows);
        table.setChildCounts({{rows[0].id, 3}});
        // Turns a set of ids into stable text, since a QSet has no fixed order. The number after
        // the first underscore of an id becomes the row's name. Above five ids only the count is
        // written, so forty ids give "40 rows"; an empty set gives an empty string and the log
        // entry is just "select:".
        const auto names = [](QSet<QString> ids) {
            QStringList sorted(ids.begin(), ids.end());
            sorted.sort();
            for (QString &id : sorted)
                id = QStringLiteral("Row %1").arg(id.section(u'_', 1).toInt(), 2, 10, QLatin1Char('0'));
            return sorted.size() > 5 ? QStringLiteral("%1 rows").arg(sorted.size()) : sorted.join(u'+');
        };
        QObject::connect(&table, &CampaignEntityTable::selectionChangeRequested, &table,
                         [this, names](const QSet<QString> &ids) { asked << QStringLiteral("select:") + names(ids); });
        // The flag tells an open by keyboard from one by mouse. It is logged as a suffix, so
        // "open:Row 04:keys" and "open:Row 07" can be told apart.
        QObject::connect(&table, &CampaignEntityTable::openRequested, &table, [this](const CampaignEntityRow &row, bool byKeys) {
            asked << QStringLiteral("open:") + row.name + (byKeys ? QStringLiteral(":keys") : QString());
        });
        QObject::connect(&table, &CampaignEntityTable::toggleRequested, &table, [this](const CampaignEntityRow &row, bool on) {
            asked << QStringLiteral("toggle:") + row.name + (on ? QStringLiteral(":on") : QStringLiteral(":off"));
        });
        QObject::connect(&table, &CampaignEntityTable::drillRequested, &table,
                         [this](const CampaignEntityRow &row) { asked << QStringLiteral("drill:") + row.name; });
        QObject::connect(&table, &CampaignEntityTable::levelUpRequested, &table, [this] { asked << QStringLiteral("up"); });
        QObject::connect(&table, &CampaignEntityTable::sortChanged, &table, [this] { asked << QStringLiteral("sort"); });
        table.show();
        // Waits for an active window, not merely an exposed one, because a widget gets keyboard
        // focus only in the active window.
        QVERIFY2(QTest::qWaitForWindowActive(&table), "the table shows");
        view()->setFocus(Qt::TabFocusReason);
        QVERIFY2(view()->hasFocus(), "the table takes the keyboard");
    }
    CampaignTableView *view() const { return table.view(); }
    void press(QKeyCombination key) { QTest::keyClick(view(), key.key(), key.keyboardModifiers()); }
    // currentRow counts shown rows, so the name is looked up through shownRow and not in rows,
    // which keeps its original order. Without a current row the result is an empty string.
    QString currentName() const { return view()->currentRow() < 0 ? QString() : table.shownRow(view()->currentRow()).name; }
    // Whether the row is wholly in view.
    bool shows(int row) const
    {
        // The position is relative to the viewport: a negative top means the row is cut off above,
        // and a bottom edge beyond the viewport height means it is cut off below.
        const int top = view()->rowViewportPosition(row);
        return top >= 0 && top + view()->rowHeight(row) <= view()->viewport()->height();
    }
};
} // namespace

// The name column takes the spare width and has a floor of 280. At 1400 the campaigns table has
// 1400 - 1212 = 188 to spare, so the name gets 280 + 188 = 468. At 900 the floor holds and the
// total stays 1212, wider than the space offered. Ads at 1116 have nothing to spare and fit
// exactly.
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
    // The sum catches a wrong width in the other columns, which the name check alone would miss.
    QCOMPARE(std::accumulate(widths.cbegin(), widths.cend(), 0), total);
    QCOMPARE(campaignTableMinimumWidth(CampaignEntityLevel::campaigns), 1212);
}

// Clicks one part of a row after another and counts the signals. The counts run on through the
// test, so a click that raised a second signal by mistake shows up in a later comparison.
void TestCampaignTableView::clicksReachThePage()
{
    TableFixture f;
    QSignalSpy selection(&f.table, &CampaignEntityTable::selectionChangeRequested);
    QSignalSpy open(&f.table, &CampaignEntityTable::openRequested);
    QSignalSpy drill(&f.table, &CampaignEntityTable::drillRequested);
    QSignalSpy toggle(&f.table, &CampaignEntityTable::toggleRequested);

    f.click(1, CampaignTableModel::CheckColumn);
    QCOMPARE(selection.count(), 1);
    // The request carries the whole new selection, not just the row that changed. Nothing was
    // selected before, so it holds Beta's id alone.
    QCOMPARE(selection.at(0).at(0).value<QSet<QString>>(), QSet<QString>{f.rows[1].id});

    f.click(0, CampaignTableModel::ToggleColumn); // Alpha is active: pause it
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(toggle.at(0).at(0).value<CampaignEntityRow>().id, f.rows[0].id);
    // The second argument is the state asked for, not the present one: an active row asks for
    // false.
    QCOMPARE(toggle.at(0).at(1).toBool(), false);

    // The name of a row with children drills; the rest of the row opens it.
    const QModelIndex alpha = f.table.model()->index(0, CampaignTableModel::NameColumn);
    // The name and the child link share one cell, so the cell's centre would not tell them apart.
    // The delegate's own layout gives the rectangle of each, in the same viewport coordinates as
    // the visualRect passed in.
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
    // The drill count is still 2, so this click on Gamma's name was taken as an open and not as
    // both.
    QCOMPARE(drill.count(), 2);
    QCOMPARE(open.count(), 2);
    QCOMPARE(open.at(1).at(0).value<CampaignEntityRow>().id, f.rows[2].id);
    // The table never changes the page's state itself.
    QVERIFY(f.table.model()->selectedIds().isEmpty());
}

// Covers three reasons for a switch to take no click: a draft row, a stale row and a row whose
// toggle is still pending.
void TestCampaignTableView::disabledSwitchAsksNothing()
{
    TableFixture f;
    QSignalSpy toggle(&f.table, &CampaignEntityTable::toggleRequested);
    QSignalSpy open(&f.table, &CampaignEntityTable::openRequested);
    f.click(1, CampaignTableModel::ToggleColumn); // Beta is a draft
    f.table.setStaleIds({f.rows[0].id});
    f.click(0, CampaignTableModel::ToggleColumn);
    // Clearing the stale ids first leaves the pending toggle as the one thing holding Alpha's
    // switch back in the last click.
    f.table.setStaleIds({});
    f.table.setPendingToggles({{f.rows[0].id, false}});
    f.click(0, CampaignTableModel::ToggleColumn);
    QCOMPARE(toggle.count(), 0);
    QCOMPARE(open.count(), 0); // the switch's slot never opens the row
}

// The first click on the name's head sorts A to Z, the second turns the order round. The head of
// the check column asks for a selection instead of a sort.
void TestCampaignTableView::headerSortsAndSelectsAll()
{
    TableFixture f;
    QSignalSpy selection(&f.table, &CampaignEntityTable::selectionChangeRequested);
    QSignalSpy sorted(&f.table, &CampaignEntityTable::sortChanged);
    QHeaderView *header = f.view()->horizontalHeader();
    const auto clickHead = [header](int section) {
        // The section's viewport position takes scrolling into account, and the event goes to the
        // header's viewport because a header view receives its mouse input there.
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
    // Still 2 from the two clicks on the name's head, so the third click sorted nothing.
    QCOMPARE(sorted.count(), 2);

    // Starts from a partial selection: with one of three rows ticked, the head asks for all three
    // and does not clear the one.
    f.table.setSelectedIds({f.rows[0].id});
    clickHead(CampaignTableModel::CheckColumn);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.at(0).at(0).value<QSet<QString>>().size(), 3);
}

// Reads the link's text from the delegate's layout, without painting. It covers the singular, the
// plural and a row with no count.
void TestCampaignTableView::childLinkText()
{
    TableFixture f;
    auto *delegate = static_cast<CampaignTableDelegate *>(f.view()->itemDelegate());
    const auto linkOf = [&](int row) {
        const QModelIndex index = f.table.model()->index(row, CampaignTableModel::NameColumn);
        return delegate->nameLayout(f.view()->visualRect(index), index).childText;
    };
    // Replaces the fixture's counts. Gamma has no entry, so its link text is empty.
    f.table.setChildCounts({{f.rows[0].id, 1}, {f.rows[1].id, 3}});
    QCOMPARE(linkOf(0), QStringLiteral("1 ad set"));
    QCOMPARE(linkOf(1), QStringLiteral("3 ad sets"));
    QCOMPARE(linkOf(2), QString());
}

// The footer is hidden while loading and when a search leaves no rows, and it returns once rows
// are shown again.
void TestCampaignTableView::footerOnlyWithRows()
{
    TableFixture f;
    QVERIFY(f.view()->footer()->isVisible());
    f.table.setLoading(true);
    QVERIFY(!f.view()->footer()->isVisible());
    f.table.setLoading(false);
    f.table.setSearchText(QStringLiteral("no such name"));
    QVERIFY(!f.view()->footer()->isVisible());
    f.table.setEmptyMessage(QStringLiteral("No campaigns match “no such name”."));
    // Grabbing the widget renders it, which runs the painting code for the empty state. The check
    // is that an image comes back, not what is in it.
    QVERIFY(!f.table.grab().isNull()); // the empty state paints
    f.table.setSearchText(QString());
    QVERIFY(f.view()->footer()->isVisible());
}

void TestCampaignTableView::narrowWindowScrollsSideways()
{
    TableFixture f;
    // The fixture's 1280 covers the 1212 that the campaign columns need, so there is nothing to
    // scroll.
    QCOMPARE(f.view()->horizontalScrollBar()->maximum(), 0);
    f.table.resize(900, 500);
    // The scroll range is polled because it may follow the resize only after events are processed.
    // At 900 the columns keep their 1212, which leaves a range well above the 100 set next.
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
    // Changes the stored platform id alone, so the row differs from Alpha in its mark and not in
    // how it is built.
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
        // Grabs just the logo's rectangle as painted, row background included. One fixed pixel
        // format lets the two images be read the same way.
        return table.view()->viewport()->grab(logo).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage meta = logoAt(0);
    const QImage unknown = logoAt(1);
    // The second row draws a mark of its own: not the bare row background.
    int marked = 0;
    // The corner pixel stands for the background, and a pixel that differs from it adds one. This
    // relies on the mark leaving that corner free.
    for (int y = 0; y < unknown.height(); ++y)
        for (int x = 0; x < unknown.width(); ++x)
            marked += unknown.pixel(x, y) != unknown.pixel(0, 0);
    // A margin above zero, so that a few stray pixels do not pass for a mark.
    QVERIFY(marked > 10);
    // Meta's blue is in the first row's logo and nowhere in the second's.
    const auto blue = [](const QImage &image) {
        int n = 0;
        const QColor brand = PlatformVisuals::brandColor(AdPlatform::meta);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when red, green and blue each lie less than 24 from the brand
                // colour, which allows for slight blending at the edges.
                n += qAbs(c.red() - brand.red()) < 24 && qAbs(c.green() - brand.green()) < 24 && qAbs(c.blue() - brand.blue()) < 24;
            }
        return n;
    };
    // Proves that the count finds the colour where it belongs. Without it, the zero for the second
    // row could come from a search that finds nothing anywhere.
    QVERIFY(blue(meta) > 10);
    QCOMPARE(blue(unknown), 0);
}

// Gives the keys to press, the row the keyboard ends on and the complete log expected. An empty
// list means that the keys must ask for nothing.
void TestCampaignTableView::keys_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("row"); // where the keyboard ends
    QTest::addColumn<QStringList>("asked");
    const QKeyCombination down(Qt::Key_Down);
    const QKeyCombination shiftDown(Qt::ShiftModifier, Qt::Key_Down);
    const QKeyCombination shiftUp(Qt::ShiftModifier, Qt::Key_Up);
    // Four steps down from the first row land on index 4, which is "Row 04". Cases that add keys
    // to this list start from there.
    const QList<QKeyCombination> fifth{down, down, down, down};

    QTest::newRow("starts on the first row") << QList<QKeyCombination>{} << "Row 00" << QStringList{};
    QTest::newRow("Down moves to the fifth row") << fifth << "Row 04" << QStringList{};
    QTest::newRow("Space ticks its box") << fifth + QList{QKeyCombination(Qt::Key_Space)} << "Row 04" << QStringList{"select:Row 04"};
    QTest::newRow("Return opens it, the keyboard along")
        << fifth + QList{QKeyCombination(Qt::Key_Return)} << "Row 04" << QStringList{"open:Row 04:keys"};
    QTest::newRow("P pauses an active row") << fifth + QList{QKeyCombination(Qt::Key_P)} << "Row 04" << QStringList{"toggle:Row 04:off"};
    QTest::newRow("P on a draft asks nothing") << QList{down, QKeyCombination(Qt::Key_P)} << "Row 01" << QStringList{};
    QTest::newRow("Right shows the ad sets") << QList{QKeyCombination(Qt::Key_Right)} << "Row 00" << QStringList{"drill:Row 00"};
    QTest::newRow("Right without children asks nothing") << QList{down, QKeyCombination(Qt::Key_Right)} << "Row 01" << QStringList{};
    QTest::newRow("Left goes up a level") << QList{QKeyCombination(Qt::Key_Left)} << "Row 00" << QStringList{"up"};
    QTest::newRow("Backspace too") << QList{QKeyCombination(Qt::Key_Backspace)} << "Row 00" << QStringList{"up"};
    QTest::newRow("End, the last row") << QList{QKeyCombination(Qt::Key_End)} << "Row 39" << QStringList{};
    // Page Down comes first because Home pressed on the first row would show no movement.
    QTest::newRow("Home after Page Down") << QList{QKeyCombination(Qt::Key_PageDown), QKeyCombination(Qt::Key_Home)} << "Row 00"
                                          << QStringList{};
    QTest::newRow("Ctrl+A selects every shown row") << QList{QKeyCombination(Qt::ControlModifier, Qt::Key_A)} << "Row 00"
                                                    << QStringList{"select:40 rows"};
    // Each key goes on from what the one before asked, though the page has not answered yet.
    QTest::newRow("Space, then Shift+Down twice: three rows")
        << fifth + QList{QKeyCombination(Qt::Key_Space), shiftDown, shiftDown} << "Row 06"
        << QStringList{"select:Row 04", "select:Row 04+Row 05", "select:Row 04+Row 05+Row 06"};
    // The run is anchored on Row 04, where Shift was first used. Two steps down make 04 to 06, and
    // one step up shrinks the run to 04 and 05, dropping the row just left.
    QTest::newRow("Shift+Up takes back the run's last row")
        << fifth + QList{shiftDown, shiftDown, shiftUp} << "Row 05"
        << QStringList{"select:Row 04+Row 05", "select:Row 04+Row 05+Row 06", "select:Row 04+Row 05"};
    // The second press works from the selection already asked for, so it unticks the row and asks
    // for an empty set. Working from the page's unchanged state would ask for Row 00 twice.
    QTest::newRow("Space twice before the page answers") << QList{QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Space)}
                                                         << "Row 00" << QStringList{"select:Row 00", "select:"};
    // Shift+Down ticks 00 and 01, and two plain Downs move to Row 03 without ticking. The next
    // Shift+Down starts a new run of 03 and 04 and adds it to the first, so Row 02 stays out.
    QTest::newRow("a new run keeps what was ticked")
        << QList{shiftDown, down, down, shiftDown} << "Row 04" << QStringList{"select:Row 00+Row 01", "select:Row 00+Row 01+Row 03+Row 04"};
}

void TestCampaignTableView::keys()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, row);
    QFETCH(QStringList, asked);
    KeyFixture f;
    for (const QKeyCombination key : keys)
        f.press(key);
    QCOMPARE(f.currentName(), row);
    // The ring is on the current row as long as the keyboard is among the rows. While it is on the
    // heads, ringRow is -1.
    QCOMPARE(f.view()->ringRow(), f.view()->currentRow());
    QVERIFY(f.shows(f.view()->currentRow())); // the view follows the row
    // Compares the whole log, so an extra request or a different order fails as well as a missing
    // one.
    QCOMPARE(f.asked, asked);
}

// Up from the first row moves onto the heads: the sorted one first, Left and Right over those
// that act, Return sorts, Space on the check box's head selects all, Down goes back to the row.
void TestCampaignTableView::headsByKeys()
{
    KeyFixture f;
    CampaignTableHeader *header = f.view()->header();
    f.press(QKeyCombination(Qt::Key_Up));
    QCOMPARE(f.view()->ringRow(), -1);
    // The fixture starts out sorted by spend, so that is the head reached first. The section is
    // read from the header, and the model then confirms which metric it shows.
    const int spend = header->sortedSection();
    QCOMPARE(f.view()->keyboardSection(), spend);
    QCOMPARE(f.table.model()->metricColumn(spend), std::optional(CampaignColumn::spend));
    f.press(QKeyCombination(Qt::Key_Home));
    QCOMPARE(f.view()->keyboardSection(), int(CampaignTableModel::CheckColumn));
    f.press(QKeyCombination(Qt::Key_Right)); // past the switch's head, which does nothing
    QCOMPARE(f.view()->keyboardSection(), int(CampaignTableModel::NameColumn));
    f.press(QKeyCombination(Qt::Key_Return));
    QCOMPARE(f.asked, QStringList{"sort"});
    QVERIFY(std::holds_alternative<SortByName>(f.table.sortState().sort));
    QCOMPARE(header->sortedSection(), int(CampaignTableModel::NameColumn));
    // Left from the name skips the switch's head, just as Right did, and lands on the check box.
    f.press(QKeyCombination(Qt::Key_Left));
    f.press(QKeyCombination(Qt::Key_Space));
    // Looks at the last entry, since the log still begins with the earlier "sort".
    QCOMPARE(f.asked.last(), QStringLiteral("select:40 rows"));

    // Narrow: the last head comes into view as the keyboard reaches it.
    f.table.resize(900, 500);
    // The narrower layout has to be in place before End is pressed, or there would be no hidden
    // head to scroll to.
    QTRY_VERIFY(f.view()->horizontalScrollBar()->maximum() > 0);
    f.press(QKeyCombination(Qt::Key_End));
    const int last = f.table.model()->columnCount() - 1;
    QCOMPARE(f.view()->keyboardSection(), last);
    QVERIFY(f.view()->columnViewportPosition(last) + f.view()->columnWidth(last) <= f.view()->viewport()->width());

    f.press(QKeyCombination(Qt::Key_Down));
    QCOMPARE(f.view()->keyboardSection(), -1);
    // The table is now sorted by name, but the zero-padded names keep the same order, so Row 00 is
    // still the first row.
    QCOMPARE(f.currentName(), QStringLiteral("Row 00"));
    // End had scrolled to the far right. Going back to a row must undo that, or the keyboard would
    // be on a row whose name is out of sight.
    QVERIFY(f.view()->columnViewportPosition(CampaignTableModel::NameColumn) >= 0); // the names back in view
    // ...with the row's tick box and switch before them.
    QVERIFY(f.view()->columnViewportPosition(CampaignTableModel::CheckColumn) >= 0);
    QVERIFY(f.view()->columnViewportPosition(CampaignTableModel::ToggleColumn) >= 0);
    QCOMPARE(f.view()->ringRow(), f.view()->currentRow());
}

// The keyboard's row is the same entity after a sort, a search and a fresh delivery of the rows;
// a search that hides it leaves the keyboard on the row that took its place.
void TestCampaignTableView::keyboardRowKeepsItsId()
{
    KeyFixture f;
    for (int i = 0; i < 4; ++i)
        f.press(QKeyCombination(Qt::Key_Down));
    QCOMPARE(f.currentName(), QStringLiteral("Row 04"));
    // The table is already sorted by spend, so asking for it again reverses the order. Row 04
    // moves from index 4 to 39 - 4 = 35, and the current row has to move with it.
    f.table.sortBy(SortByColumn{CampaignColumn::spend}); // lowest spend first
    QCOMPARE(f.view()->currentRow(), 35);
    QCOMPARE(f.currentName(), QStringLiteral("Row 04"));
    // The search ignores case and matches Row 00 to Row 09, so the current row stays in view at
    // another index.
    f.table.setSearchText(QStringLiteral("row 0"));
    QCOMPARE(f.currentName(), QStringLiteral("Row 04"));
    // Changing this copy leaves the fixture's list alone. The id is the same and only the name
    // differs, so finding the new name shows that the row was followed by id. The name still
    // matches the active search.
    QList<CampaignEntityRow> renamed = f.rows;
    renamed[4].name = QStringLiteral("Row 04 renamed");
    f.table.setRows(CampaignEntityLevel::campaigns, renamed);
    QCOMPARE(f.currentName(), QStringLiteral("Row 04 renamed"));
    // Matches Row 30 to Row 39 and hides the current row. The test asks for some valid row with
    // the ring on it, not for a particular one.
    f.table.setSearchText(QStringLiteral("row 3"));
    QVERIFY(f.view()->currentRow() >= 0);
    QCOMPARE(f.view()->ringRow(), f.view()->currentRow());
    // The page puts the keyboard on a row by its id (one level up, the row it came from).
    f.table.setSearchText(QString());
    // The lookup goes by id, so the reversed sort order does not matter here.
    f.view()->setCurrentRowId(f.rows[12].id);
    QCOMPARE(f.currentName(), QStringLiteral("Row 12"));
    // An id that is not among the rows falls back to the first row and does not leave the keyboard
    // without one.
    f.view()->setCurrentRowId(QStringLiteral("gone"));
    QCOMPARE(f.view()->currentRow(), 0);
}

void TestCampaignTableView::clickMovesTheKeyboardRow()
{
    KeyFixture f;
    const QPoint at = f.view()->visualRect(f.table.model()->index(7, CampaignTableModel::DeliveryColumn)).center();
    QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, at);
    // No ":keys" at the end: the open came from the mouse.
    QCOMPARE(f.asked, QStringList{"open:Row 07"});
    QCOMPARE(f.currentName(), QStringLiteral("Row 07"));
    f.press(QKeyCombination(Qt::Key_Down));
    QCOMPARE(f.currentName(), QStringLiteral("Row 08"));
}

// A key that moves the row repaints the row left and the row reached, not the table.
void TestCampaignTableView::keyRepaintsOnlyItsRows()
{
    KeyFixture f;
    QRegion painted;
    // Adds up the regions of the viewport's paint events. Being declared after the fixture, the
    // recorder is destroyed before it, and Qt drops an event filter that no longer exists.
    struct Recorder : QObject {
        QRegion *painted;
        explicit Recorder(QRegion *into) : painted(into) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *painted += static_cast<QPaintEvent *>(event)->region();
            // Returning false lets the event through, so the viewport still paints.
            return false;
        }
    } recorder(&painted);
    f.view()->viewport()->installEventFilter(&recorder);
    // Pending paints are let through first and then discarded. Otherwise they would be counted as
    // caused by the key.
    QCoreApplication::processEvents(); // what the table owed when it took the keyboard
    painted = QRegion();
    f.press(QKeyCombination(Qt::Key_Down));
    // A repaint is normally queued and not done at once, so the test waits for the first one to
    // arrive.
    QTRY_VERIFY(!painted.isEmpty());
    // The step goes from row 0 to row 1, so the painted area is two row heights from the top
    // across the full viewport width. A repaint of a third row would make the rectangle taller.
    QCOMPARE(painted.boundingRect(), QRect(0, 0, f.view()->viewport()->width(), 2 * f.view()->rowHeight(0)));
}

// The table is one stop between the controls before and after it, in both directions.
void TestCampaignTableView::oneTabStop()
{
    QWidget window;
    // The order of creation matters: Qt's default tab order follows it, which puts the table
    // between the two fields. The window owns all three and deletes them.
    auto *before = new QLineEdit(&window);
    auto *table = new CampaignEntityTable(&window);
    auto *after = new QLineEdit(&window);
    table->setGeometry(0, 30, 1280, 400);
    after->move(0, 440);
    table->setRows(CampaignEntityLevel::campaigns, {tableRow("1", "Alpha"), tableRow("2", "Beta")});
    window.resize(1280, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(table->view()->hasFocus());
    // Moves off the first row, so that coming back by Backtab can show that the row was remembered
    // and not reset.
    QTest::keyClick(table->view(), Qt::Key_Down);
    QTest::keyClick(table->view(), Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab);
    QVERIFY(table->view()->hasFocus());
    QCOMPARE(table->view()->ringRow(), 1); // back on its row
    // One Backtab from a row leaves the table at once, without stopping at the heads.
    QTest::keyClick(table->view(), Qt::Key_Backtab);
    QVERIFY(before->hasFocus());
}

// Supplies main with an application object and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestCampaignTableView)
#include "test_campaign_table_view.moc"
