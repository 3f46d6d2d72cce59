/*
 * Paints two sections of a report from its metrics pack: a table of the top entities and a list of
 * creatives ranked by CTR. ReportEntityTable puts an EntityGrid inside a SidewaysScroll, so a
 * narrow page scrolls the table sideways rather than squeezing it, while ReportCreativeSection
 * ranks the entities and hands them to CreativeRows. Headings, column positions and cell texts
 * come from separate functions that are matched by column index only. Both sections read the pack
 * once, in the constructor, and copy the rows they paint, so new figures need new widgets. A
 * section with nothing to show hides itself.
 */
#include "src/features/reports/widgets/report_entity_sections.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCreativeRowHeight = 54;
constexpr qreal kCellPadding = 14;

// A heading, and whether a fall in the figure is good news. The flag is read only for the change
// columns; for CPA it turns a drop green.
struct Column {
    QString head;
    bool lowerIsBetter = false;
};

// The order is a contract: cells() fills its list in the same order, and EntityGrid picks out
// columns 0, 1, 3, 5 and 7 by number. A column added or moved here has to be changed in both of
// those too.
const QList<Column> &tableColumns()
{
    static const QList<Column> columns{{QStringLiteral("Name")}, {QStringLiteral("Platform")}, {QStringLiteral("Spend")},
                                       {QStringLiteral("Δ")},    {QStringLiteral("Conv")},     {QStringLiteral("Δ")},
                                       {QStringLiteral("CPA")},  {QStringLiteral("Δ"), true},  {QStringLiteral("CTR")}};
    return columns;
}

// The painted table: a 34-high head row, then one 48-high row per entity with a rule below.
class EntityGrid : public QWidget {
public:
    EntityGrid(QList<ReportEntityMetrics> rows, QWidget *parent) : QWidget(parent), m_rows(std::move(rows))
    {
        // The size is fixed from the row count, and SidewaysScroll takes its own height from it.
        // With a head of 34 and rows of 48, three entities give 34 + 3 * 48 = 178.
        setFixedSize(ReportEntityTable::kTableWidth, ReportEntityTable::kHeaderHeight + int(m_rows.size()) * ReportEntityTable::kRowHeight);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const Theme &theme = ds::theme(this);
        const CampaignPalette palette = CampaignPalette::of(this);
        const QList<QPair<qreal, qreal>> columns = ReportEntityTable::columns(width());
        const TextStyle head = BriskoType::mono(10.5, {.color = palette.muted(), .weight = 500, .letterSpacing = 0.8});
        const TextStyle figure = BriskoType::mono(12);
        const TextStyle name = BriskoType::sans(700, 13);
        const TextStyle level = BriskoType::sans(500, 11);
        QPainter p(this);
        p.setPen(QPen(palette.softDivider(), 1));
        const qreal headBottom = ReportEntityTable::kHeaderHeight;
        // The half pixel centres the one-pixel pen on the last pixel row of the head, which keeps
        // the line sharp and inside it.
        p.drawLine(QPointF(0, headBottom - 0.5), QPointF(width(), headBottom - 0.5));
        for (int c = 0; c < columns.size(); ++c) {
            const QRectF cell(columns[c].first + kCellPadding, 0, columns[c].second - 2 * kCellPadding, headBottom);
            ds::drawLine(p, cell, head, palette.muted(), tableColumns()[c].head, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        }
        // Only the rows that the exposed area touches are painted. With a head of 34 and rows of
        // 48, an area from y = 130 to 177 gives (130 - 34) / 48 = 2 and (177 - 34) / 48 = 2, so
        // just the third row. With no entities `last` is -1 and the loop doesn't run.
        const int first = std::max(0, (event->rect().top() - ReportEntityTable::kHeaderHeight) / ReportEntityTable::kRowHeight);
        const int last = std::min<int>(int(m_rows.size()) - 1, (event->rect().bottom() - ReportEntityTable::kHeaderHeight) / ReportEntityTable::kRowHeight);
        for (int r = first; r <= last; ++r) {
            const ReportEntityMetrics &row = m_rows[r];
            const qreal top = headBottom + r * ReportEntityTable::kRowHeight;
            const QStringList texts = ReportEntityTable::cells(row);
            // In the order of the change columns, which are 3, 5 and 7 in the table.
            const std::optional<double> changes[] = {row.spend.deltaPct, row.conversions.deltaPct, row.cpa.deltaPct};
            for (int c = 0; c < columns.size(); ++c) {
                const QRectF cell(columns[c].first + kCellPadding, top, columns[c].second - 2 * kCellPadding, ReportEntityTable::kRowHeight);
                // The first column holds two lines, the name above the entity's level, so it is
                // drawn from the row itself and not from `texts`.
                if (c == 0) {
                    ds::drawLine(p, QRectF(cell.left(), top + 7, cell.width(), 19), name, palette.ink(), row.name);
                    ds::drawLine(p, QRectF(cell.left(), top + 26, cell.width(), 15), level, palette.muted(), reportLevelLabel(row.entityLevel));
                    continue;
                }
                QColor colour = palette.ink();
                if (c == 3 || c == 5 || c == 7) {
                    // Maps columns 3, 5 and 7 to entries 0, 1 and 2. A missing change is muted, so
                    // it doesn't look like a good or bad result.
                    const std::optional<double> change = changes[(c - 3) / 2];
                    colour = change ? reportToneColor(reportChangeTone(change, tableColumns()[c].lowerIsBetter), theme) : palette.muted();
                }
                if (c == 1)
                    ds::drawLine(p, cell, BriskoType::sans(500, 12.5), palette.ink(), texts[c], Qt::AlignRight);
                else
                    ds::drawLine(p, cell, figure, colour, texts[c], Qt::AlignRight);
            }
            p.setPen(QPen(palette.softDivider(), 1));
            // The last row gets no rule, as no row follows it to be set apart.
            if (r + 1 < m_rows.size())
                p.drawLine(QPointF(0, top + ReportEntityTable::kRowHeight - 0.5), QPointF(width(), top + ReportEntityTable::kRowHeight - 0.5));
        }
    }

private:
    QList<ReportEntityMetrics> m_rows;
};

// A wheel that moves the table sideways: a sideways one, or an upright one with Shift held.
bool sidewaysWheel(const QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // An angle delta of (0, 120) is upright and becomes sideways only with Shift. A perfect
    // diagonal counts as upright, because the comparison is strict.
    return std::abs(delta.x()) > std::abs(delta.y()) || event->modifiers().testFlag(Qt::ShiftModifier);
}

// The table's sideways bar: an upright wheel goes on to the page, as it does over the table, or
// the page would stop under a pointer that the scrolling brings over the bar and the table slide.
class SidewaysBar : public QScrollBar {
public:
    SidewaysBar() : QScrollBar(Qt::Horizontal) {}

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (!sidewaysWheel(event)) {
            // An ignored wheel event climbs to the parent widgets. It reaches SidewaysScroll,
            // which makes the same test and passes it on to the page.
            event->ignore();
            return;
        }
        QScrollBar::wheelEvent(event);
    }
};

// The table's box: as tall as the table, plus the sideways scroll bar when the box is narrower.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget *parent) : QScrollArea(parent)
    {
        // The scroll area takes ownership of the bar and deletes the one it had.
        setHorizontalScrollBar(new SidewaysBar);
        setFrameShape(QFrame::NoFrame);
        // The table keeps its full fixed width, which is what makes it scroll instead of shrink.
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height in both hints depends on the present width, because the bar takes up room only
    // when the table doesn't fit. The minimum width of 0 below lets the page become narrower than
    // the table.
    QSize sizeHint() const override { return QSize(ReportEntityTable::kTableWidth, fittedHeight(width())); }
    QSize minimumSizeHint() const override { return QSize(0, fittedHeight(width())); }

protected:
    // Only a sideways wheel (or Shift with the wheel) moves the table; an upright one goes on to
    // the page around it, which would otherwise stop scrolling under the pointer.
    void wheelEvent(QWheelEvent *event) override
    {
        // A maximum of 0 means that the whole table fits. There is nothing to move, so even a
        // sideways wheel goes on to the page.
        if (!sidewaysWheel(event) || horizontalScrollBar()->maximum() == 0) {
            event->ignore();
            return;
        }
        QScrollArea::wheelEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        const int wanted = fittedHeight(width());
        // Setting the height causes another resize event. The comparison ends that chain, since on
        // the second pass the height already matches.
        if (height() != wanted)
            setFixedHeight(wanted);
    }

private:
    int fittedHeight(int width) const
    {
        // There is no table until setWidget is called, and the height then counts as 0.
        const int table = widget() ? widget()->height() : 0;
        // The bar's height is added below the table, so the bar doesn't cover the last row or
        // force an upright scroll.
        return table + (width < ReportEntityTable::kTableWidth ? horizontalScrollBar()->sizeHint().height() : 0);
    }
};

// A creative's rows: rank, name over platform and level, then the CTR, CPA and spend chips.
class CreativeRows : public QWidget {
public:
    CreativeRows(QList<ReportEntityMetrics> rows, QWidget *parent) : QWidget(parent), m_rows(std::move(rows))
    {
        // 54 for each row: a full ranking of 12 creatives is 648 high.
        setFixedHeight(int(m_rows.size()) * kCreativeRowHeight);
        setMinimumWidth(300);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        const TextStyle rank = BriskoType::mono(12);
        const TextStyle name = BriskoType::sans(700, 13);
        const TextStyle sub = BriskoType::sans(500, 11.5);
        const TextStyle caption = BriskoType::sans(600, 10);
        const TextStyle value = BriskoType::mono(12, {.weight = 600});
        constexpr qreal chipWidth = 78;
        QPainter p(this);
        for (int i = 0; i < m_rows.size(); ++i) {
            const ReportEntityMetrics &row = m_rows[i];
            const qreal top = i * kCreativeRowHeight;
            const qreal left = 14;
            // The rank is just the position in the list, so the rows have to arrive already
            // sorted.
            ds::drawLine(p, QRectF(left, top, 28, kCreativeRowHeight), rank, palette.muted(), QStringLiteral("#%1").arg(i + 1));
            const QString chips[][2] = {{QStringLiteral("CTR"), reportCtrText(row.ctr.current)},
                                        {QStringLiteral("CPA"), row.cpa.current ? ReportFormat::money(row.cpa.current, row.currency, 2) : QStringLiteral("—")},
                                        {QStringLiteral("Spend"), ReportFormat::money(row.spend.current, row.currency, 0)}};
            qreal right = width() - 14;
            // The chips are placed from the right edge inwards, and the name gets what is left. In
            // a width of 400, Spend spans 308 to 386, CPA 222 to 300 and CTR 136 to 214, which
            // leaves `right` at 128.
            for (int c = 2; c >= 0; --c) {
                const QRectF box(right - chipWidth, top, chipWidth, kCreativeRowHeight);
                ds::drawLine(p, QRectF(box.left(), top + 10, box.width(), 14), caption, palette.muted(), chips[c][0], Qt::AlignRight);
                ds::drawLine(p, QRectF(box.left(), top + 25, box.width(), 18), value, palette.ink(), chips[c][1], Qt::AlignRight);
                right -= chipWidth + 8;
            }
            // At that width of 400 the text starts at 42 and is 128 - 14 - 28 = 86 wide. At the
            // minimum width of 300 the sum is -14, and the floor of 0 prevents a rectangle of
            // negative width.
            const QRectF text(left + 28, top, std::max<qreal>(0, right - left - 28), kCreativeRowHeight);
            ds::drawLine(p, QRectF(text.left(), top + 8, text.width(), 20), name, palette.ink(), row.name);
            ds::drawLine(p, QRectF(text.left(), top + 28, text.width(), 16), sub, palette.muted(),
                         ReportFormat::titleCase(row.platform) + QStringLiteral(" · ") + reportLevelLabel(row.entityLevel));
            if (i + 1 < m_rows.size()) {
                p.setPen(QPen(palette.softDivider(), 1));
                p.drawLine(QPointF(0, top + kCreativeRowHeight - 0.5), QPointF(width(), top + kCreativeRowHeight - 0.5));
            }
        }
    }

private:
    QList<ReportEntityMetrics> m_rows;
};

} // namespace

QString reportLevelLabel(const QString &level)
{
    if (level == QLatin1String("ad_set"))
        return QStringLiteral("Ad set");
    if (level == QLatin1String("ad"))
        return QStringLiteral("Ad");
    if (level == QLatin1String("keyword"))
        return QStringLiteral("Keyword");
    // Also the answer for an empty or unknown level.
    return QStringLiteral("Campaign");
}

QString reportEntityTitle(const ReportMetricsPack &pack)
{
    return QStringLiteral("Performance by ") + reportLevelLabel(pack.entityLevel).toLower();
}

QString reportEntitySubtitle(const ReportMetricsPack &pack)
{
    // For 37 entities at level "ad_set", 10 of them in the pack's top list, this reads "37 ad sets
    // in scope · showing top 10 by spend". Nothing is sorted here: "by spend" relies on the order
    // and choice the pack comes with.
    return QString::number(pack.entityCount) + QLatin1Char(' ') + reportLevelLabel(pack.entityLevel).toLower()
        + (pack.entityCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in scope · showing top ")
        + QString::number(pack.topEntities.size()) + QStringLiteral(" by spend");
}

ReportTone reportChangeTone(std::optional<double> deltaPct, bool lowerIsBetter)
{
    if (!deltaPct)
        return ReportTone::none;
    // No change at all counts as good in either direction. A change of -5 is bad for spend but
    // good for CPA, where lower is better.
    const bool good = lowerIsBetter ? *deltaPct <= 0 : *deltaPct >= 0;
    return good ? ReportTone::good : ReportTone::bad;
}

QColor reportToneColor(ReportTone tone, const Theme &theme)
{
    const bool dark = theme.isDark();
    switch (tone) {
    case ReportTone::good:
        return ThemeTokens::rgb(dark ? 0x2BC79A : 0x0B7A56);
    case ReportTone::bad:
        return ThemeTokens::rgb(dark ? 0xFF6B7A : 0xB02A38);
    case ReportTone::none:
        break;
    }
    // Reached for a figure with no change to judge.
    return theme.colors.mutedText;
}

QList<ReportEntityMetrics> reportCreativeRanking(const QList<ReportEntityMetrics> &entities)
{
    // Sorts a copy, so the table, which paints the same entities, keeps the pack's order.
    QList<ReportEntityMetrics> ranked = entities;
    // Equal CTRs keep the pack's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const ReportEntityMetrics &a, const ReportEntityMetrics &b) {
        // A missing CTR ranks as 0, level with a real 0 and below every positive rate.
        return a.ctr.current.value_or(0) > b.ctr.current.value_or(0);
    });
    // mid() returns what there is when fewer than 12 are ranked.
    return ranked.mid(0, 12);
}

bool reportShowsCreatives(ReportType type, const ReportMetricsPack &pack)
{
    if (!pack.hasEntities())
        return false;
    // A creative audit shows the section whatever level its entities have. Other reports need the
    // pack to be at ad level or, failing that, at least one ad among the top entities.
    if (type == ReportType::creativeAudit || pack.entityLevel == QLatin1String("ad"))
        return true;
    return std::any_of(pack.topEntities.cbegin(), pack.topEntities.cend(),
                       [](const ReportEntityMetrics &row) { return row.entityLevel == QLatin1String("ad"); });
}

QString reportCtrText(std::optional<double> ctr)
{
    if (!ctr || !std::isfinite(*ctr))
        return QStringLiteral("—");
    // The rate is already in percent and isn't multiplied: 1.5 gives "1.50%", with the decimal
    // sign of the user's locale.
    return QLocale().toString(*ctr, 'f', 2) + QLatin1Char('%');
}

QList<QPair<qreal, qreal>> ReportEntityTable::columns(qreal width)
{
    // The name takes three shares, every other column one.
    const qreal share = width / (tableColumns().size() + 2);
    QList<QPair<qreal, qreal>> out;
    qreal left = 0;
    for (int c = 0; c < tableColumns().size(); ++c) {
        const qreal w = c == 0 ? 3 * share : share;
        out.append({left, w});
        left += w;
    }
    return out;
}

QStringList ReportEntityTable::cells(const ReportEntityMetrics &row)
{
    // One text per heading of tableColumns(), in the same order. A CPA that is absent becomes a
    // dash, so it can't be mistaken for a cost of zero.
    return {row.name,
            ReportFormat::titleCase(row.platform),
            ReportFormat::money(row.spend.current, row.currency, 0),
            ReportFormat::pct(row.spend.deltaPct),
            ReportFormat::number(row.conversions.current, 0),
            ReportFormat::pct(row.conversions.deltaPct),
            row.cpa.current ? ReportFormat::money(row.cpa.current, row.currency, 2) : QStringLiteral("—"),
            ReportFormat::pct(row.cpa.deltaPct),
            reportCtrText(row.ctr.current)};
}

ReportEntityTable::ReportEntityTable(const ReportMetricsPack &pack, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("report-entities"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!pack.hasEntities()) {
        // Only the object name and an empty layout exist in this case; no header, box or grid is
        // built.
        hide();
        return;
    }
    column->addWidget(new ReportSectionHeader(reportEntityTitle(pack), reportEntitySubtitle(pack), nullptr, this));
    auto *box = new ReportBox(this, false);
    auto *scroll = new SidewaysScroll(box);
    auto *grid = new EntityGrid(pack.topEntities, scroll);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false); // after setWidget, which turns it on: the box shows through
    m_scroll = scroll;
    box->addRow(scroll);
    column->addWidget(box);
}

ReportCreativeSection::ReportCreativeSection(ReportType type, const ReportMetricsPack &pack, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("report-creatives"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!reportShowsCreatives(type, pack)) {
        hide();
        return;
    }
    // Filled only when the section is shown. The same list goes to CreativeRows, so m_rows matches
    // what is painted, in order and in number.
    m_rows = reportCreativeRanking(pack.topEntities);
    column->addWidget(new ReportSectionHeader(QStringLiteral("Creative performance"),
                                              QStringLiteral("Ranked by CTR — use with CPA to decide what to scale or kill"), nullptr, this));
    auto *box = new ReportBox(this, false);
    box->addRow(new CreativeRows(m_rows, box));
    column->addWidget(box);
}
