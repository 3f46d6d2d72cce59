/*
 * Flattens the library's sections into one list of rows, a heading followed by its runs, and works
 * out where such rows go on the page. setSections replaces the rows, while setPicks touches the
 * selection state alone. The layout half knows nothing of runs: headingRows reduces the model to
 * one bool per row, compute turns these into rectangles at the same indexes, and rowAt and
 * rowsBetween lead from a point or a band back to row numbers. A layout therefore has to be
 * computed again once the rows change.
 */
#include "src/features/studio/library/studio_library_model.h"

#include "src/features/studio/library/studio_run_card.h"

#include <algorithm>
#include <cmath>

StudioLibraryModel::StudioLibraryModel(QObject *parent) : QAbstractListModel(parent) {}

void StudioLibraryModel::setSections(const QList<StudioLibrarySectionRuns> &sections, bool selecting, const QSet<QString> &picked)
{
    beginResetModel();
    m_rows.clear();
    for (const StudioLibrarySectionRuns &section : sections) {
        m_rows.append({Kind::heading, section.heading(), {}});
        for (const StudioJob &run : section.runs)
            m_rows.append({Kind::run, {}, run});
    }
    m_selecting = selecting;
    m_picked = picked;
    endResetModel();
}

void StudioLibraryModel::setPicks(bool selecting, const QSet<QString> &picked)
{
    if (selecting == m_selecting && picked == m_picked)
        return;
    m_selecting = selecting;
    m_picked = picked;
    // One signal spans the whole list, as the accessible text depends on the selection mode too.
    // An empty list has no last row to name: its index would be -1.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {PickedRole, Qt::AccessibleTextRole});
}

int StudioLibraryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StudioLibraryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    const bool heading = row.kind == Kind::heading;
    switch (role) {
    case Qt::DisplayRole: return heading ? row.heading : studioRunTitle(row.run);
    case Qt::AccessibleTextRole: return heading ? row.heading : studioRunAccessibleName(row.run, m_selecting);
    case Qt::ToolTipRole: return heading || row.run.usedPlatforms().isEmpty() ? QVariant() : studioUsedInTooltip(row.run);
    case KindRole: return int(row.kind);
    case RunIdRole: return heading ? QVariant() : row.run.id;
    case PickedRole: return !heading && m_picked.contains(row.run.id);
    case StatusRole: return heading ? QVariant() : row.run.status;
    default: return {};
    }
}

Qt::ItemFlags StudioLibraryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind == Kind::heading)
        return Qt::ItemIsEnabled;
    // A running run loses its flags only while selecting; outside that mode it stays enabled and
    // selectable like the others.
    const bool pickable = !m_selecting || !m_rows[index.row()].run.running();
    return pickable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QList<bool> StudioLibraryModel::headingRows() const
{
    QList<bool> headings;
    headings.reserve(m_rows.size());
    for (const Row &row : m_rows)
        headings.append(row.kind == Kind::heading);
    return headings;
}

// The pointer leads into m_rows, so it must not be kept across setSections, which clears that
// list.
const StudioJob *StudioLibraryModel::runAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].kind != Kind::run)
        return nullptr;
    return &m_rows[row].run;
}

int StudioLibraryModel::rowOf(const QString &runId) const
{
    // A heading row carries a default run, so the kind is checked before the id.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == Kind::run && m_rows[i].run.id == runId)
            return i;
    return -1;
}

bool StudioLibraryModel::isPicked(int row) const
{
    const StudioJob *run = runAt(row);
    return run && m_picked.contains(run->id);
}

// ---- layout -----------------------------------------------------------------------------------

StudioLibraryGridLayout StudioLibraryGridLayout::compute(const QList<bool> &headingRows, qreal width, bool mayHaveMore,
                                                         bool selecting)
{
    StudioLibraryGridLayout layout;
    const qreal available = std::max<qreal>(1, width - 2 * kPadding);
    // Rounding the column count up is what keeps tiles within kMaxTile. At width 1000, 960 is
    // available: 974 / 254 gives 3.8, so 4 columns, tiles floor(918 / 4) = 229 wide and round(229
    // / 0.74) = 309 high.
    layout.columns = std::max(1, int(std::ceil((available + kGap) / (kMaxTile + kGap))));
    layout.tileWidth = std::floor((available - kGap * (layout.columns - 1)) / layout.columns);
    layout.tileHeight = std::round(layout.tileWidth / kTileRatio);
    layout.rects.reserve(headingRows.size());
    qreal y = kPadding;
    int column = 0;
    bool open = false; // a row of tiles is under way
    for (qsizetype i = 0; i < headingRows.size(); ++i) {
        if (headingRows[i]) {
            // y still stands at the top of the last tile row, so its height is added here; a
            // heading right after another heading has none to add.
            if (open)
                y += layout.tileHeight + kSectionGap;
            open = false;
            column = 0;
            layout.rects.append(QRectF(kPadding, y, available, kHeading));
            y += kHeading + kHeadingGap;
            continue;
        }
        // The wrap waits for the tile that needs it: with 4 columns the fifth starts a new line,
        // while a section of exactly 4 leaves no blank line behind.
        if (column == layout.columns) {
            column = 0;
            y += layout.tileHeight + kGap;
        }
        layout.rects.append(QRectF(kPadding + column * (layout.tileWidth + kGap), y, layout.tileWidth, layout.tileHeight));
        open = true;
        ++column;
    }
    if (open)
        y += layout.tileHeight;
    if (mayHaveMore) {
        y += 20;
        const qreal buttonWidth = 110;
        layout.loadMore = QRectF(kPadding + (available - buttonWidth) / 2, y, buttonWidth, kLoadMoreHeight);
        y += kLoadMoreHeight;
    }
    layout.height = y + (selecting ? 84 : 20);
    return layout;
}

// Looks only at the rows meeting a band one unit high, then tests the point itself, so a point in
// a gap between tiles gives -1.
int StudioLibraryGridLayout::rowAt(const QPointF &point) const
{
    for (const int row : rowsBetween(point.y(), point.y() + 1))
        if (rects[row].contains(point))
            return row;
    return -1;
}

QList<int> StudioLibraryGridLayout::rowsBetween(qreal top, qreal bottom) const
{
    // Rows go down the page and their bottoms never go back up: the first one that may meet the
    // band is found by halving.
    const auto first = std::lower_bound(rects.cbegin(), rects.cend(), top,
                                        [](const QRectF &rect, qreal y) { return rect.bottom() <= y; });
    QList<int> rows;
    for (auto it = first; it != rects.cend() && it->top() < bottom; ++it)
        if (it->bottom() > top)
            rows.append(int(it - rects.cbegin()));
    return rows;
}
