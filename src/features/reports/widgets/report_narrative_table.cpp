#include "src/features/reports/widgets/report_narrative_table.h"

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
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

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

ReportNarrativeTable::ReportNarrativeTable(const QString &text, qsizetype from, qsizetype end, QWidget *parent)
    : QWidget(parent), m_source(text)
{
    end = std::clamp<qsizetype>(end, from, m_source.size());
    // Only where the lines are is found now; each row's cells are read when first asked for.
    QList<QStringView> lines;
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
    for (qsizetype c = 0; c < m_header.size(); ++c)
        m_aligns << MarkdownLayout::alignmentOf(aligns.value(c));
    m_cells.resize(m_lines.size());
    m_widths = QList<qreal>(m_header.size(), 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    restyle();
    // The first rows at once, so that the first paint has their columns; the rest on later turns.
    measure(kMeasureBudgetMs, kFirstRows);
    measureLater();
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        restyle();
        update();
    });
}

ReportNarrativeTable::~ReportNarrativeTable() = default;

void ReportNarrativeTable::restyle()
{
    m_layouts.clear();
    m_lineHeight = bodyStyle(AppTheme::of(this)).lineHeight();
    m_rowHeight = 1 + kPadY * 2 + m_lineHeight;
    m_height = int(std::ceil(kGap + rowCount() * m_rowHeight + 1 + kGap));
}

const QStringList &ReportNarrativeTable::cellsOf(int row) const
{
    if (row <= 0)
        return m_header;
    QStringList &cells = m_cells[row - 1];
    if (cells.isEmpty()) { // a row read has as many cells as the header, at least one
        const auto [start, end] = m_lines.at(row - 1);
        cells = SimpleMarkdown::splitRow(QStringView(m_source).sliced(start, end - start));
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

bool ReportNarrativeTable::measure(double budgetMs, qsizetype upTo)
{
    QElapsedTimer timer;
    timer.start();
    // The cells use at most three faces (body, bold, code): their metrics are made once a batch.
    QList<std::pair<QFont, QFontMetricsF>> metrics;
    const auto metricsOf = [&metrics](const QFont &font) -> const QFontMetricsF & {
        for (const auto &[f, m] : metrics) {
            if (f == font)
                return m;
        }
        metrics.append({font, QFontMetricsF(font)});
        return metrics.constLast().second;
    };
    bool grew = false;
    while (m_measured < std::min<qsizetype>(upTo, rowCount())) {
        const int row = int(m_measured++);
        for (int c = 0; c < m_widths.size(); ++c) {
            const Cell cell = styled(row, c);
            qreal width = 0;
            for (const QTextLayout::FormatRange &range : cell.formats)
                width += metricsOf(range.format.font()).horizontalAdvance(cell.plain.mid(range.start, range.length));
            width = std::ceil(width);
            if (width > m_widths.at(c)) {
                m_widths[c] = width;
                grew = true;
            }
        }
        if ((row & 15) == 15 && timer.nsecsElapsed() / 1e6 >= budgetMs)
            break;
    }
    if (grew || m_lefts.isEmpty()) {
        m_lefts.clear();
        qreal x = 0;
        for (const qreal w : std::as_const(m_widths)) {
            m_lefts << x;
            x += 1 + kPadX * 2 + w;
        }
    }
    return grew;
}

void ReportNarrativeTable::measureLater()
{
    if (isMeasured())
        return;
    QTimer::singleShot(0, this, [this] {
        if (measure(kMeasureBudgetMs, rowCount())) {
            m_layouts.clear(); // a wider column moves the text of those right of it
            m_offset = std::clamp<qreal>(m_offset, 0, std::max<qreal>(0, contentWidth() - box().width()));
            update();
        }
        measureLater();
    });
}

qreal ReportNarrativeTable::contentWidth() const
{
    return m_lefts.isEmpty() ? 1 : m_lefts.constLast() + 1 + kPadX * 2 + m_widths.constLast() + 1;
}

qreal ReportNarrativeTable::columnLeft(int column) const { return m_lefts.value(column, 0); }

QRectF ReportNarrativeTable::box() const
{
    return QRectF(0, kGap, std::min<qreal>(contentWidth(), width()), rowCount() * m_rowHeight + 1);
}

const QTextLayout &ReportNarrativeTable::layoutOf(int row, int column) const
{
    auto it = m_layouts.find(row);
    if (it == m_layouts.end()) {
        if (m_layouts.size() >= size_t(kKeptRows))
            m_layouts.clear();
        it = m_layouts.emplace(row, std::vector<std::unique_ptr<QTextLayout>>(size_t(m_widths.size()))).first;
    }
    std::unique_ptr<QTextLayout> &slot = it->second[size_t(column)];
    if (!slot) {
        const Theme &theme = AppTheme::of(this);
        const Cell cell = styled(row, column);
        slot = std::make_unique<QTextLayout>(cell.plain, (row == 0 ? headerStyle(theme) : bodyStyle(theme)).font());
        slot->setFormats(cell.formats);
        QTextOption option(m_aligns.value(column, Qt::AlignLeft));
        option.setWrapMode(QTextOption::NoWrap);
        slot->setTextOption(option);
        slot->setCacheEnabled(true);
        slot->beginLayout();
        QTextLine line = slot->createLine();
        if (line.isValid()) {
            line.setLineWidth(std::max<qreal>(1, m_widths.at(column)));
            line.setPosition(QPointF(0, (m_lineHeight - line.height()) / 2));
        }
        slot->endLayout();
        ++m_shapedCells;
    }
    return *slot;
}

QSize ReportNarrativeTable::sizeHint() const { return {int(std::ceil(contentWidth())), m_height}; }

QSize ReportNarrativeTable::minimumSizeHint() const { return {40, m_height}; }

//  8 above
//  ╭──────────┬──────────╮   the box: the table's width, at most the narrative's; its content
//  │ header   │ header   │   scrolls sideways under it
//  ├──────────┼──────────┤   every row one line high, 1 px grid lines between the cells
//  │ cell     │ cell     │
//  ╰──────────┴──────────╯
//  8 below
void ReportNarrativeTable::paintEvent(QPaintEvent *event)
{
    const Theme &theme = AppTheme::of(this);
    const MarkdownLayout::TablePalette palette = MarkdownLayout::tablePalette(theme);
    const QRectF frame = box();
    const QRectF content(frame.left() - m_offset, frame.top(), contentWidth(), frame.height());
    const int firstRow = std::clamp(int((event->rect().top() - frame.top()) / m_rowHeight), 0, rowCount() - 1);
    const int lastRow = std::clamp(int((event->rect().bottom() - frame.top()) / m_rowHeight), 0, rowCount() - 1);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(frame, MarkdownLayout::kTableRadius, MarkdownLayout::kTableRadius);
    p.setClipPath(clip);
    p.fillRect(content.intersected(QRectF(event->rect()).adjusted(-1, -1, 1, 1)), palette.grid);
    for (int r = firstRow; r <= lastRow; ++r) {
        const qreal top = content.top() + r * m_rowHeight + 1;
        for (int c = 0; c < m_widths.size(); ++c) {
            const qreal left = content.left() + columnLeft(c) + 1;
            const qreal right = content.left() + (c + 1 < m_widths.size() ? columnLeft(c + 1) : contentWidth() - 1);
            p.fillRect(QRectF(left, top, right - left, m_rowHeight - 1), r == 0 ? palette.header : palette.body);
        }
    }
    p.setPen(QPen(palette.grid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), MarkdownLayout::kTableRadius, MarkdownLayout::kTableRadius);

    QColor selection = theme.scheme.primary;
    selection.setAlphaF(0.25);
    const bool selecting = m_anchor.isValid() && m_cursor.isValid() && m_anchor != m_cursor;
    const Position lo = std::min(m_anchor, m_cursor);
    const Position hi = std::max(m_anchor, m_cursor);
    p.setClipRect(frame, Qt::IntersectClip);
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 0; c < m_widths.size(); ++c) {
            const QPointF at(content.left() + columnLeft(c) + 1 + kPadX, content.top() + r * m_rowHeight + 1 + kPadY);
            if (at.x() > frame.right() || at.x() + m_widths.at(c) < frame.left())
                continue;
            const QTextLayout &layout = layoutOf(r, c);
            QList<QTextLayout::FormatRange> selections;
            const Position here{r, c, 0};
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

ReportNarrativeTable::Position ReportNarrativeTable::hitTest(const QPointF &point) const
{
    if (m_widths.isEmpty())
        return {};
    const QRectF frame = box();
    const int row = std::clamp(int(std::floor((point.y() - frame.top()) / m_rowHeight)), 0, rowCount() - 1);
    const qreal x = point.x() - frame.left() + m_offset;
    int column = 0;
    while (column + 1 < m_widths.size() && x >= columnLeft(column + 1))
        ++column;
    const QTextLayout &layout = layoutOf(row, column);
    const qreal inCell = x - columnLeft(column) - 1 - kPadX;
    const QTextLine line = layout.lineCount() ? layout.lineAt(0) : QTextLine();
    return {row, column, line.isValid() ? line.xToCursor(inCell) : 0};
}

QString ReportNarrativeTable::text(Position from, Position to) const
{
    const Position lo = std::min(from, to);
    const Position hi = std::max(from, to);
    if (!lo.isValid() || lo == hi)
        return {};
    QString out;
    for (int r = lo.row; r <= hi.row && r < rowCount(); ++r) {
        const int firstColumn = r == lo.row ? lo.column : 0;
        const int lastColumn = r == hi.row ? hi.column : int(m_widths.size()) - 1;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const QString plain = SimpleMarkdown::plainText(cellsOf(r).value(c));
            const int start = (r == lo.row && c == lo.column) ? lo.offset : 0;
            const int end = (r == hi.row && c == hi.column) ? hi.offset : int(plain.size());
            out += plain.mid(start, end - start);
            if (r < hi.row || c < lastColumn)
                out += c + 1 < m_widths.size() ? QLatin1Char('\t') : QLatin1Char('\n');
        }
    }
    return out;
}

QString ReportNarrativeTable::selectedText() const { return text(m_anchor, m_cursor); }

void ReportNarrativeTable::selectAll()
{
    if (m_widths.isEmpty())
        return;
    const int last = int(m_widths.size()) - 1;
    m_anchor = {0, 0, 0};
    m_cursor = {rowCount() - 1, last, int(SimpleMarkdown::plainText(cellsOf(rowCount() - 1).value(last)).size())};
    update();
}

void ReportNarrativeTable::copySelection() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

void ReportNarrativeTable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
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
    m_anchor = {at.row, at.column, start};
    m_cursor = {at.row, at.column, end};
    update();
}

void ReportNarrativeTable::keyPressEvent(QKeyEvent *event)
{
    if (!MarkdownView::selectionKey(event, [this] { copySelection(); }, [this] { selectAll(); }))
        QWidget::keyPressEvent(event);
}

void ReportNarrativeTable::wheelEvent(QWheelEvent *event)
{
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const qreal room = std::max<qreal>(0, contentWidth() - box().width());
    if (delta.x() == 0 || room <= 0) {
        event->ignore();
        return;
    }
    m_offset = std::clamp<qreal>(m_offset - delta.x() / 2.0, 0, room);
    update();
    event->accept();
}

void ReportNarrativeTable::contextMenuEvent(QContextMenuEvent *event)
{
    MarkdownView::selectionMenu(this, event->globalPos(), !selectedText().isEmpty(), [this] { copySelection(); },
                                [this] { selectAll(); });
}
