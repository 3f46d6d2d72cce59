#include "src/features/reports/widgets/report_narrative.h"

#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/markdown/simple_markdown.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/features/reports/widgets/report_narrative_table.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

ReportNarrative::ReportNarrative(const QString &markdown, bool whole, QWidget *parent) : QWidget(parent), m_text(markdown)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QFontMetrics metrics = fontMetrics();
    m_averageChar = metrics.averageCharWidth();
    m_lineSpacing = metrics.lineSpacing();
    if (whole) {
        while (!isComplete())
            addSlice();
        m_announced = true;
        return;
    }
    addSlice();
    m_announced = isComplete();
    if (isComplete())
        return;
    // The window paints the first slice before the next is laid out: a turn of the event loop
    // after the next.
    m_workQueued = true;
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &ReportNarrative::work); });
}

QList<MarkdownView *> ReportNarrative::views() const
{
    QList<MarkdownView *> out;
    for (const Part &part : m_parts) {
        if (!part.table)
            out << static_cast<MarkdownView *>(part.view);
    }
    return out;
}

QList<ReportNarrativeTable *> ReportNarrative::tables() const
{
    QList<ReportNarrativeTable *> out;
    for (const Part &part : m_parts) {
        if (part.table)
            out << static_cast<ReportNarrativeTable *>(part.view);
    }
    return out;
}

bool ReportNarrative::laidOut() const
{
    return std::all_of(m_parts.cbegin(), m_parts.cend(), [this](const Part &part) { return part.laidWidth == m_width; });
}

bool ReportNarrative::isSettled() const { return isComplete() && m_width > 0 && laidOut(); }

void ReportNarrative::addSlice()
{
    const Cut cut = nextCut(m_text, m_cut, kSliceChars);
    // A long table reads its rows from the narrative's own text as it needs them.
    QWidget *view = nullptr;
    if (cut.table) {
        auto *table = new ReportNarrativeTable(m_text, m_cut, cut.end, this);
        // Its rows grow taller as they are shaped at the width: the slices below move down.
        connect(table, &ReportNarrativeTable::heightChanged, this, [this] {
            stack();
            if (isSettled())
                updateGeometry();
        });
        view = table;
    } else {
        auto *text = new MarkdownView(m_text.mid(m_cut, cut.end - m_cut), {}, this);
        // A table's notes wrap within the narrative's width, as they do on paper.
        text->setTables(MarkdownLayout::Tables::Wrap);
        view = text;
    }
    if (m_parts.isEmpty())
        view->setObjectName(QStringLiteral("report-narrative-view"));
    Part part{view, cut.end - m_cut, cut.table};
    part.start = m_cut;
    part.end = part.cutEnd = cut.end;
    part.joinsNext = !cut.table && cut.next == cut.end && cut.end < m_text.size();
    m_parts.append(part);
    m_cut = cut.next;
    if (m_width > 0)
        layOut(m_parts.last());
    stack();
    view->show();
}

void ReportNarrative::layOut(Part &part)
{
    if (part.joinsNext)
        endOnWholeLine(part);
    part.height = part.view->heightForWidth(m_width);
    part.laidWidth = m_width;
}

void ReportNarrative::endOnWholeLine(Part &part)
{
    auto *view = static_cast<MarkdownView *>(part.view);
    const QString cut = m_text.mid(part.start, part.cutEnd - part.start);
    if (view->text() != cut)
        view->setText(cut);
    qsizetype end = part.cutEnd;
    const std::shared_ptr<const MarkdownLayout> layout = view->layoutFor(m_width);
    if (layout->pieces().size() == 1 && layout->pieces().front().layout) {
        const QTextLayout &lines = *layout->pieces().front().layout;
        // The last line's start, else an earlier one's where the last begins inside a bold or
        // code run (the pieces are cut between runs).
        for (int i = lines.lineCount() - 1; i >= 1; --i) {
            const QTextLine line = lines.lineAt(i);
            const qsizetype at = sourceOffset(cut, line.textStart());
            const QString shown = lines.text().mid(line.textStart(), 8);
            if (at > 0 && QStringView(cut).sliced(at).startsWith(shown)) {
                end = part.start + at;
                break;
            }
        }
    }
    if (end != part.cutEnd)
        view->setText(m_text.mid(part.start, end - part.start));
    part.end = end;
    part.chars = end - part.start;
    // The next piece starts where this one now ends.
    const qsizetype index = &part - m_parts.constData();
    if (index >= 0 && index + 1 < m_parts.size()) {
        Part &next = m_parts[index + 1];
        if (next.start != end) {
            next.start = end;
            if (!next.table) {
                static_cast<MarkdownView *>(next.view)->setText(m_text.mid(next.start, next.cutEnd - next.start));
                next.end = next.cutEnd;
                next.chars = next.end - next.start;
            }
            next.laidWidth = 0;
        }
    } else if (index + 1 == m_parts.size()) {
        m_cut = end;
    }
}

qsizetype ReportNarrative::sourceOffset(QStringView markdown, qsizetype shown)
{
    qsizetype counted = 0; // characters shown before `from`
    qsizetype from = 0;
    for (auto it = SimpleMarkdown::inlineMarkers().globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype plain = m.capturedStart(0) - from;
        if (shown < counted + plain)
            return from + (shown - counted);
        counted += plain;
        const qsizetype inner = m.capturedLength(1) > 0 ? m.capturedLength(1) : m.capturedLength(2);
        if (shown < counted + inner)
            return -1;
        counted += inner;
        from = m.capturedEnd(0);
    }
    return from + (shown - counted);
}

int ReportNarrative::overlapAbove(qsizetype index) const
{
    return index > 0 && m_parts.at(index - 1).joinsNext ? int(2 * MarkdownLayout::kParagraphPad) : 0;
}

int ReportNarrative::partHeight(const Part &part, int width) const
{
    // A long table answers from its rows' heights (estimated where not yet shaped).
    if (part.table)
        return part.view->heightForWidth(width);
    if (part.laidWidth == width)
        return part.height;
    // Laid out at another width: its lines grow fewer as it grows wider.
    if (part.laidWidth > 0)
        return int(std::ceil(double(part.height) * part.laidWidth / std::max(width, 1)));
    // Never laid out: its characters at the font's average width.
    return int(std::ceil(std::ceil(double(part.chars) * m_averageChar / std::max(width, 1)) * m_lineSpacing));
}

int ReportNarrative::heightForWidth(int width) const
{
    // Nothing is laid out for the question: each slice answers from its height where it was laid
    // out. While slices are still coming, the height is scaled to the whole text (the shown
    // slices and the line breaks after them, against the whole text and one more).
    double height = 0;
    for (qsizetype i = 0; i < m_parts.size(); ++i)
        height += partHeight(m_parts.at(i), width) - overlapAbove(i);
    if (!isComplete() && m_cut > 0)
        height *= double(m_text.size() + 1) / double(m_cut);
    return int(std::ceil(height));
}

QSize ReportNarrative::sizeHint() const
{
    const int w = width() > 1 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize ReportNarrative::minimumSizeHint() const { return {40, 0}; }

void ReportNarrative::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the page has given the narrative its width there is nothing to lay out at (a new
    // widget's own width is a placeholder).
    const int w = width();
    if (w <= 1 || !testAttribute(Qt::WA_Resized))
        return;
    if (w != m_width) {
        // A window's change of size may lay the page out at several widths in one turn: the
        // slices are laid out at the last on the next turns (those in sight are painted at it
        // meanwhile), placed by their estimated heights until then.
        m_width = w;
        workLater();
    }
    stack();
}

void ReportNarrative::layOutPending()
{
    if (m_width <= 0)
        return;
    QElapsedTimer timer;
    timer.start();
    // What is laid out anew counts (a slice whose layout at this width is cached costs nothing).
    const qint64 before = MarkdownLayout::charsLaidOut();
    const auto laid = [before] { return MarkdownLayout::charsLaidOut() - before; };
    const auto pending = [this](const Part &part) { return part.laidWidth != m_width; };
    // The slices in sight (where they were placed at the width before) first: they are painted
    // at this width anyway, and the reader sees where they go.
    const QRect seen = visibleRegion().boundingRect();
    for (Part &part : m_parts) {
        if (pending(part) && part.laidWidth > 0 && !seen.isEmpty() && part.view->geometry().intersects(seen))
            layOut(part);
    }
    for (Part &part : m_parts) {
        if (laid() >= kTurnChars || timer.nsecsElapsed() / 1e6 >= kTurnBudgetMs)
            break;
        if (pending(part))
            layOut(part);
    }
}

void ReportNarrative::workLater()
{
    if (m_workQueued || isSettled())
        return;
    m_workQueued = true;
    QTimer::singleShot(0, this, &ReportNarrative::work);
}

void ReportNarrative::work()
{
    m_workQueued = false;
    QElapsedTimer timer;
    timer.start();
    const qint64 before = MarkdownLayout::charsLaidOut();
    layOutPending();
    const bool ready = m_width <= 0 || laidOut();
    while (ready && !isComplete() && MarkdownLayout::charsLaidOut() - before < kTurnChars && timer.nsecsElapsed() / 1e6 < kTurnBudgetMs)
        addSlice();
    stack();
    if (isSettled())
        settle();
    else
        workLater();
}

void ReportNarrative::settle()
{
    // From an estimate to the true height: the page is laid out again, once.
    if (heightForWidth(m_width) != height())
        updateGeometry();
    if (!m_announced) {
        m_announced = true;
        emit completed();
    }
}

void ReportNarrative::stack()
{
    if (m_width <= 0)
        return;
    int y = 0;
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        const Part &part = m_parts.at(i);
        const int h = partHeight(part, m_width);
        y -= overlapAbove(i);
        part.view->setGeometry(0, y, m_width, h);
        y += h;
    }
}

qsizetype ReportNarrative::longTableEnd(QStringView text, qsizetype from, int size, bool toItsEnd)
{
    const auto lineEnd = [&text](qsizetype start) {
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), start);
        return lineBreak < 0 ? text.size() : lineBreak;
    };
    const qsizetype headerEnd = lineEnd(from);
    if (headerEnd >= text.size() || !text.sliced(from, headerEnd - from).contains(QLatin1Char('|')))
        return -1;
    const qsizetype ruleEnd = lineEnd(headerEnd + 1);
    if (!SimpleMarkdown::isSeparatorRow(text.sliced(headerEnd + 1, ruleEnd - headerEnd - 1)))
        return -1;
    // The rows, as the reader takes them: lines holding "|" that are no separator row.
    qsizetype end = ruleEnd;
    while (end < text.size() && (toItsEnd || end - from <= size)) {
        const qsizetype next = lineEnd(end + 1);
        const QStringView line = text.sliced(end + 1, next - end - 1);
        if (!line.contains(QLatin1Char('|')) || SimpleMarkdown::isSeparatorRow(line))
            break;
        end = next;
    }
    return end - from > size ? end : -1;
}

qsizetype ReportNarrative::lineCut(QStringView text, qsizetype start, qsizetype end, int size)
{
    const QStringView line = text.sliced(start, end - start);
    // The bold and code runs near the cut, which it must not split.
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (auto it = SimpleMarkdown::inlineMarkers().globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(0) > 2 * qsizetype(size))
            break;
        runs.append({m.capturedStart(0), m.capturedEnd(0)});
    }
    const auto inRun = [&runs](qsizetype at) {
        return std::any_of(runs.cbegin(), runs.cend(), [at](const auto &run) { return at > run.first && at < run.second; });
    };
    // After a sentence, else after any blank; the next piece starts with a letter, so that it
    // reads as a paragraph (not a heading, an item or a rule).
    qsizetype blank = -1;
    for (qsizetype at = size; at < 2 * size && at < line.size(); ++at) {
        if (line.at(at - 1) != QLatin1Char(' ') || !line.at(at).isLetter() || inRun(at))
            continue;
        if (at >= 2 && QStringView(u".!?").contains(line.at(at - 2)))
            return start + at;
        if (blank < 0)
            blank = at;
    }
    if (blank >= 0)
        return start + blank;
    // A line without a blank to cut at: where no run and no character is split.
    for (qsizetype at = size; at < line.size(); ++at) {
        if (!inRun(at) && !line.at(at).isLowSurrogate())
            return start + at;
    }
    return end;
}

ReportNarrative::Cut ReportNarrative::nextCut(QStringView text, qsizetype from, int size)
{
    if (const qsizetype end = longTableEnd(text, from, size); end >= 0)
        return {end, end + 1, true};
    qsizetype chars = 0;
    bool previousInTable = false;
    for (qsizetype start = from;;) {
        const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = lineBreak < 0 ? text.size() : lineBreak;
        const QStringView line = text.sliced(start, end - start);
        // A table's lines all hold "|": the cut goes only where one of the two lines has none.
        const bool inTable = line.contains(QLatin1Char('|'));
        const bool longParagraph = !inTable && line.size() > 2 * std::max(size, kSliceChars)
            && SimpleMarkdown::read(line.left(40).toString()).value(0).kind == SimpleMarkdown::Block::Kind::Paragraph;
        if (start > from) {
            if (chars >= size && !(inTable && previousInTable))
                return {start - 1, start, false};
            // A long table or a long paragraph line starts a slice of its own.
            if ((inTable && !previousInTable && longTableEnd(text, start, size, false) >= 0) || longParagraph)
                return {start - 1, start, false};
        } else if (longParagraph) {
            const qsizetype cut = lineCut(text, start, end, std::max(size, kSliceChars));
            if (cut < end)
                return {cut, cut, false};
        }
        chars += end - start + 1;
        previousInTable = inTable;
        if (lineBreak < 0)
            return {text.size(), text.size() + 1, false};
        start = lineBreak + 1;
    }
}

QStringList ReportNarrative::slices(const QString &markdown, int size)
{
    QStringList out;
    for (qsizetype from = 0; from <= markdown.size();) {
        const Cut cut = nextCut(markdown, from, size);
        out << markdown.mid(from, cut.end - from);
        from = cut.next;
    }
    return out;
}
