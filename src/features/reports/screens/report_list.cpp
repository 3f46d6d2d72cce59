/*
 * Shows reports as one scrolling list grouped by month. The reports are flattened into rows in
 * which month heads and reports mix; the model serves those rows, the delegate paints them, and
 * the view turns mouse, keyboard and tooltip positions back into a report. The view writes the
 * hovered row, the selected id and the spinner angle straight into the delegate, so a change to
 * them shows only after a viewport update. Row numbers shift as reports and heads come and go, so
 * the selection is kept by report id. Opening and deleting are only signalled; the rows change
 * when a new list is set.
 */
#include "src/features/reports/screens/report_list.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <cmath>

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QList<ReportFilter> &allReportFilters()
{
    static const QList<ReportFilter> filters{ReportFilter::all, ReportFilter::weekly, ReportFilter::monthly, ReportFilter::audits};
    return filters;
}

QString label(ReportFilter filter)
{
    switch (filter) {
    case ReportFilter::all: return QStringLiteral("All");
    case ReportFilter::weekly: return QStringLiteral("Weekly");
    case ReportFilter::monthly: return QStringLiteral("Monthly");
    case ReportFilter::audits: return QStringLiteral("Audits");
    }
    return QStringLiteral("All");
}

bool matches(ReportFilter filter, const Report &report)
{
    switch (filter) {
    case ReportFilter::all: return true;
    case ReportFilter::weekly: return report.type == ReportType::weekly;
    case ReportFilter::monthly: return report.type == ReportType::monthly;
    // Three types share this filter. Performance reports and executive summaries have no filter of
    // their own and show only under All.
    case ReportFilter::audits:
        return report.type == ReportType::campaignAudit || report.type == ReportType::creativeAudit
            || report.type == ReportType::budgetRecommendation;
    }
    return true;
}

QString emptyFilterText(ReportFilter filter)
{
    return QStringLiteral("No ") + label(filter).toLower() + QStringLiteral(" reports yet.");
}

QString reportTypeIcon(ReportType type)
{
    switch (type) {
    case ReportType::weekly: return QStringLiteral("calendar");
    case ReportType::monthly: return QStringLiteral("calendar-range");
    case ReportType::executiveSummary: return QStringLiteral("presentation");
    case ReportType::campaignAudit: return QStringLiteral("search-check");
    case ReportType::creativeAudit: return QStringLiteral("image");
    case ReportType::budgetRecommendation: return QStringLiteral("wallet");
    case ReportType::performance: return QStringLiteral("trending-up");
    }
    return QStringLiteral("file-text");
}

QString reportStatusLine(const Report &report)
{
    switch (report.status) {
    case ReportStatus::generating:
        return QStringLiteral("Writing…");
    case ReportStatus::failed:
        if (!report.error)
            return QStringLiteral("Failed · try regenerating");
        // Only the first line of the error is kept, because the row has a single line for it:
        // "Timeout\ndetails" becomes "Failed · Timeout".
        return QStringLiteral("Failed · ") + report.error->section(QLatin1Char('\n'), 0, 0);
    case ReportStatus::ready:
        break;
    }
    return label(report.type) + QStringLiteral(" · ") + reportPeriodLabel(report);
}

// Both times are turned into local time before the months are compared, so a report made at 23:30
// UTC on 31 March counts as April for a reader two hours ahead. The year is added only when it
// differs from the current one: "March" this year, "March 2023" in a later one.
QString reportMonthLabel(const QDateTime &generatedAt, const QDateTime &now)
{
    const QDate when = generatedAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (when.year() == today.year() && when.month() == today.month())
        return QStringLiteral("This month");
    const QLocale locale;
    return locale.toString(when, when.year() == today.year() ? QStringLiteral("MMMM") : QStringLiteral("MMMM yyyy"));
}

// Puts a head before each run of reports with the same month label. It compares neighbours only
// and doesn't sort, so the reports must already be in date order: labels March, February, March
// would give three heads. A head carries the label and report index -1; a report row carries an
// empty label and its index into the list passed in.
QList<ReportListEntry> reportListEntries(const QList<Report> &reports, const QDateTime &now)
{
    QList<ReportListEntry> entries;
    // The extra 12 is room for heads and only a capacity hint; more heads simply make the list
    // grow.
    entries.reserve(reports.size() + 12);
    QString previous;
    for (int i = 0; i < reports.size(); ++i) {
        const QString month = reportMonthLabel(reports.at(i).generatedAt, now);
        if (i == 0 || month != previous)
            entries.append({true, month, -1});
        previous = month;
        entries.append({false, QString(), i});
    }
    return entries;
}

// ---- model ------------------------------------------------------------------------------------

ReportListModel::ReportListModel(QObject *parent) : QAbstractListModel(parent) {}

// Chooses between a full reset and repainting single rows. A reset drops the view's current index
// and other row state, so it happens only when the heads, the number of reports or the order of
// ids differ. The month labels are part of the entries, so the same reports passed with a later
// "now" can also cause a reset, as when "This month" turns into "March".
void ReportListModel::setReports(const QList<Report> &reports, const QDateTime &now)
{
    QList<ReportListEntry> entries = reportListEntries(reports, now);
    bool sameRows = entries == m_entries && reports.size() == m_reports.size();
    // The sizes were compared first, so once sameRows is false the loop doesn't run and the old
    // list is never read past its end.
    for (int i = 0; sameRows && i < reports.size(); ++i)
        sameRows = reports.at(i).id == m_reports.at(i).id;
    if (!sameRows) {
        beginResetModel();
        // Entries hold indexes into the reports, so both lists have to be replaced between the
        // begin and end of the reset.
        m_reports = reports;
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    // The same rows: repaint only those whose report changed.
    QList<int> changed;
    for (int i = 0; i < reports.size(); ++i) {
        const Report &a = reports.at(i), &b = m_reports.at(i);
        if (a.status != b.status || a.title != b.title || a.type != b.type || a.error != b.error
            || a.manuallyEdited != b.manuallyEdited || a.periodStart != b.periodStart || a.periodEnd != b.periodEnd)
            changed << i;
    }
    // The new reports are stored before any signal goes out, because whoever handles dataChanged
    // reads the model at once. Fields not compared above are updated here too, just without a
    // repaint.
    m_reports = reports;
    for (int row = 0; row < m_entries.size(); ++row) {
        if (!m_entries.at(row).head && changed.contains(m_entries.at(row).report))
            emit dataChanged(index(row), index(row));
    }
}

// Returns null for a month head and for a row out of range, including the -1 that an invalid index
// gives, so callers can pass indexAt(...).row() unchecked. The pointer leads into the model's own
// list and must not be used after the next setReports.
const Report *ReportListModel::reportAt(int row) const
{
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).head)
        return nullptr;
    return &m_reports.at(m_entries.at(row).report);
}

int ReportListModel::rowOf(const QString &reportId) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (const Report *r = reportAt(row); r && r->id == reportId)
            return row;
    }
    return -1;
}

int ReportListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ReportListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // A head's report index is -1, so each role has to test for a head before it looks up the
    // report.
    const ReportListEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.head ? entry.label : m_reports.at(entry.report).title;
    case IsHeadRole:
        return entry.head;
    case ReportIdRole:
        return entry.head ? QString() : m_reports.at(entry.report).id;
    case Qt::AccessibleTextRole:
        return entry.head ? entry.label : m_reports.at(entry.report).title + QStringLiteral(", ") + reportStatusLine(m_reports.at(entry.report));
    default:
        return {};
    }
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Heads stay enabled, so one can become the current index; code working from the current row
    // must expect to find no report there.
    return m_entries.at(index.row()).head ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- delegate ---------------------------------------------------------------------------------

namespace {

QRect tileRect(const QRect &row)
{
    return row.adjusted(8, 2, -8, -2);
}

} // namespace

ReportListDelegate::ReportListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Painting, clicks and tooltips all use this rectangle, so the button is hit exactly where it is
// drawn. For a row 300 wide starting at x 0, the tile's right() is 291 and the button covers x 259
// to 282.
QRect ReportListDelegate::deleteButtonRect(const QRect &row)
{
    const QRect tile = tileRect(row);
    return QRect(tile.right() - 8 - 24, tile.center().y() - 12, 24, 24);
}

QRect ReportListDelegate::editedMarkRect(const QRect &row)
{
    const QRect tile = tileRect(row);
    // Ends at the same x as the delete button, 282 in a row 300 wide, so the two marks line up
    // when one takes the other's place.
    return QRect(tile.right() - 8 - 18, tile.center().y() - 9, 18, 18);
}

QSize ReportListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool head = index.data(ReportListModel::IsHeadRole).toBool();
    return QSize(option.rect.width(), head ? kHeadHeight : kRowHeight);
}

//  ┌ tile (8 in, radius 8) ──────────────────────────────────────────────┐
//  │ [icon 32]  Title, one line, cut with an ellipsis             [🗑 24] │
//  │            Status line (type · period, Writing…, Failed · …)        │
//  └─────────────────────────────────────────────────────────────────────┘
void ReportListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row is read through reportAt, not through roles, so a proxy model placed in between
    // would leave the rows unpainted.
    const auto *model = qobject_cast<const ReportListModel *>(index.model());
    if (!model)
        return;
    const QWidget *widget = option.widget;
    const CampaignPalette palette = CampaignPalette::of(widget);
    const Theme &theme = AppTheme::of(widget);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const Report *report = model->reportAt(index.row());
    if (!report) {
        const TextStyle style = BriskoType::sans(600, 11.5, {.color = palette.muted()});
        ds::drawLine(p, QRectF(row.adjusted(18, 10, -18, 0)), style, palette.muted(), index.data(Qt::DisplayRole).toString());
        p.restore();
        return;
    }
    const QRect tile = tileRect(row);
    const bool hovered = index.row() == hoveredRow;
    // An empty selected id means that nothing is selected, so it must not match a report whose id
    // is empty.
    const bool selected = !selectedId.isEmpty() && report->id == selectedId;
    if (selected || hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? palette.selected() : palette.hover());
        p.drawRoundedRect(QRectF(tile), 8, 8);
    }
    const QRectF icon(tile.left() + 10, tile.center().y() - 16 + 0.5, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.softFill());
    p.drawRoundedRect(icon, 8, 8);
    const QColor danger = theme.colors.danger;
    switch (report->status) {
    case ReportStatus::generating: {
        const QRectF ring = icon.adjusted(9, 9, -9, -9);
        p.setPen(QPen(palette.track(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        p.setPen(QPen(palette.accent(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The
        // minus sign makes the growing angle run clockwise: at 90 the arc starts at -1440, which
        // is six o'clock, and spans 100 degrees.
        p.drawArc(ring, int(-spinnerAngle * 16), 100 * 16);
        break;
    }
    case ReportStatus::failed:
        ds::drawIcon(p, icon, QStringLiteral("circle-alert"), 16, danger);
        break;
    case ReportStatus::ready:
        ds::drawIcon(p, icon, reportTypeIcon(report->type), 16, palette.ink());
        break;
    }

    const bool canDelete = report->canBeDeleted();
    const bool showDelete = hovered && canDelete;
    // The delete button and the edited mark share one place, and the button wins while the row is
    // hovered.
    const bool showEdited = !showDelete && report->manuallyEdited;
    // Both marks reserve the width of the delete button, so the text of an edited report doesn't
    // shift when hovering swaps one for the other. In a row 300 wide the text ends at 253 with a
    // mark and at 281 without.
    const int right = (showDelete || showEdited) ? deleteButtonRect(row).left() - 6 : tile.right() - 10;
    const QRectF text(icon.right() + 10, tile.top() + 8, right - icon.right() - 10, tile.height() - 16);
    const TextStyle title = BriskoType::sans(600, 13, {.color = palette.ink()});
    const TextStyle status = BriskoType::sans(500, 11.5);
    ds::drawLine(p, QRectF(text.left(), text.top(), text.width(), text.height() / 2), title, palette.ink(),
                 report->title.isEmpty() ? label(report->type) : report->title);
    ds::drawLine(p, QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), status,
                 report->status == ReportStatus::failed ? danger : palette.muted(), reportStatusLine(*report));
    if (showDelete) {
        const QRectF button = deleteButtonRect(row);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        p.drawRoundedRect(button, 6, 6);
        ds::drawIcon(p, button, QStringLiteral("trash-2"), 14, palette.muted());
    } else if (showEdited) {
        ds::drawIcon(p, editedMarkRect(row), QStringLiteral("pencil"), 12, palette.faint());
    }
    // The row the keyboard is on, while the list has the keyboard.
    if (option.state.testFlag(QStyle::State_HasFocus))
        item_keys::paintFocusRing(p, QRectF(tile).adjusted(1, 1, -1, -1), 8, widget);
    p.restore();
}

// ---- view -------------------------------------------------------------------------------------

ReportListView::ReportListView(QWidget *parent)
    : QListView(parent), m_model(new ReportListModel(this)), m_delegate(new ReportListDelegate(this)), m_spinner(new QTimer(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not work.
    setMouseTracking(true);
    setUniformItemSizes(false);
    // The open report is highlighted from the delegate's selectedId, so Qt's own selection is
    // switched off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_spinner->setInterval(33);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // Twelve degrees every 33 ms makes a full turn in 30 ticks, about one second. The wrap at
        // 360 keeps the angle from growing without end.
        m_delegate->spinnerAngle = std::fmod(m_delegate->spinnerAngle + 12, 360);
        // Only the spinning rows repaint.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (const Report *r = m_model->reportAt(row); r && r->status == ReportStatus::generating)
                viewport()->update(visualRect(m_model->index(row)));
        }
    });
}

void ReportListView::setReports(const QList<Report> &reports, const QDateTime &now)
{
    // The hovered report's id is taken before the model changes, since its row number may mean
    // another report afterwards. If a new report pushes it from row 1 to row 2, the hover goes
    // with it; if it is gone, rowOf gives -1 and nothing is hovered. A head or no hovered row
    // gives an empty id.
    const QString hoveredId = m_model->data(m_model->index(m_delegate->hoveredRow), ReportListModel::ReportIdRole).toString();
    m_model->setReports(reports, now);
    m_delegate->hoveredRow = hoveredId.isEmpty() ? -1 : m_model->rowOf(hoveredId);
    updateSpinner();
}

void ReportListView::setSelectedId(const QString &id)
{
    if (m_delegate->selectedId == id)
        return;
    m_delegate->selectedId = id;
    viewport()->update();
}

void ReportListView::updateSpinner()
{
    bool writing = false;
    for (const Report &r : m_model->reports())
        writing = writing || r.status == ReportStatus::generating;
    // Starting a running timer would restart its interval, so frequent updates could hold the
    // spinner back. It runs only while some report is being written.
    if (writing && !m_spinner->isActive())
        m_spinner->start();
    else if (!writing)
        m_spinner->stop();
}

// Repaints just the row that loses the hover and the row that gains it. A head can be the hovered
// row too, but it has no report and so keeps the arrow cursor.
void ReportListView::setHoveredRow(int row)
{
    if (m_delegate->hoveredRow == row)
        return;
    const int old = m_delegate->hoveredRow;
    m_delegate->hoveredRow = row;
    if (old >= 0)
        viewport()->update(visualRect(m_model->index(old)));
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
    const Report *report = m_model->reportAt(row);
    viewport()->setCursor(report ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ReportListView::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setHoveredRow(indexAt(event->position().toPoint()).row());
}

void ReportListView::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHoveredRow(-1);
}

void ReportListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const Report *report = m_model->reportAt(index.row());
    if (!report)
        return;
    // A copy is emitted because a slot may set a new list, which would leave the pointer into the
    // model dangling while the signal is still being delivered.
    const Report picked = *report;
    // Where a report can't be deleted, the button's area counts as part of the row and a click
    // there opens the report.
    if (picked.canBeDeleted() && ReportListDelegate::deleteButtonRect(visualRect(index)).contains(event->position().toPoint()))
        emit deleteRequested(picked);
    else
        emit openRequested(picked);
}

void ReportListView::keyPressEvent(QKeyEvent *event)
{
    // The arrows move between the rows (the list's own); Return or Space opens the row, the menu
    // key or Shift+F10 offers what a right click offers.
    const Report *report = m_model->reportAt(currentIndex().row());
    switch (item_keys::actionOf(event)) {
    case item_keys::Action::open:
        // Holding the key down opens the report once. On a month head the key does nothing, yet it
        // is still consumed and doesn't reach QListView.
        if (report && !event->isAutoRepeat()) {
            const Report picked = *report;
            emit openRequested(picked);
        }
        return;
    case item_keys::Action::menu:
        if (report && report->canBeDeleted()) {
            const Report picked = *report;
            emit deleteRequested(picked);
        }
        return;
    case item_keys::Action::none:
        break;
    }
    QListView::keyPressEvent(event);
}

void ReportListView::focusInEvent(QFocusEvent *event)
{
    // The keyboard starts on the first report rather than nowhere.
    if (!currentIndex().isValid() || !m_model->reportAt(currentIndex().row())) {
        // Row 0 is a month head whenever there are reports, so the search normally ends at row 1.
        // With an empty list the current index stays invalid.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            if (m_model->reportAt(row)) {
                setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
    QListView::focusInEvent(event);
}

void ReportListView::contextMenuEvent(QContextMenuEvent *event)
{
    const Report *report = m_model->reportAt(indexAt(event->pos()).row());
    // A report still being written cannot be deleted.
    if (report && report->canBeDeleted()) {
        const Report picked = *report;
        emit deleteRequested(picked);
    }
    // Accepted even when nothing was offered, so that the event doesn't travel on to a parent
    // widget.
    event->accept();
}

// Tooltips are worked out here because the marks are painted, not widgets with tips of their own.
// Help positions and visualRect are both in viewport coordinates, so they compare directly.
bool ReportListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const Report *report = m_model->reportAt(index.row());
        QString tip;
        // The edited mark lies wholly inside the delete button's area, so this order decides the
        // tip: a report that can be deleted says "Delete report" there, and "Edited" appears only
        // for one that can't.
        if (report && report->canBeDeleted() && ReportListDelegate::deleteButtonRect(visualRect(index)).contains(help->pos()))
            tip = QStringLiteral("Delete report");
        else if (report && report->manuallyEdited && ReportListDelegate::editedMarkRect(visualRect(index)).contains(help->pos()))
            tip = QStringLiteral("Edited");
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}
