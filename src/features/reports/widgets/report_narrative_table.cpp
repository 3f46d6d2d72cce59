/*
 * Draws one long Markdown table and spreads the work over turns of the event loop. The rows are
 * first measured in batches, which gives the column widths and a rough height for each row;
 * shaping the text then replaces those estimates by true heights, earlier for rows that are
 * painted. The heights are summed into m_tops, which painting, hit tests and heightForWidth() all
 * read and which holds only up to m_topsValid, so whatever changes a row's height must lower that
 * mark. A change of columns goes through layOutColumns(), which drops everything derived from the
 * old ones. A new total height is told through announceLater(), on a later turn and once for
 * several changes.
 */
#include "src/features/reports/widgets/report_narrative_table.h"

#include "src/core/text/figures.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/widgets/markdown_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace {

// Shared with MarkdownLayout: a column takes 1 + 2 * kPadX plus its text width, a row 1 + 2 *
// kPadY plus its lines, the 1 being the grid line at its left or top.
constexpr qreal kPadX = MarkdownLayout::kCellPadX;
constexpr qreal kPadY = MarkdownLayout::kCellPadY;
constexpr qreal kGap = MarkdownLayout::kTableGap;
// The rows shaped and kept for drawing: a few screens' worth.
constexpr int kKeptRows = 400;
// Measuring a batch of rows on a later turn of the event loop.
constexpr double kMeasureBudgetMs = 6;
// The rows measured as the table is made, so that the first paint has their columns: more than a
// tall window shows.
constexpr qsizetype kFirstRows = 64;

TextStyle bodyStyle(const Theme &theme) { return theme.text.bodyMedium; }
TextStyle headerStyle(const Theme &theme) { return bodyStyle(theme).withWeight(700); }

} // namespace

// The table is the part of `text` from `from` to `end`: its first line is the header, its second
// the alignments, and each further line a row. The rows are kept as offsets into m_source, which
// must therefore stay unchanged.
ReportNarrativeTable::ReportNarrativeTable(const QString &text, qsizetype from, qsizetype end, QWidget *parent)
    : QWidget(parent), m_source(text)
{
    end = std::clamp<qsizetype>(end, from, m_source.size());
    // Only where the lines are is found now; each row's cells are read when first asked for.
    QList<QStringView> lines;
    // A line break past `end` counts as `end`, so the last row stops there. The loop leaves before
    // stepping over a break at `end`, so no empty row follows it.
    for (qsizetype start = from;;) {
        qsizetype lineBreak = m_source.indexOf(QLatin1Char('\n'), start);
        if (lineBreak < 0 || lineBreak > end)
            lineBreak = end;
        if (lines.size() < 2)
            lines << QStringView(m_source).sliced(start, lineBreak - start);
        else
            m_lines.append({start, lineBreak});
        if (lineBreak >= end)
            break;
        start = lineBreak + 1;
    }
    m_header = SimpleMarkdown::splitRow(lines.value(0));
    const QList<SimpleMarkdown::Align> aligns = SimpleMarkdown::parseAligns(SimpleMarkdown::splitRow(lines.value(1)));
    // The header's cells set the number of columns for the whole table; value() gives a default
    // alignment where the second line has fewer cells.
    for (qsizetype c = 0; c < m_header.size(); ++c)
        m_aligns << MarkdownLayout::alignmentOf(aligns.value(c));
    m_cells.resize(m_lines.size());
    m_widths = m_longestWords = QList<qreal>(m_header.size(), 0);
    m_words = m_numbers = QList<bool>(m_header.size(), false);
    // One flat array, row by row: with 3 columns, row 2 column 1 is at 2 * 3 + 1 = 7. Row 0 is the
    // header here and in the arrays below.
    m_natural.assign(size_t(rowCount()) * size_t(m_header.size()), 0.f);
    m_heights.assign(size_t(rowCount()), 0);
    m_exact.assign(size_t(rowCount()), false);
    // One entry more than there are rows: entry r is the top of row r, and the last one is the
    // height of all rows together.
    m_tops.assign(size_t(rowCount()) + 1, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // Sets the line height, which the row estimates in layOutColumns() need.
    restyle();
    // The first rows at once, so that the first paint has their columns; the rest on later turns.
    measure(kMeasureBudgetMs, kFirstRows);
    // Forced, since the heights must be filled in even if the columns come out equal to the empty
    // list held so far.
    layOutColumns(m_laidWidth, true);
    // The height already known to the page: announceLater() stays silent until the height differs
    // from it.
    m_announced = heightForWidth(m_laidWidth);
    measureLater();
    // The new line height has to be in place before the rows are estimated again; forced, because
    // equal columns would otherwise keep the old heights.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        restyle();
        layOutColumns(m_laidWidth, true);
        announceLater();
        update();
    });
}

ReportNarrativeTable::~ReportNarrativeTable() = default;

// Drops the layouts shaped with the former style. The row heights still follow the old line height
// afterwards, so a forced layOutColumns() has to come next.
void ReportNarrativeTable::restyle()
{
    m_layouts.clear();
    m_lineHeight = bodyStyle(AppTheme::of(this)).lineHeight();
    m_rowHeight = 1 + kPadY * 2 + m_lineHeight;
}

// Row 0 is the header, so row r of the table is entry r - 1 of m_cells and m_lines. A row is split
// on first use and kept.
const QStringList &ReportNarrativeTable::cellsOf(int row) const
{
    if (row <= 0)
        return m_header;
    QStringList &cells = m_cells[row - 1];
    if (cells.isEmpty()) { // a row read has as many cells as the header, at least one
        const auto [start, end] = m_lines.at(row - 1);
        cells = SimpleMarkdown::splitRow(QStringView(m_source).sliced(start, end - start));
        // Short rows are filled up with empty cells and surplus cells dropped, so that every row
        // can be indexed by the header's columns.
        cells.resize(m_header.size());
    }
    return cells;
}

ReportNarrativeTable::Cell ReportNarrativeTable::styled(int row, int column) const
{
    const Theme &theme = AppTheme::of(this);
    Cell cell;
    cell.plain = MarkdownLayout::styledText(cellsOf(row).value(column), row == 0 ? headerStyle(theme) : bodyStyle(theme),
                                            MarkdownLayout::codeColor(theme), cell.formats);
    return cell;
}

// One cell of words is enough to make it a text column; a column with nothing but empty cells is
// not a figure column either.
bool ReportNarrativeTable::isFigureColumn(int column) const { return m_numbers.value(column) && !m_words.value(column); }

// Goes on from m_measured up to row `upTo` (not included) or until the budget is spent. Returns
// whether a column's width, longest word or kind changed, in which case the caller must fit the
// columns again; otherwise only the new rows need heights.
bool ReportNarrativeTable::measure(double budgetMs, qsizetype upTo)
{
    QElapsedTimer timer;
    timer.start();
    // The cells use at most three faces (body, bold, code): their metrics are made once a batch.
    QList<std::pair<QFont, QFontMetricsF>> metrics;
    // The reference points into the list, so it holds only until another font is added; each one
    // is used up before the next lookup.
    const auto metricsOf = [&metrics](const QFont &font) -> const QFontMetricsF & {
        for (const auto &[f, m] : metrics) {
            if (f == font)
                return m;
        }
        metrics.append({font, QFontMetricsF(font)});
        return metrics.constLast().second;
    };
    const qsizetype columns = m_widths.size();
    bool changed = false;
    while (m_measured < std::min<qsizetype>(upTo, rowCount())) {
        const int row = int(m_measured++);
        for (int c = 0; c < columns; ++c) {
            const Cell cell = styled(row, c);
            qreal width = 0;
            // The longest word too: a column of text is not made narrower than it. A word that
            // runs on from one face into another counts as two.
            qreal longest = 0;
            // The width is the sum over the format ranges, each measured in its own font; text
            // outside every range would not be counted.
            for (const QTextLayout::FormatRange &range : cell.formats) {
                const QFontMetricsF &m = metricsOf(range.format.font());
                const QStringView text = QStringView(cell.plain).sliced(range.start, range.length);
                width += m.horizontalAdvance(text.toString());
                // Only the few longest words by their letters are measured: a note of fifty
                // words costs three measurements, not fifty.
                std::array<QStringView, 3> longestWords{};
                for (const QStringView word : text.split(u' ', Qt::SkipEmptyParts)) {
                    // A word replaces the shortest of the three kept if it has more letters. Words
                    // of 4, 9, 2 and 6 letters leave 4, 9 and 6.
                    auto shorter = std::min_element(longestWords.begin(), longestWords.end(),
                                                    [](QStringView a, QStringView b) { return a.size() < b.size(); });
                    if (word.size() > shorter->size())
                        *shorter = word;
                }
                for (const QStringView word : longestWords) {
                    if (!word.isEmpty())
                        longest = std::max(longest, m.horizontalAdvance(word.toString()));
                }
            }
            width = std::ceil(width);
            // The stored value is rounded up, so small differences do not count as a change: after
            // 40.3 is stored as 41, a word of 40.8 leaves the columns alone.
            if (longest > m_longestWords.at(c)) {
                m_longestWords[c] = std::ceil(longest);
                changed = true;
            }
            m_natural[size_t(row) * size_t(columns) + size_t(c)] = float(width);
            if (width > m_widths.at(c)) {
                m_widths[c] = width;
                changed = true;
            }
            // A column holds figures until a cell of words is found in it.
            if (row > 0 && !m_words.at(c) && !cell.plain.trimmed().isEmpty()) {
                // The header is left out of this choice, as a title in words says nothing about
                // the cells below it.
                const bool figure = figures::isFigure(cell.plain);
                // Compared before the flag is set. The first figure in a column is a change, and
                // so is the first word after figures; a word in a column of no known kind is not,
                // since it was already treated as text.
                changed = changed || isFigureColumn(c) != figure;
                (figure ? m_numbers : m_words)[c] = true;
            }
        }
        // The clock is read only after every sixteenth row (15, 31, 47 and so on), so a batch may
        // overrun its budget by up to that many rows, but it always moves forward.
        if ((row & 15) == 15 && timer.nsecsElapsed() / 1e6 >= budgetMs)
            break;
    }
    return changed;
}

// Each turn measures a batch and queues the next, until all rows are measured and shaping takes
// over. With `this` as the context, a turn still queued when the table is destroyed does not run.
void ReportNarrativeTable::measureLater()
{
    if (isMeasured()) {
        shapeLater();
        return;
    }
    QTimer::singleShot(0, this, [this] {
        const qsizetype before = m_measured;
        if (measure(kMeasureBudgetMs, rowCount())) {
            layOutColumns(m_laidWidth, true); // a wider column moves the text of those right of it
            // Refitting may leave less to scroll, and the old offset could then lie past the
            // content's end.
            m_offset = std::clamp<qreal>(m_offset, 0, std::max<qreal>(0, contentWidth() - box().width()));
            update();
        } else {
            // The rows measured now are estimated from their widths.
            for (qsizetype r = before; r < m_measured; ++r) {
                // A row already painted has its true height, which an estimate must not overwrite.
                if (!m_exact[size_t(r)])
                    m_heights[size_t(r)] = estimate(int(r), m_columns);
            }
            // The tops up to and including that of row `before` still hold; those after it are
            // summed again when next asked for.
            m_topsValid = std::min(m_topsValid, before);
        }
        // The narrative is told once every row is measured, not at every batch.
        if (isMeasured())
            announceLater();
        measureLater();
    });
}

// The text widths of the columns at `width`, or their natural widths when there is no width yet.
QList<qreal> ReportNarrativeTable::columnsFor(int width) const
{
    if (width <= 0)
        return m_widths;
    QList<bool> figures;
    for (int c = 0; c < m_widths.size(); ++c)
        figures << isFigureColumn(c);
    // What is left for text after each column's grid line and two paddings and the closing grid
    // line. If the padding were 10, three columns in 600 px would share 600 - 3 * 21 - 1 = 536.
    return MarkdownLayout::fitColumns(m_widths, figures, width - m_widths.size() * (1 + kPadX * 2) - 1, m_longestWords);
}

// The mean estimated height of the measured rows without the header, standing in for rows not
// measured yet. With only the header measured, it is the height of a row of one line.
qreal ReportNarrativeTable::typical(const QList<qreal> &columns) const
{
    qreal sum = 0;
    for (int r = 1; r < m_measured; ++r)
        sum += estimate(r, columns);
    return m_measured > 1 ? sum / qreal(m_measured - 1) : m_rowHeight;
}

// The height from the natural widths alone, without shaping. A text cell 300 wide in a column of
// 100 gives 300 / 92 = 3.26, so 4 lines; the tallest cell decides. An unmeasured row counts as one
// line.
qreal ReportNarrativeTable::estimate(int row, const QList<qreal> &columns) const
{
    qreal lines = 1;
    if (row < m_measured) {
        const size_t at = size_t(row) * size_t(columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            const qreal natural = m_natural[at + size_t(c)];
            // Lines broken between words are a little shorter than the column.
            if (!isFigureColumn(c) && natural > columns.at(c) + 0.5)
                lines = std::max(lines, std::ceil(natural / std::max<qreal>(1, columns.at(c) * 0.92)));
        }
    }
    return 1 + kPadY * 2 + lines * m_lineHeight;
}

// Without `force`, columns that come out the same keep their layouts and true heights, so widening
// a table that already fits costs almost nothing. `force` is for when the widths or the line
// height behind the heights have changed.
void ReportNarrativeTable::layOutColumns(int width, bool force)
{
    m_laidWidth = width;
    const QList<qreal> columns = columnsFor(width);
    if (!force && columns == m_columns)
        return;
    m_columns = columns;
    m_lefts.clear();
    qreal x = 0;
    for (const qreal w : std::as_const(m_columns)) {
        // The left edge includes the column's own grid line, so its text starts 1 + kPadX further
        // right.
        m_lefts << x;
        x += 1 + kPadX * 2 + w;
    }
    m_layouts.clear();
    // The rows not yet measured are as tall as those measured, on average.
    const qreal unmeasured = typical(m_columns);
    for (int r = 0; r < rowCount(); ++r)
        m_heights[size_t(r)] = r < m_measured ? estimate(r, m_columns) : unmeasured;
    std::fill(m_exact.begin(), m_exact.end(), false);
    m_topsValid = 0;
    // Shaping starts over from the first row. A turn already queued reads this when it runs, so it
    // picks up the restart too.
    m_shapeNext = 0;
    shapeLater();
}

// Sums only from the first top that no longer holds, so a change far down a long table is cheap.
// m_tops[0] stays 0.
void ReportNarrativeTable::updateTops() const
{
    for (qsizetype r = m_topsValid; r < rowCount(); ++r)
        m_tops[size_t(r) + 1] = m_tops[size_t(r)] + m_heights[size_t(r)];
    m_topsValid = rowCount();
}

qreal ReportNarrativeTable::rowTop(int row) const
{
    updateTops();
    return m_tops[size_t(std::clamp(row, 0, rowCount()))];
}

qreal ReportNarrativeTable::rowHeightOf(int row) const { return m_heights[size_t(std::clamp(row, 0, rowCount() - 1))]; }

// The last row whose top is at or above `y`. With tops 0, 30, 75 and a total of 105, y = 30 gives
// row 1; y = -5 gives row 0 and y = 200 the last row, so a point outside still finds a row.
int ReportNarrativeTable::rowAt(qreal y) const
{
    updateTops();
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    return std::clamp(int(it - m_tops.cbegin()) - 1, 0, rowCount() - 1);
}

// Shapes the row's cells to count their lines, and returns whether its height changed. With `keep`
// the layouts stay for drawing; without it they are thrown away, so that shaping the whole table
// does not push the rows in sight out of m_layouts.
bool ReportNarrativeTable::makeExact(int row, bool keep) const
{
    if (m_exact[size_t(row)])
        return false;
    int lines = 1;
    for (int c = 0; c < m_columns.size(); ++c)
        lines = std::max(lines, keep ? layoutOf(row, c).lineCount() : shape(row, c)->lineCount());
    m_exact[size_t(row)] = true;
    const qreal height = 1 + kPadY * 2 + lines * m_lineHeight;
    // A correct estimate leaves the tops below it valid.
    if (height == m_heights[size_t(row)])
        return false;
    m_heights[size_t(row)] = height;
    m_topsValid = std::min<qsizetype>(m_topsValid, row);
    return true;
}

// Waits until every row is measured, because a later batch could still change the columns and
// discard the heights. At most one turn is queued at a time.
void ReportNarrativeTable::shapeLater()
{
    if (m_shapeQueued || !isMeasured() || m_shapeNext >= rowCount())
        return;
    m_shapeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_shapeQueued = false;
        QElapsedTimer timer;
        timer.start();
        bool changed = false;
        // makeExact() stands first in the `||`, so that it runs for each row even once `changed`
        // is true.
        while (m_shapeNext < rowCount() && timer.nsecsElapsed() / 1e6 < kMeasureBudgetMs)
            changed = makeExact(m_shapeNext++, false) || changed;
        // Remembered across turns: the last batch may change nothing while an earlier one did.
        if (changed)
            m_settling = true;
        // The narrative is told once the heights are all shaped, not at every batch.
        if (m_shapeNext >= rowCount() && m_settling) {
            m_settling = false;
            announceLater();
        }
        shapeLater();
    });
}

// Requests made before the queued turn runs are answered by that one turn. Height changes that
// cancel out send no signal, since the total is compared with the last one told.
void ReportNarrativeTable::announceLater()
{
    if (m_announceQueued)
        return;
    m_announceQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_announceQueued = false;
        const int height = heightForWidth(m_laidWidth);
        if (height == m_announced)
            return;
        m_announced = height;
        updateGeometry();
        emit heightChanged();
    });
}

int ReportNarrativeTable::heightForWidth(int width) const
{
    qreal rows = 0;
    // At the laid-out width the sum holds the true heights found so far; at any other width with
    // different columns the answer is an estimate and leaves the layout untouched.
    if (width == m_laidWidth || width <= 0) {
        rows = rowTop(rowCount());
    } else {
        const QList<qreal> columns = columnsFor(width);
        if (columns == m_columns) {
            rows = rowTop(rowCount());
        } else {
            // The estimate changes only as rows are measured (or the theme's line height): a
            // layout asking again and again at a few widths sums the rows once a width.
            const Estimate key{width, m_measured, m_lineHeight, 0};
            for (const Estimate &known : m_estimates) {
                if (known.width == key.width && known.measured == key.measured && known.lineHeight == key.lineHeight)
                    return known.height;
            }
            for (int r = 0; r < m_measured; ++r)
                rows += estimate(r, columns);
            rows += typical(columns) * qreal(rowCount() - m_measured);
            const int height = int(std::ceil(kGap + rows + 1 + kGap));
            // The kept estimates are filled in turn, so a new one overwrites the oldest.
            m_estimates[m_nextEstimate] = {width, m_measured, m_lineHeight, height};
            m_nextEstimate = (m_nextEstimate + 1) % int(m_estimates.size());
            return height;
        }
    }
    // The gap above and below, the rows, and the closing grid line under the last one.
    return int(std::ceil(kGap + rows + 1 + kGap));
}

qreal ReportNarrativeTable::contentWidth() const
{
    return m_lefts.isEmpty() ? 1 : m_lefts.constLast() + 1 + kPadX * 2 + m_columns.constLast() + 1;
}

qreal ReportNarrativeTable::columnLeft(int column) const { return m_lefts.value(column, 0); }

// The visible frame in the widget's coordinates: it shrinks to a narrow table, and its extra pixel
// is the bottom grid line. It does not move with m_offset.
QRectF ReportNarrativeTable::box() const
{
    return QRectF(0, kGap, std::min<qreal>(contentWidth(), width()), rowTop(rowCount()) + 1);
}

// Lines sit at multiples of m_lineHeight with the text centred in each, whatever the font's own
// height. makeExact() and hitTest() count on this when they turn lines into pixels and back.
std::unique_ptr<QTextLayout> ReportNarrativeTable::shape(int row, int column) const
{
    const Theme &theme = AppTheme::of(this);
    const Cell cell = styled(row, column);
    auto layout = std::make_unique<QTextLayout>(cell.plain, (row == 0 ? headerStyle(theme) : bodyStyle(theme)).font());
    layout->setFormats(cell.formats);
    QTextOption option(m_aligns.value(column, Qt::AlignLeft));
    // Words wrap within their column, a word wider than it where it must; figures never wrap.
    option.setWrapMode(isFigureColumn(column) ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (qreal y = 0;; y += m_lineHeight) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, m_columns.value(column)));
        line.setPosition(QPointF(0, y + (m_lineHeight - line.height()) / 2));
    }
    layout->endLayout();
    return layout;
}

// The returned reference holds only until a row not yet kept is asked for: with kKeptRows rows
// held, the whole store is emptied first. Cells are shaped one by one as needed.
const QTextLayout &ReportNarrativeTable::layoutOf(int row, int column) const
{
    auto it = m_layouts.find(row);
    if (it == m_layouts.end()) {
        if (m_layouts.size() >= size_t(kKeptRows))
            m_layouts.clear();
        it = m_layouts.emplace(row, std::vector<std::unique_ptr<QTextLayout>>(size_t(m_columns.size()))).first;
    }
    std::unique_ptr<QTextLayout> &slot = it->second[size_t(column)];
    if (!slot) {
        slot = shape(row, column);
        ++m_shapedCells;
    }
    return *slot;
}

QSize ReportNarrativeTable::sizeHint() const { return {int(std::ceil(contentWidth())), heightForWidth(m_laidWidth)}; }

QSize ReportNarrativeTable::minimumSizeHint() const { return {40, heightForWidth(m_laidWidth)}; }

void ReportNarrativeTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A change of height alone ends here, so the resize that follows an announced height does not
    // lay the columns out again.
    if (width() == m_laidWidth)
        return;
    layOutColumns(width(), false);
    m_offset = std::clamp<qreal>(m_offset, 0, std::max<qreal>(0, contentWidth() - box().width()));
    // Tab reaches a table wider than its box, for the keys that scroll it.
    setFocusPolicy(contentWidth() > box().width() + 0.5 ? Qt::StrongFocus : Qt::ClickFocus);
    announceLater();
}

//  8 above
//  ╭──────────┬──────────╮   the box: the table's width, at most the narrative's; its content
//  │ header   │ header   │   scrolls sideways under it only when even its narrowest columns
//  ├──────────┼──────────┤   are wider; 1 px grid lines between the cells
//  │ cell     │ a cell   │   a row as tall as its tallest cell: words wrap in the columns of
//  │          │ wrapped  │   text, figures never do
//  ╰──────────┴──────────╯
//  8 below
void ReportNarrativeTable::paintEvent(QPaintEvent *event)
{
    if (width() != m_laidWidth) // resized while hidden
        layOutColumns(width(), false);
    const Theme &theme = AppTheme::of(this);
    const MarkdownLayout::TablePalette palette = MarkdownLayout::tablePalette(theme);
    const qreal top = kGap;
    // The rows in sight are shaped first, so that they are drawn at their true heights (which
    // may bring others into sight).
    int firstRow = 0, lastRow = 0;
    bool reshaped = false;
    // The rows in sight are looked up anew in each pass, as the heights just found move the rows
    // below them. Rows that are already exact cost only a flag test, and four passes bound the
    // work of one paint.
    for (int pass = 0; pass < 4; ++pass) {
        firstRow = rowAt(event->rect().top() - top);
        lastRow = rowAt(event->rect().bottom() - top);
        bool changed = false;
        for (int r = firstRow; r <= lastRow; ++r)
            changed = makeExact(r, true) || changed;
        reshaped = reshaped || changed;
        if (!changed)
            break;
    }
    // Put off to a later turn, so that the page is not laid out in the middle of a paint.
    if (reshaped)
        announceLater();
    const QRectF frame = box();
    const QRectF content(frame.left() - m_offset, frame.top(), contentWidth(), frame.height());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(frame, MarkdownLayout::kTableRadius, MarkdownLayout::kTableRadius);
    p.setClipPath(clip);
    // The grid is what stays uncovered: the whole area gets the grid colour, and each cell is then
    // filled from 1 px right of and below its edges.
    p.fillRect(content.intersected(QRectF(event->rect()).adjusted(-1, -1, 1, 1)), palette.grid);
    for (int r = firstRow; r <= lastRow; ++r) {
        const qreal rowY = content.top() + rowTop(r) + 1;
        for (int c = 0; c < m_columns.size(); ++c) {
            const qreal left = content.left() + columnLeft(c) + 1;
            const qreal right = content.left() + (c + 1 < m_columns.size() ? columnLeft(c + 1) : contentWidth() - 1);
            p.fillRect(QRectF(left, rowY, right - left, rowHeightOf(r) - 1), r == 0 ? palette.header : palette.body);
        }
    }
    // The rounded clip cuts the grid lines at the corners, so the outline is drawn over them; the
    // half pixel puts a pen of 1 px on whole pixels.
    p.setPen(QPen(palette.grid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), MarkdownLayout::kTableRadius, MarkdownLayout::kTableRadius);

    QColor selection = theme.scheme.primary;
    selection.setAlphaF(0.25);
    const bool selecting = m_anchor.isValid() && m_cursor.isValid() && m_anchor != m_cursor;
    // Dragging up or left puts the cursor before the anchor, so the two are sorted first.
    const Position lo = std::min(m_anchor, m_cursor);
    const Position hi = std::max(m_anchor, m_cursor);
    p.setClipRect(frame, Qt::IntersectClip);
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 0; c < m_columns.size(); ++c) {
            const QPointF at(content.left() + columnLeft(c) + 1 + kPadX, content.top() + rowTop(r) + 1 + kPadY);
            if (at.x() > frame.right() || at.x() + m_columns.at(c) < frame.left())
                continue;
            const QTextLayout &layout = layoutOf(r, c);
            QList<QTextLayout::FormatRange> selections;
            const Position here{r, c, 0};
            // INT_MAX stands for the end of this cell: a cell takes part if it ends at or after
            // `lo` and starts at or before `hi`. Cells between the two ends are marked whole.
            if (selecting && Position{r, c, INT_MAX} >= lo && here <= hi) {
                const int start = (lo.row == r && lo.column == c) ? lo.offset : 0;
                const int end = (hi.row == r && hi.column == c) ? hi.offset : int(layout.text().size());
                if (end > start) {
                    QTextLayout::FormatRange range;
                    range.start = start;
                    range.length = end - start;
                    range.format.setBackground(selection);
                    selections << range;
                }
            }
            layout.draw(&p, at, selections);
        }
    }
}

// A point outside the rows or columns goes to the nearest row and to the first or last column, so
// a drag beyond the table still extends the selection. m_offset turns the point into the content's
// coordinates.
ReportNarrativeTable::Position ReportNarrativeTable::hitTest(const QPointF &point) const
{
    if (m_columns.isEmpty())
        return {};
    const QRectF frame = box();
    const int row = rowAt(point.y() - frame.top());
    const qreal x = point.x() - frame.left() + m_offset;
    int column = 0;
    while (column + 1 < m_columns.size() && x >= columnLeft(column + 1))
        ++column;
    const QTextLayout &layout = layoutOf(row, column);
    if (layout.lineCount() == 0)
        return {row, column, 0};
    // The line at that height in the cell (its first above it, its last below it).
    const qreal y = point.y() - frame.top() - rowTop(row) - 1 - kPadY;
    const int index = std::clamp(int(std::floor(y / m_lineHeight)), 0, layout.lineCount() - 1);
    return {row, column, layout.lineAt(index).xToCursor(x - columnLeft(column) - 1 - kPadX)};
}

// The selection runs in reading order, not as a rectangle. With 3 columns, row 1 column 2 to row 3
// column 0 gives the last cell of row 1, all of row 2 and the first cell of row 3, with tabs
// between cells, line breaks between rows and nothing after the end.
QString ReportNarrativeTable::text(Position from, Position to) const
{
    const Position lo = std::min(from, to);
    const Position hi = std::max(from, to);
    if (!lo.isValid() || lo == hi)
        return {};
    QString out;
    for (int r = lo.row; r <= hi.row && r < rowCount(); ++r) {
        const int firstColumn = r == lo.row ? lo.column : 0;
        const int lastColumn = r == hi.row ? hi.column : int(m_columns.size()) - 1;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            // The offsets were taken in the laid-out text, so plainText() must give the same
            // characters as styledText() does, or the copied text would be shifted.
            const QString plain = SimpleMarkdown::plainText(cellsOf(r).value(c));
            const int start = (r == lo.row && c == lo.column) ? lo.offset : 0;
            const int end = (r == hi.row && c == hi.column) ? hi.offset : int(plain.size());
            out += plain.mid(start, end - start);
            if (r < hi.row || c < lastColumn)
                out += c + 1 < m_columns.size() ? QLatin1Char('\t') : QLatin1Char('\n');
        }
    }
    return out;
}

QString ReportNarrativeTable::selectedText() const { return text(m_anchor, m_cursor); }

void ReportNarrativeTable::selectAll()
{
    if (m_columns.isEmpty())
        return;
    const int last = int(m_columns.size()) - 1;
    m_anchor = {0, 0, 0};
    // The end comes from the cell's plain text, so selecting everything shapes no rows.
    m_cursor = {rowCount() - 1, last, int(SimpleMarkdown::plainText(cellsOf(rowCount() - 1).value(last)).size())};
    update();
}

void ReportNarrativeTable::copySelection() const
{
    const QString selected = selectedText();
    // With nothing selected, the clipboard keeps what it holds.
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

void ReportNarrativeTable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // With both ends at one place nothing is selected, so a plain click clears the former
    // selection.
    m_anchor = m_cursor = hitTest(event->position());
    update();
}

void ReportNarrativeTable::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_anchor.isValid())
        return;
    m_cursor = hitTest(event->position());
    update();
}

void ReportNarrativeTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Position at = hitTest(event->position());
    if (!at.isValid())
        return;
    const auto [start, end] = MarkdownView::wordAround(layoutOf(at.row, at.column).text(), at.offset);
    // The anchor is the word's start, so dragging on with the button held keeps that start and
    // moves only the other end.
    m_anchor = {at.row, at.column, start};
    m_cursor = {at.row, at.column, end};
    update();
}

void ReportNarrativeTable::keyPressEvent(QKeyEvent *event)
{
    if (MarkdownView::selectionKey(event, [this] { copySelection(); }, [this] { selectAll(); }))
        return;
    // Wider than its box, it scrolls sideways by keys as by the wheel.
    const qreal room = std::max<qreal>(0, contentWidth() - box().width());
    const int key = event->key();
    // With nothing to scroll or a modifier held, the key goes on to QWidget instead of being used
    // up here.
    if (room > 0 && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)) {
        const qreal offset = key == Qt::Key_Left ? m_offset - 48 : key == Qt::Key_Right ? m_offset + 48 : key == Qt::Key_Home ? 0 : room;
        // Near an edge the step is cut short: with 100 px of room and an offset of 80, Right stops
        // at 100, not 128.
        m_offset = std::clamp<qreal>(offset, 0, room);
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReportNarrativeTable::wheelEvent(QWheelEvent *event)
{
    QPoint delta = event->angleDelta();
    // Shift turns an upright wheel into a sideways one, unless the device already reports a
    // sideways movement.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const qreal room = std::max<qreal>(0, contentWidth() - box().width());
    // An ignored event goes on to the parent, so the page still scrolls while the pointer is over
    // the table.
    if (delta.x() == 0 || room <= 0) {
        event->ignore();
        return;
    }
    // Half the angle in pixels: a usual wheel notch of 120 moves the content by 60.
    m_offset = std::clamp<qreal>(m_offset - delta.x() / 2.0, 0, room);
    update();
    event->accept();
}

void ReportNarrativeTable::contextMenuEvent(QContextMenuEvent *event)
{
    MarkdownView::selectionMenu(this, event->globalPos(), !selectedText().isEmpty(), [this] { copySelection(); },
                                [this] { selectAll(); });
}
