// The campaign table fed 50 000 rows, beside a plain baseline (the same rows as text items in a
// QStandardItemModel, sorted by a numeric role and searched through a QSortFilterProxyModel, in
// a stock QTableView): a sort and a search keystroke to the repainted frame, the rows' arrival to
// the painted table, and the resident memory of the rows with model and view. Then the table's
// keyboard: Down on the keyboard's row to the frame that shows the ring moved, beside a click on
// the row it reached, in the same run (both paint what they marked dirty, nothing more).
//
//   QT_QPA_PLATFORM=offscreen build-rel/bin/bench_campaign_table [rows] [repeats] [table]
//
// "table" leaves the baseline out (for a profile of the table alone).
#include "bench/bench_support.h"
#include "src/features/campaigns/models/campaign_row_block.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"
#include "src/features/campaigns/screens/campaign_manager_state.h"
#include "src/features/campaigns/services/campaign_tree.h"
#include "src/widgets/ds/campaign_format.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

// Resident memory once the freed pages are given back, so a figure counts what is live: the
// buffers a list leaves behind as it grows (or a model's earlier rows) would otherwise count as
// part of whatever is measured next.
double residentMb()
{
    malloc_trim(0);
    return bench::residentMb();
}

// The bytes the allocator has handed out and not had back.
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double ms(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// A large account: 5 campaigns per 50 ads, 4 ad sets per campaign, over the five platforms, as
// the row streams hand them over (row lists; the rows built for them are let go once listed).
struct Rows {
    CampaignRowList adSets;
    CampaignRowList ads;
};

Rows makeRows(int adCount)
{
    static const char *words[] = {"spring", "launch", "retargeting", "video", "carousel", "brand", "search", "lookalike"};
    // Built a campaign at a time, as the streams build them, into one block per level.
    auto adSetBlock = std::make_shared<CampaignRowBlock>();
    auto adBlock = std::make_shared<CampaignRowBlock>();
    const int campaigns = std::max(1, adCount / 10);
    adBlock->reserve(adCount, qsizetype(adCount) * 40);
    adSetBlock->reserve(campaigns * 4, qsizetype(campaigns) * 4 * 30);
    int ads = 0;
    for (int c = 0; c < campaigns; ++c) {
        Campaign campaign;
        campaign.platform = AdPlatform(c % 5);
        campaign.platformId = toWire(campaign.platform);
        campaign.externalId = QStringLiteral("c%1").arg(c);
        campaign.id = campaign.platformId + u'_' + *campaign.externalId;
        campaign.name = QStringLiteral("Campaign %1 %2").arg(c).arg(QLatin1String(words[c % 8]));
        campaign.status = EntityStatus::active;
        campaign.accountId = QStringLiteral("act_%1").arg(1000 + c % 7);
        campaign.budgetAmount = 50;
        const SharedRecord<Campaign> shared(campaign); // as the row streams build it: once
        QList<SharedRecord<AdGroup>> sets;
        for (int s = 0; s < 4; ++s) {
            AdGroup g;
            g.id = campaign.platformId + QStringLiteral("_s%1_%2").arg(c).arg(s);
            g.externalId = QStringLiteral("s%1_%2").arg(c).arg(s);
            g.name = QStringLiteral("Ad set %1.%2").arg(c).arg(s);
            g.status = EntityStatus::active;
            sets << SharedRecord<AdGroup>(g);
            adSetBlock->append(campaign_tree::adSetRow(shared, sets.last()));
        }
        for (int a = 0; a < 10 && ads < adCount; ++a, ++ads) {
            Ad ad;
            ad.id = campaign.platformId + QStringLiteral("_a%1_%2").arg(c).arg(a);
            ad.externalId = QStringLiteral("a%1_%2").arg(c).arg(a);
            ad.name = QStringLiteral("Ad %1.%2 %3 creative").arg(c).arg(a).arg(QLatin1String(words[(c + a) % 8]));
            ad.status = a % 4 == 3 ? EntityStatus::paused : EntityStatus::active;
            ad.format = AdFormat(a % 5);
            CampaignEntityRow row = campaign_tree::adRow(shared, sets[a % 4], ad);
            row.metrics.entityId = row.apiId;
            row.metrics.platform = campaign.platformId;
            row.metrics.spend = (c * 37 + a * 11) % 997;
            row.metrics.impressions = (c * 131 + a * 17) % 99991;
            row.metrics.clicks = (c * 7 + a) % 1201;
            row.metrics.conversions = (c + a) % 13;
            adBlock->append(row);
        }
    }
    adSetBlock->squeeze();
    adBlock->squeeze();
    return Rows{CampaignRowList(std::move(adSetBlock)), CampaignRowList(std::move(adBlock))};
}

void paintNow(QWidget &w)
{
    w.repaint(); // paints the whole window synchronously into the backing store
}

// Paints what the last events marked dirty, as the next frame does, and nothing else.
void nextFrame(QWidget &w)
{
    QCoreApplication::sendPostedEvents(w.window(), QEvent::UpdateRequest);
}

// The area the table's rows were repainted over, to show a key paints two rows and not the view.
struct PaintedArea : QObject {
    qint64 pixels = 0;
    int frames = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++frames;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

void sendKey(QWidget *to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

void sendClick(QWidget *to, QPoint at)
{
    const QPointF global = to->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

struct Figures {
    double arrival = 0;
    double sort = 0;
    double keystroke = 0;
    double rename = 0;     // one campaign's rows handed in again with its new record, to the repainted frame
    double key = 0;        // Down in the table to the repainted frame
    double click = 0;      // a click on the row reached, to the repainted frame
    double keyPixels = 0;  // the area one key repainted, per key
    double clickPixels = 0;
    double memory = 0;     // the rows, the model and the view
    double rowsMemory = 0; // the rows alone (ads, and the ad sets the child counts read), as the streams hand them over
    double rowsHeap = 0;   // the same, counted by the allocator
};

Figures benchTable(int adCount, int repeats)
{
    Figures f;
    const double before = residentMb();
    QList<double> arrival, sort, keystroke;
    {
        const double heapBefore = heapMb();
        Rows rows = makeRows(adCount);
        f.rowsMemory = residentMb() - before;
        f.rowsHeap = heapMb() - heapBefore;
        CampaignEntityTable table;
        table.resize(1280, 720);
        table.show();
        QApplication::processEvents();
        const CampaignRowList &ads = rows.ads, &adSets = rows.adSets; // as the streams deliver them
        for (int r = 0; r < repeats; ++r) {
            CampaignRowList copy = ads; // the stream's new list (shared, as it arrives)
            arrival << ms([&] {
                table.setRows(CampaignEntityLevel::ads, std::move(copy));
                table.setChildCounts(campaign_manager::childCounts(ads, adSets, ads));
                paintNow(table);
            });
        }
        f.memory = residentMb() - before;
        const QList<CampaignSort> keys{SortByName{}, SortByColumn{CampaignColumn::spend}, SortByStatus{},
                                       SortByColumn{CampaignColumn::ctr}, SortByColumn{CampaignColumn::costPerResult}};
        for (int r = 0; r < repeats; ++r) {
            for (const CampaignSort &key : keys)
                sort << ms([&] { table.sortBy(key); paintNow(table); });
        }
        const QString typed = QStringLiteral("ad 12");
        for (int r = 0; r < repeats; ++r) {
            for (int n = 1; n <= typed.size(); ++n)
                keystroke << ms([&] { table.setSearchText(typed.left(n)); paintNow(table); });
            keystroke << ms([&] { table.setSearchText(QString()); paintNow(table); });
        }

        // One campaign renamed, as its stream hands the table the list again: the same rows in the
        // same places, that campaign's from a block of their own carrying its new record.
        QList<double> rename;
        CampaignRowList current = ads;
        const QString renamedId = ads.view(ads.size() / 2).campaign()->id;
        for (int r = 0; r < repeats; ++r) {
            QList<CampaignEntityRow> replaced;
            SharedRecord<Campaign> record;
            for (const CampaignRowView &row : current) {
                if (row.campaign()->id != renamedId)
                    continue;
                CampaignEntityRow own = row.row();
                if (!record) {
                    Campaign renamed = *own.campaign;
                    renamed.name = QStringLiteral("Renamed %1").arg(r);
                    record = SharedRecord<Campaign>(renamed);
                }
                own.campaign = record;
                replaced << own;
            }
            const CampaignRowList block(replaced);
            CampaignRowList::Builder next;
            next.keepOwnersOf(current);
            next.keepOwnersOf(block);
            qsizetype k = 0;
            for (const CampaignRowView &row : current)
                next.append(row.campaign()->id == renamedId ? block.view(k++) : row);
            current = next.take();
            CampaignRowList copy = current;
            rename << ms([&] {
                table.setRows(CampaignEntityLevel::ads, std::move(copy));
                paintNow(table);
            });
        }
        f.rename = median(rename);

        // The keyboard in the rows, then Down and a click on the row it reached, in turn.
        CampaignTableView *view = table.view();
        QApplication::setActiveWindow(&table);
        view->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        PaintedArea keyArea, clickArea;
        QList<double> key, click;
        for (int r = 0; r < repeats; ++r) {
            for (int step = 0; step < 20; ++step) {
                view->viewport()->installEventFilter(&keyArea);
                key << ms([&] { sendKey(view, Qt::Key_Down); nextFrame(table); });
                view->viewport()->removeEventFilter(&keyArea);
                const QPoint at = view->visualRect(table.model()->index(view->currentRow(), CampaignTableModel::DeliveryColumn)).center();
                view->viewport()->installEventFilter(&clickArea);
                click << ms([&] { sendClick(view->viewport(), at); nextFrame(table); });
                view->viewport()->removeEventFilter(&clickArea);
            }
        }
        f.key = median(key);
        f.click = median(click);
        f.keyPixels = keyArea.frames ? double(keyArea.pixels) / key.size() : 0;
        f.clickPixels = clickArea.frames ? double(clickArea.pixels) / click.size() : 0;
        if (keyArea.frames < key.size())
            std::printf("warning: %d of %lld key presses painted a frame\n", keyArea.frames, qlonglong(key.size()));
    }
    f.arrival = median(arrival);
    f.sort = median(sort);
    f.keystroke = median(keystroke);
    return f;
}

Figures benchBaseline(int adCount, int repeats)
{
    Figures f;
    const double before = residentMb();
    QList<double> arrival, sort, keystroke;
    {
        const double heapBefore = heapMb();
        Rows rows = makeRows(adCount);
        f.rowsMemory = residentMb() - before;
        f.rowsHeap = heapMb() - heapBefore;
        QStandardItemModel model;
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setFilterKeyColumn(2);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSortRole(Qt::UserRole);
        QTableView view;
        view.setModel(&proxy);
        view.verticalHeader()->setDefaultSectionSize(48);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.resize(1280, 720);
        view.show();
        QApplication::processEvents();
        const QList<CampaignColumn> &columns = columnsForLevel(CampaignEntityLevel::ads);
        QList<CampaignEntityRow> plain = rows.ads.toList(); // the rows as objects, for the items' texts
        for (int r = 0; r < repeats; ++r) {
            arrival << ms([&] {
                model.clear();
                model.setColumnCount(4 + int(columns.size()));
                QList<QList<QStandardItem *>> all;
                for (const CampaignEntityRow &row : std::as_const(plain)) {
                    QList<QStandardItem *> items;
                    auto *check = new QStandardItem;
                    check->setCheckable(true);
                    items << check << new QStandardItem(label(row.status)) << new QStandardItem(row.name)
                          << new QStandardItem(label(row.status));
                    for (CampaignColumn c : columns) {
                        auto *item = new QStandardItem(format(c, row));
                        item->setData(sortValue(c, row), Qt::UserRole);
                        items << item;
                    }
                    model.appendRow(items);
                }
                paintNow(view);
            });
        }
        plain.clear();
        f.memory = residentMb() - before;
        for (int r = 0; r < repeats; ++r) {
            for (int column : {2, 4, 3, 8, 10}) {
                proxy.setSortRole(column == 2 || column == 3 ? Qt::DisplayRole : Qt::UserRole);
                sort << ms([&] { proxy.sort(column, Qt::DescendingOrder); paintNow(view); });
            }
        }
        proxy.sort(-1);
        const QString typed = QStringLiteral("ad 12");
        for (int r = 0; r < repeats; ++r) {
            for (int n = 1; n <= typed.size(); ++n)
                keystroke << ms([&] { proxy.setFilterFixedString(typed.left(n)); paintNow(view); });
            keystroke << ms([&] { proxy.setFilterFixedString(QString()); paintNow(view); });
        }
    }
    f.arrival = median(arrival);
    f.sort = median(sort);
    f.keystroke = median(keystroke);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    const int repeats = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const bool tableOnly = argc > 3 && QByteArray(argv[3]) == "table";
    const Figures table = benchTable(count, repeats);
    const Figures plain = tableOnly ? Figures{} : benchBaseline(count, repeats);
    std::printf("%d ad rows (and %d ad-set rows), medians of %d runs\n", count, std::max(1, count / 10) * 4, repeats);
    std::printf("%-34s %12s %12s %8s\n", "figure", "table", "baseline", "goal");
    std::printf("%-34s %9.1f ms %9.1f ms %8s\n", "sort to repainted frame", table.sort, plain.sort, "16 ms");
    std::printf("%-34s %9.1f ms %9.1f ms %8s\n", "search keystroke to repainted frame", table.keystroke, plain.keystroke, "16 ms");
    std::printf("%-34s %9.1f ms %9.1f ms %8s\n", "rows' arrival to painted table", table.arrival, plain.arrival, "300 ms");
    std::printf("%-34s %9.1f ms %12s %8s\n", "a campaign renamed to the frame", table.rename, "", "50 ms");
    std::printf("%-34s %9.2f ms %12s %8s\n", "Down in the rows to the frame", table.key, "", "16 ms");
    std::printf("%-34s %9.2f ms %12s\n", "  a click on that row, same run", table.click, "");
    std::printf("%-34s %9.0f px %9.0f px (per key / per click; the viewport is %d px)\n", "  area repainted", table.keyPixels,
                table.clickPixels, 1280 * (720 - 34 - 38));
    std::printf("%-34s %9.1f MB %9.1f MB %8s\n", "resident: rows + model + view", table.memory, plain.memory, "100 MB");
    std::printf("%-34s %9.1f MB %9.1f MB\n", "  of which the rows alone", table.rowsMemory, plain.rowsMemory);
    std::printf("%-34s %9.1f MB %9.1f MB\n", "  the rows, allocated bytes", table.rowsHeap, plain.rowsHeap);
    return 0;
}
