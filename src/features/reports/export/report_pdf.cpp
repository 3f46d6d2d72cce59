#include "src/features/reports/export/report_pdf.h"

#include "src/core/text/figures.h"
#include "src/design/brisko_type.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_fields.h"
#include "src/features/reports/models/report_format.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>

namespace report_pdf {

// One unbreakable piece of the body: a line of text, a table row, a row of metric cells.
struct Atom {
    double height = 0;
    double gapBefore = 0;
    bool keepWithNext = false; // a section title stays with what follows it
    qsizetype header = -1;     // a table's body row: its header row, painted again atop a new page
    bool landscape = false;    // printed on a landscape page (a table too wide for an upright one)
    bool pageBreak = false;    // starts a page of its own
    std::function<void(QPainter &, double y)> paint;
};

} // namespace report_pdf

using report_pdf::Atom;

namespace {

constexpr double kLeft = 40, kTop = 40, kRight = 40, kBottom = 48;
constexpr double kBodyWidth = ReportPdfDocument::kPageWidth - kLeft - kRight; // 515.28

// A page's measures, upright or on its side (the same paper turned).
double pageWidthOf(bool landscape) { return landscape ? ReportPdfDocument::kPageHeight : ReportPdfDocument::kPageWidth; }
double pageHeightOf(bool landscape) { return landscape ? ReportPdfDocument::kPageWidth : ReportPdfDocument::kPageHeight; }
double bodyWidthOf(bool landscape) { return pageWidthOf(landscape) - kLeft - kRight; }

const QColor kGrey(97, 97, 97);
const QColor kLightGrey(117, 117, 117);
const QColor kRule(0xE0, 0xE0, 0xE0);
const QColor kBrand(0x15, 0x65, 0xC0);
const QColor kCellFill(0xF5, 0xF5, 0xF5);
const QColor kInk(0x21, 0x21, 0x21);

QFont fontOf(int points, bool bold = false)
{
    QFont font(ReportPdfDocument::fontFamily());
    // One unit of the layout is one point, so a pixel size in units is a size in points.
    font.setPixelSize(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setKerning(true);
    // One glyph a character in Latin text: a ligature ("ff" in "Coffee") or a contextual form (the
    // hyphen between figures) has no character of its own in the document, so copied or searched
    // text would lose those letters. Text of other scripts is shaped (shapedFor).
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Whether a text needs shaping to be read: any script beyond the alphabets that print a glyph a
// letter (Latin, Greek, Cyrillic) with figures and punctuation. Arabic joins its letters, Hebrew
// and the Indic scripts place their marks, and so on.
bool needsShaping(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x250)
            continue;
        switch (c.script()) {
        case QChar::Script_Latin:
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
            break;
        default:
            return true;
        }
    }
    return false;
}

// The font a text is measured and printed in: `font`, shaped where the text is not plain Latin.
QFont shapedFor(const QFont &font, QStringView text)
{
    if (!needsShaping(text))
        return font;
    QFont shaped = font;
    shaped.setStyleStrategy(QFont::PreferDefault);
    return shaped;
}


double lineHeight(const QFont &font, double extra = 0)
{
    const QFontMetricsF fm(font);
    return fm.ascent() + fm.descent() + extra;
}

} // namespace

// One line as the document prints it. The PDF engine drops everything after a tab when the page
// is painted scaled, and draws nothing for a line break, so "\tsub-point" would vanish and
// "Line one\nLine two" would run together: tabs become blanks to the next stop of four columns,
// and every other break or control character a blank.
QString reportPdfPrintable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype column = 0;
    for (const QChar c : text) {
        if (c == u'\t') {
            const qsizetype blanks = 4 - column % 4;
            out += QString(blanks, u' ');
            column += blanks;
            continue;
        }
        const bool lineBreak = c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
        out += lineBreak || (c.category() == QChar::Other_Control) ? QChar(u' ') : c;
        ++column;
    }
    return out;
}

namespace {

void drawTextLine(QPainter &p, const QFont &font, const QColor &colour, const QRectF &box, const QString &raw,
                  Qt::Alignment align = Qt::AlignLeft)
{
    const QString text = reportPdfPrintable(raw);
    const QFont shaped = shapedFor(font, text);
    const QFontMetricsF fm(shaped);
    const QString shown = fm.horizontalAdvance(text) <= box.width() + 0.01 ? text : fm.elidedText(text, Qt::ElideRight, box.width());
    const double width = fm.horizontalAdvance(shown);
    // A line written right to left reads from its right edge, in its own direction.
    const bool rightToLeft = text.isRightToLeft();
    if (rightToLeft && !(align & (Qt::AlignRight | Qt::AlignHCenter)))
        align = Qt::AlignRight;
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - width;
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    p.setFont(shaped);
    p.setPen(colour);
    if (!rightToLeft) {
        p.drawText(QPointF(x, box.top() + fm.ascent()), shown);
        return;
    }
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::RightToLeft);
    p.drawText(QRectF(x, box.top(), width + 1, box.height()), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine, shown);
    p.setLayoutDirection(direction);
}

// Widths of texts on one line in a font, each shaped where it is not plain Latin, as
// drawTextLine prints it.
class Advance {
public:
    // `mixed`: whether the texts measured may need shaping (a text of plain Latin holds no part
    // that does).
    explicit Advance(const QFont &font, bool mixed = true) : m_plain(font), m_shaped(shapedFor(font, u"\u0627")), m_mixed(mixed) {}
    double operator()(const QString &text) const
    {
        return (m_mixed && needsShaping(text) ? m_shaped : m_plain).horizontalAdvance(text);
    }
    double operator()(QStringView text) const { return operator()(text.toString()); }

private:
    QFontMetricsF m_plain;
    QFontMetricsF m_shaped;
    bool m_mixed;
};

// Breaks `text` into lines no wider than `width`, between its pieces (figures::breakPieces): a
// figure, with the code or unit beside it, is never cut; a word without one only where it alone
// is wider than the line.
QStringList wrap(const QString &raw, const QFont &font, double width)
{
    const QString text = reportPdfPrintable(raw);
    const Advance advance(font, needsShaping(text));
    QStringList lines;
    QString line;
    QList<QString> pieces;
    for (const QStringView piece : figures::breakPieces(text)) {
        // A figure and its unit wider than the line keep each word whole on lines of their own.
        if (piece.contains(QLatin1Char(' ')) && advance(piece.toString()) > width) {
            for (const QStringView word : piece.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                pieces << word.toString();
        } else {
            pieces << piece.toString();
        }
    }
    for (const QString &piece : std::as_const(pieces)) {
        const QString candidate = line.isEmpty() ? piece : line + QLatin1Char(' ') + piece;
        if (advance(candidate) <= width) {
            line = candidate;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line = piece;
        if (figures::holdsFigure(line))
            continue;
        // A word wider than the line is cut where it must be.
        while (advance(line) > width && line.size() > 1) {
            qsizetype fit = 1;
            while (fit < line.size() && advance(line.left(fit + 1)) <= width)
                ++fit;
            lines << line.left(fit);
            line = line.mid(fit);
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

class Builder {
public:
    QList<Atom> atoms;
    double pendingGap = 0;
    bool landscape = false; // the atoms added now go on landscape pages
    bool pageBreak = false; // the next atom starts a page

    void gap(double points) { pendingGap += points; }

    // Adds one atom and returns its index.
    qsizetype add(double height, std::function<void(QPainter &, double)> paint, bool keepWithNext = false, qsizetype header = -1)
    {
        atoms.append({height, pendingGap, keepWithNext, header, landscape, pageBreak, std::move(paint)});
        pendingGap = 0;
        pageBreak = false;
        return atoms.size() - 1;
    }

    // A paragraph: wrapped lines, `leading` extra between them, `after` below the last one.
    void paragraph(const QString &text, const QFont &font, const QColor &colour, double indent = 0, double leading = 0,
                   double after = 0, bool keepWithNext = false)
    {
        const double width = bodyWidthOf(landscape) - indent;
        const QStringList lines = wrap(text, font, width);
        const double height = lineHeight(font);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i);
            const bool last = i == lines.size() - 1;
            add(height + (last ? 0 : leading), [font, colour, line, indent, height, width](QPainter &p, double y) {
                drawTextLine(p, font, colour, QRectF(kLeft + indent, y, width, height), line);
            }, keepWithNext);
            if (last)
                gap(after);
        }
    }

    void sectionTitle(const QString &title)
    {
        paragraph(title, fontOf(13, true), kInk, 0, 0, 0, true);
        gap(8);
    }
};

struct Column {
    QString header;
    bool right;
};

// The height of the pages' body, between the header and the footer: a table row taller than it
// is cut into bands that each fit on a page under the table's header row.
double pageBodyTop() { return kTop + std::max(lineHeight(fontOf(10, true)), lineHeight(fontOf(9))) + 6 + 0.6 + 10; }
double pageBodyBottom(bool landscape = false)
{
    return pageHeightOf(landscape) - kBottom - (0.6 + 6 + lineHeight(fontOf(8))) - 10;
}

// A cell's padding, with its type: 4 points beside and 3 above and below at 9 points.
double cellPadX(int points) { return 4.0 * points / 9; }
double cellPadY(int points) { return 3.0 * points / 9; }
// The smallest type a table is printed in: a table too wide for it goes on landscape pages, and
// one too wide for those is split into groups of columns.
constexpr int kSmallestTablePoints = 7;

// Each column's width at `points`: `whole` the width its figures and its head's words need on
// one line (never broken: a cell that reads as a figure whole, and in any other cell each piece
// holding a figure, figures::breakPieces), `words` that and the width of its longest word (a
// word longer than kLongestWholeWord, an address or a code, counts as that: it is cut where it
// must be), `natural` its widest text on one line; each with the cell's padding.
struct ColumnNeeds {
    QList<double> whole, words, natural;
};
constexpr double kLongestWholeWord = 120;

ColumnNeeds columnNeeds(const QList<Column> &columns, const QList<QStringList> &rows, int points)
{
    const Advance head(fontOf(points, true));
    const Advance body(fontOf(points));
    // A hair over the measured width, so a text measured whole is never wrapped by rounding.
    const double slack = 2 * cellPadX(points) + 0.5;
    const auto widest = [](const Advance &advance, const QString &text, bool figuresOnly) {
        double most = 0;
        for (const QStringView piece : figures::breakPieces(text)) {
            if (!figuresOnly || figures::holdsFigure(piece))
                most = std::max(most, advance(piece));
        }
        return most;
    };
    ColumnNeeds needs;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const QString header = reportPdfPrintable(columns.at(c).header);
        double whole = widest(head, header, false);
        double words = whole;
        double natural = head(header);
        for (const QStringList &row : rows) {
            const QString text = reportPdfPrintable(row.value(c));
            const double width = body(text);
            natural = std::max(natural, width);
            if (figures::isFigure(text)) {
                whole = std::max(whole, width);
            } else {
                whole = std::max(whole, widest(body, text, true));
                words = std::max(words, std::min(widest(body, text, false), kLongestWholeWord));
            }
        }
        words = std::max(words, whole);
        needs.whole << whole + slack;
        needs.words << words + slack;
        needs.natural << std::max(natural, words) + slack;
    }
    return needs;
}

double sum(const QList<double> &values)
{
    return std::accumulate(values.cbegin(), values.cend(), 0.0);
}

// Widths filling `total`, each at least its `least`. Where everything each column `wanted` fits,
// the room left is shared in proportion to those widths. Otherwise the room above `least` is
// shared out evenly, a column taking no more than it wants, so a short column gets all it wants
// before a long one has its fill.
QList<double> spread(const QList<double> &least, const QList<double> &wanted, double total)
{
    QList<double> widths;
    const double wantedSum = sum(wanted);
    if (wantedSum <= total) {
        for (const double w : wanted)
            widths << w * total / wantedSum;
        return widths;
    }
    widths = least;
    double room = total - sum(least);
    QList<qsizetype> open;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (wanted.at(i) > widths.at(i))
            open << i;
    }
    while (room > 1e-6 && !open.isEmpty()) {
        const double share = room / double(open.size());
        for (const qsizetype i : std::as_const(open)) {
            const double give = std::min(share, wanted.at(i) - widths.at(i));
            widths[i] += give;
            room -= give;
        }
        open.removeIf([&](qsizetype i) { return wanted.at(i) - widths.at(i) <= 1e-6; });
    }
    return widths;
}

// The needs of some of the columns.
ColumnNeeds pick(const ColumnNeeds &needs, const QList<qsizetype> &columns)
{
    ColumnNeeds out;
    for (const qsizetype c : columns) {
        out.whole << needs.whole.at(c);
        out.words << needs.words.at(c);
        out.natural << needs.natural.at(c);
    }
    return out;
}

// Widths filling `total` where the columns fit it with every word whole; with `cutWords` also
// where only every figure and every word of a head fit whole, the rest of the width to the
// columns of text, which wrap between words and break a word only when it is wider than what is
// left for its column. None where they do not fit so.
std::optional<QList<double>> fitWidths(const ColumnNeeds &needs, double total, bool cutWords)
{
    if (sum(needs.words) <= total)
        return spread(needs.words, needs.natural, total);
    if (cutWords && sum(needs.whole) <= total)
        return spread(needs.whole, needs.words, total);
    return std::nullopt;
}

// How a table is printed: on upright or landscape pages, in one type size, in groups of columns
// (each the first column, the rows' names, and the next columns that fit beside it) with each
// group's column widths.
struct TablePlan {
    bool landscape = false;
    int points = 0;
    QList<QList<qsizetype>> groups;
    QList<QList<double>> widths;
};

// The type shrinks from `largest` down to the smallest table type until the columns fit an upright
// page side by side with every word whole, then again on a landscape page; where even that cannot
// hold them at the smallest type, the columns are cut into groups that each fit a landscape page
// (a group of one column too wide for a page keeps its figures whole and cuts its long words).
TablePlan planTable(const QList<Column> &columns, const QList<QStringList> &rows, int largest)
{
    QList<qsizetype> all(columns.size());
    std::iota(all.begin(), all.end(), 0);
    std::map<int, ColumnNeeds> measured;
    const auto needsAt = [&](int points) -> const ColumnNeeds & {
        auto it = measured.find(points);
        if (it == measured.end())
            it = measured.emplace(points, columnNeeds(columns, rows, points)).first;
        return it->second;
    };
    for (const bool landscape : {false, true}) {
        for (int size = largest; size >= kSmallestTablePoints; --size) {
            if (const std::optional<QList<double>> widths = fitWidths(needsAt(size), bodyWidthOf(landscape), false))
                return {landscape, size, {all}, {*widths}};
        }
    }
    TablePlan plan{true, kSmallestTablePoints, {}, {}};
    const ColumnNeeds &needs = needsAt(kSmallestTablePoints);
    const double total = bodyWidthOf(true);
    QList<qsizetype> group{0};
    for (qsizetype c = 1; c < columns.size(); ++c) {
        QList<qsizetype> wider = group;
        wider << c;
        if (group.size() > 1 && sum(pick(needs, wider).words) > total) {
            plan.groups << group;
            group = {0, c};
        } else {
            group = wider;
        }
    }
    plan.groups << group;
    for (const QList<qsizetype> &g : std::as_const(plan.groups)) {
        const ColumnNeeds some = pick(needs, g);
        if (const std::optional<QList<double>> widths = fitWidths(some, total, true)) {
            plan.widths << *widths;
        } else {
            // A column wider than a page by itself: its figures are as wide as the page allows.
            QList<double> scaled;
            for (const double w : some.whole)
                scaled << w * total / sum(some.whole);
            plan.widths << scaled;
        }
    }
    return plan;
}

// A table: columns as wide as their cells measure (planTable), each cell wrapped onto as many
// lines as its text needs within its column (a row as tall as its tallest cell), the header row
// again atop every page the rows run onto. Nothing of a cell is left out. A table split into
// groups of columns prints each group on pages of its own, under a line naming its columns.
void addTable(Builder &b, const QList<Column> &columns, const QList<QStringList> &rows, int largestPoints)
{
    const TablePlan plan = planTable(columns, rows, largestPoints);
    const bool landscapeBefore = b.landscape;
    b.landscape = plan.landscape;
    // The titles just above the table go with it.
    if (plan.landscape) {
        for (qsizetype i = b.atoms.size() - 1; i >= 0 && b.atoms.at(i).keepWithNext; --i)
            b.atoms[i].landscape = true;
    }
    const int points = plan.points;
    const double padX = cellPadX(points), padY = cellPadY(points);
    const QFont head = fontOf(points, true);
    const QFont cell = fontOf(points);
    const double line = lineHeight(head);
    const double bodyHeight = pageBodyBottom(plan.landscape) - pageBodyTop();
    for (qsizetype g = 0; g < plan.groups.size(); ++g) {
        const QList<qsizetype> &group = plan.groups.at(g);
        const QList<double> &widths = plan.widths.at(g);
        const double tableWidth = sum(widths);
        QList<Column> shown;
        for (const qsizetype c : group)
            shown << columns.at(c);
        if (plan.groups.size() > 1) {
            if (g > 0)
                b.pageBreak = true;
            const QString caption = g == 0 ? QStringLiteral("Columns 1–%1 of %2").arg(group.last() + 1).arg(columns.size())
                                           : QStringLiteral("Columns 1 and %1–%2 of %3").arg(group.at(1) + 1).arg(group.last() + 1).arg(columns.size());
            b.paragraph(caption, fontOf(8), kGrey, 0, 0, 0, true);
            b.gap(3);
        }
        // Each cell's lines, and the band of them (`from`, `count`) one atom paints; the first
        // band of a row has the padding above, the last the padding and the rule below.
        using Lines = QList<QStringList>;
        const auto wrapRow = [&group, &widths, padX](const QStringList &cells, const QFont &font) {
            Lines lines;
            for (qsizetype i = 0; i < group.size(); ++i)
                lines << wrap(cells.value(group.at(i)), font, widths.at(i) - 2 * padX);
            return lines;
        };
        const auto paintBand = [shown, widths, tableWidth, line, padX, padY](QPainter &p, double y, const Lines &lines, const QFont &font,
                                                                            bool header, int from, int count, bool first, bool last) {
            const double height = count * line + (first ? padY : 0) + (last ? padY : 0);
            if (header) {
                p.setPen(Qt::NoPen);
                p.setBrush(kCellFill);
                p.drawRect(QRectF(kLeft, y, tableWidth, height));
            }
            double x = kLeft;
            const double top = y + (first ? padY : 0);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const QStringList &cellLines = lines.at(i);
                for (int l = from; l < from + count && l < cellLines.size(); ++l) {
                    drawTextLine(p, font, kInk, QRectF(x + padX, top + (l - from) * line, widths.at(i) - 2 * padX, line), cellLines.at(l),
                                 shown.at(i).right ? Qt::AlignRight : Qt::AlignLeft);
                }
                x += widths.at(i);
            }
            if (last) {
                p.setPen(QPen(kRule, 0.5));
                p.drawLine(QPointF(kLeft, y + height), QPointF(kLeft + tableWidth, y + height));
            }
        };
        const auto linesOf = [](const Lines &lines) {
            qsizetype most = 1;
            for (const QStringList &l : lines)
                most = std::max(most, l.size());
            return int(most);
        };
        QStringList headers;
        for (const Column &c : columns)
            headers << c.header;
        const Lines headerLines = wrapRow(headers, head);
        const int headerCount = linesOf(headerLines);
        const double headerHeight = headerCount * line + 2 * padY;
        const qsizetype header = b.add(headerHeight, [paintBand, headerLines, head, headerCount](QPainter &p, double y) {
            paintBand(p, y, headerLines, head, true, 0, headerCount, true, true);
        }, true);
        // A band fits on a page under the header row.
        const int perPage = std::max(1, int((bodyHeight - headerHeight - 2 * padY) / line));
        for (const QStringList &row : rows) {
            const Lines lines = wrapRow(row, cell);
            const int count = linesOf(lines);
            for (int from = 0; from < count; from += perPage) {
                const int band = std::min(perPage, count - from);
                const bool first = from == 0;
                const bool last = from + band >= count;
                b.add(band * line + (first ? padY : 0) + (last ? padY : 0),
                      [paintBand, lines, cell, from, band, first, last](QPainter &p, double y) {
                          paintBand(p, y, lines, cell, false, from, band, first, last);
                      },
                      false, header);
            }
        }
    }
    b.landscape = landscapeBefore;
}

void addMetricsGrid(Builder &b, const QList<std::pair<QString, QString>> &cells)
{
    constexpr double cellWidth = 115, gapX = 8, gapY = 8;
    const QFont labelFont = fontOf(8);
    const QFont valueFont = fontOf(11, true);
    const double cellHeight = 7 + lineHeight(labelFont) + 2 + lineHeight(valueFont) + 7;
    const int perRow = std::max(1, int((kBodyWidth + gapX) / (cellWidth + gapX)));
    for (qsizetype start = 0; start < cells.size(); start += perRow) {
        const QList<std::pair<QString, QString>> row = cells.mid(start, perRow);
        if (start > 0)
            b.gap(gapY);
        b.add(cellHeight, [row, labelFont, valueFont, cellHeight](QPainter &p, double y) {
            double x = kLeft;
            for (const auto &[label, value] : row) {
                const QRectF box(x, y, cellWidth, cellHeight);
                p.setPen(QPen(kRule, 0.5));
                p.setBrush(kCellFill);
                p.drawRoundedRect(box, 4, 4);
                const double labelHeight = lineHeight(labelFont);
                drawTextLine(p, labelFont, kGrey, QRectF(x + 8, y + 7, cellWidth - 16, labelHeight), label);
                drawTextLine(p, valueFont, kInk, QRectF(x + 8, y + 7 + labelHeight + 2, cellWidth - 16, lineHeight(valueFont)), value);
                x += cellWidth + gapX;
            }
        });
    }
}

// The cells of a Markdown table line: cut at each "|" not escaped by a backslash ("\|" is a "|"
// in its cell), without the outer pipes.
QStringList tableCells(QStringView line)
{
    const QStringView row = line.trimmed();
    QStringList cells;
    QString cell;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row.at(i) == QLatin1Char('\\') && i + 1 < row.size() && row.at(i + 1) == QLatin1Char('|')) {
            cell += QLatin1Char('|');
            ++i;
        } else if (row.at(i) == QLatin1Char('|')) {
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += row.at(i);
        }
    }
    cells << cell.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        cells.removeFirst();
    if (row.endsWith(QLatin1Char('|')) && !row.endsWith(QLatin1String("\\|")) && !cells.isEmpty())
        cells.removeLast();
    return cells;
}

// The line under a table's header row: "---", ":--", "--:" or ":-:" in every cell.
bool isTableRule(const QStringList &cells)
{
    static const QRegularExpression rule(QStringLiteral("^:?-+:?$"));
    return !cells.isEmpty() && std::all_of(cells.cbegin(), cells.cend(), [](const QString &c) { return rule.match(c).hasMatch(); });
}

// A Markdown table of the narrative (its header row, the rule under it and the rows up to the
// first line without a "|"), from `lines[first]` on, as a table of the document; the index after
// it, or `first` when no table starts there.
qsizetype addNarrativeTable(Builder &b, const QStringList &lines, qsizetype first)
{
    if (first + 1 >= lines.size() || !lines.at(first).contains(QLatin1Char('|')))
        return first;
    const QStringList headers = tableCells(lines.at(first));
    const QStringList rule = tableCells(lines.at(first + 1));
    if (headers.isEmpty() || !isTableRule(rule) || rule.size() != headers.size())
        return first;
    QList<QStringList> rows;
    qsizetype next = first + 2;
    for (; next < lines.size() && lines.at(next).contains(QLatin1Char('|')); ++next) {
        QStringList cells = tableCells(lines.at(next));
        for (QString &c : cells)
            c = reportStripBold(c);
        rows << cells;
    }
    // A rule ending in ":" aligns its column right.
    QList<Column> columns;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        columns.append({reportStripBold(headers.at(i)),
                        rule.at(i).endsWith(QLatin1Char(':')) && !rule.at(i).startsWith(QLatin1Char(':'))});
    }
    b.gap(4);
    addTable(b, columns, rows, 9);
    b.gap(6);
    return next;
}

void addNarrative(Builder &b, const QString &narrative)
{
    constexpr double bulletIndent = 8, nestedIndent = 14;
    constexpr int deepestLevel = 5;
    // The indentation of each bullet the current one sits in: a bullet indented further than the
    // one above it nests one level deeper, whatever its blanks or tabs.
    QList<int> bullets;
    const QStringList lines = narrative.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const qsizetype after = addNarrativeTable(b, lines, i); after > i) {
            i = after - 1;
            bullets.clear();
            continue;
        }
        QString line = lines.at(i);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        const int indent = reportIndentColumns(line);
        const QString lead = line.trimmed();
        if (lead.isEmpty()) {
            b.gap(6);
        } else if (lead.startsWith(QLatin1String("- ")) || lead.startsWith(QLatin1String("* "))) {
            while (!bullets.isEmpty() && bullets.last() >= indent)
                bullets.removeLast();
            const int level = int(std::min<qsizetype>(bullets.size(), deepestLevel));
            bullets << indent;
            b.paragraph(QStringLiteral("• ") + reportStripBold(lead.mid(2)), fontOf(10), kInk, bulletIndent + level * nestedIndent, 0, 2);
            continue;
        } else if (line.startsWith(QLatin1String("### "))) {
            b.gap(8);
            b.paragraph(line.mid(4), fontOf(11, true), kInk, 0, 0, 0, true);
        } else if (line.startsWith(QLatin1String("## "))) {
            b.gap(10);
            b.paragraph(line.mid(3), fontOf(12, true), kInk, 0, 0, 0, true);
        } else if (line.startsWith(QLatin1String("# "))) {
            b.paragraph(line.mid(2), fontOf(14, true), kInk, 0, 0, 0, true);
        } else {
            b.paragraph(reportStripBold(line), fontOf(10), kInk, 0, 1.3, 3);
        }
        if (indent == 0 && !lead.isEmpty())
            bullets.clear();
    }
}

QList<std::pair<QString, QString>> metricCells(const Report &report)
{
    QList<std::pair<QString, QString>> cells;
    for (auto it = report.metrics.cbegin(); it != report.metrics.cend(); ++it)
        cells.append({it.key(), report_fields::asText(it.value())});
    if (!cells.isEmpty())
        return cells;
    const ReportMetricsPack &pack = report.metricsPack;
    const QString money = pack.moneyCurrency();
    const auto add = [&](const char *key, const char *label, const std::function<QString(double)> &format) {
        const MetricPoP *pop = pack.total(QLatin1String(key));
        if (pop && pop->current)
            cells.append({QLatin1String(label), format(*pop->current)});
    };
    add("spend", "Spend", [&](double v) { return ReportFormat::money(v, money); });
    add("conversions", "Conversions", [](double v) { return ReportFormat::number(v); });
    add("cpa", "CPA", [&](double v) { return ReportFormat::money(v, money, 2); });
    add("clicks", "Clicks", [](double v) { return ReportFormat::number(v); });
    add("impressions", "Impressions", [](double v) { return ReportFormat::number(v); });
    return cells;
}

QString ctrText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    return QString::number(*value, 'f', 2) + QLatin1Char('%');
}

} // namespace

QString reportStripBold(const QString &line)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        const qsizetype open = line.indexOf(QLatin1String("**"), i);
        if (open < 0) {
            out += line.mid(i);
            break;
        }
        out += line.mid(i, open - i);
        const qsizetype close = line.indexOf(QLatin1String("**"), open + 2);
        if (close < 0) {
            out += line.mid(open);
            break;
        }
        out += line.mid(open + 2, close - open - 2);
        i = close + 2;
    }
    return out;
}

QString reportPdfName(const QString &name)
{
    return name.size() > 32 ? name.left(32) + QStringLiteral("…") : name;
}

QString ReportPdfDocument::fontFamily()
{
    // The product's own face; characters it lacks ("→", "Δ") come from the system's fallback,
    // which the PDF writer embeds beside it.
    return BriskoType::sansFamily();
}

struct ReportPdfDocument::Layout {
    QString brand;
    QString footer;
    struct Page {
        bool landscape = false;
        QList<std::pair<double, const Atom *>> atoms; // each atom with its top
    };
    QList<Page> pages;
    QList<Atom> atoms;
};

ReportPdfDocument::ReportPdfDocument(const Report &report, const std::optional<QString> &brand) : m(std::make_unique<Layout>())
{
    m->brand = brand && !brand->trimmed().isEmpty() ? *brand : QStringLiteral("Brisko");
    m->footer = QStringLiteral("Client-ready report · Generated ")
        + QLocale().toString(report.generatedAt.toLocalTime(), QStringLiteral("d MMM yyyy"))
        + (report.manuallyEdited ? QStringLiteral(" · Edited for delivery") : QString());

    Builder b;
    b.paragraph(report.title, fontOf(20, true), kInk);
    b.gap(4);
    b.paragraph(label(report.type) + QStringLiteral(" · ") + reportDay(report.periodStart) + QStringLiteral(" → ") + reportDay(report.periodEnd),
                fontOf(11), kGrey);
    if (!report.platforms.isEmpty()) {
        b.gap(2);
        b.paragraph(QStringLiteral("Platforms: ") + report.platforms.join(QStringLiteral(", ")), fontOf(10), kGrey);
    }
    if (const std::optional<QString> scope = report.scopeText()) {
        b.gap(2);
        b.paragraph(QStringLiteral("Scope: ") + *scope, fontOf(10), kGrey);
    }
    b.gap(18);
    b.sectionTitle(QStringLiteral("Key metrics"));
    addMetricsGrid(b, metricCells(report));
    const ReportMetricsPack &pack = report.metricsPack;
    if (pack.hasPlatforms()) {
        b.gap(18);
        b.sectionTitle(QStringLiteral("Platform breakdown"));
        QList<QStringList> rows;
        for (const ReportPlatformRollup &r : pack.platforms) {
            rows << QStringList{ReportFormat::titleCase(r.platform), ReportFormat::money(r.spend, r.currency), ReportFormat::pct(r.spendSharePct),
                                ReportFormat::number(r.conversions), ReportFormat::money(r.cpa, r.currency, 2), ReportFormat::pct(r.ctr)};
        }
        addTable(b, {{"Platform", false}, {"Spend", true}, {"Share", true}, {"Conv", true}, {"CPA", true}, {"CTR", true}}, rows, 9);
    }
    if (pack.hasEntities()) {
        b.gap(18);
        b.sectionTitle(QStringLiteral("Performance by ") + entityLevelNoun(pack.entityLevel));
        QList<QStringList> rows;
        for (const ReportEntityMetrics &e : pack.topEntities.mid(0, 20)) {
            rows << QStringList{reportPdfName(e.name), ReportFormat::titleCase(e.platform), ReportFormat::money(e.spend.current, e.currency),
                                ReportFormat::pct(e.spend.deltaPct), ReportFormat::number(e.conversions.current),
                                ReportFormat::money(e.cpa.current, e.currency, 2), ctrText(e.ctr.current)};
        }
        addTable(b, {{"Name", false}, {"Platform", false}, {"Spend", true}, {"Δ", true}, {"Conv", true}, {"CPA", true}, {"CTR", true}},
                 rows, 8);
    }
    const QString narrative = stripOptimisationsSection(report.content);
    if (!narrative.isEmpty()) {
        b.gap(18);
        b.sectionTitle(QStringLiteral("Narrative"));
        addNarrative(b, narrative);
    }
    m->atoms = std::move(b.atoms);

    // Pages: the body runs between the header and the footer of every page; an atom printed on
    // a page of the other orientation, or one that starts a page, begins a new one.
    const double top = pageBodyTop();
    m->pages.append(Layout::Page());
    double y = top;
    const QList<Atom> &atoms = m->atoms;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        const Atom &atom = atoms.at(i);
        const bool atTop = m->pages.last().atoms.isEmpty();
        if (atTop) {
            m->pages.last().landscape = atom.landscape;
        } else if (atom.landscape != m->pages.last().landscape || atom.pageBreak) {
            m->pages.append(Layout::Page{atom.landscape, {}});
            y = top;
        }
        const double bottom = pageBodyBottom(m->pages.last().landscape);
        const bool stillAtTop = m->pages.last().atoms.isEmpty();
        // A run of titles (a section title, a table's header row, a heading's lines) goes over to
        // the next page together with the first line after it, so no title ends a page.
        double needed = (stillAtTop ? 0 : atom.gapBefore) + atom.height;
        for (qsizetype j = i; atoms.at(j).keepWithNext && j + 1 < atoms.size() && atoms.at(j + 1).landscape == atom.landscape
                              && !atoms.at(j + 1).pageBreak;
             ++j)
            needed += atoms.at(j + 1).gapBefore + atoms.at(j + 1).height;
        // A table row on a new page comes under its table's header row again.
        const double repeated = atom.header >= 0 ? atoms.at(atom.header).height : 0;
        if (!stillAtTop && y + needed > bottom && needed + repeated <= bottom - top) {
            m->pages.append(Layout::Page{atom.landscape, {}});
            y = top;
        } else if (!stillAtTop && y + atom.gapBefore + atom.height > bottom) {
            // A run taller than a page: it breaks where it must.
            m->pages.append(Layout::Page{atom.landscape, {}});
            y = top;
        }
        auto &page = m->pages.last().atoms;
        if (page.isEmpty() && atom.header >= 0) {
            page.append({y, &atoms.at(atom.header)});
            y += repeated;
        } else if (!page.isEmpty()) {
            y += atom.gapBefore;
        }
        page.append({y, &atoms.at(i)});
        y += atom.height;
    }
}

ReportPdfDocument::~ReportPdfDocument() = default;

int ReportPdfDocument::pageCount() const
{
    return int(m->pages.size());
}

bool ReportPdfDocument::isLandscape(int index) const
{
    return index >= 0 && index < m->pages.size() && m->pages.at(index).landscape;
}

QSizeF ReportPdfDocument::pageSize(int index) const
{
    const bool landscape = isLandscape(index);
    return {pageWidthOf(landscape), pageHeightOf(landscape)};
}

void ReportPdfDocument::paintPage(QPainter &p, int index) const
{
    const bool landscape = isLandscape(index);
    const double bodyWidth = bodyWidthOf(landscape);
    const double pageHeight = pageHeightOf(landscape);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont brand = fontOf(10, true);
    const QFont pageFont = fontOf(9);
    const double row = std::max(lineHeight(brand), lineHeight(pageFont));
    drawTextLine(p, brand, kBrand, QRectF(kLeft, kTop, bodyWidth * 0.7, row), m->brand);
    drawTextLine(p, pageFont, kLightGrey, QRectF(kLeft, kTop + (row - lineHeight(pageFont)) / 2, bodyWidth, row),
                 QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount()), Qt::AlignRight);
    p.setPen(QPen(kRule, 0.6));
    const double ruleY = kTop + row + 6;
    p.drawLine(QPointF(kLeft, ruleY), QPointF(kLeft + bodyWidth, ruleY));

    const QFont footer = fontOf(8);
    const double footerTop = pageHeight - kBottom - lineHeight(footer);
    p.setPen(QPen(kRule, 0.6));
    p.drawLine(QPointF(kLeft, footerTop - 6), QPointF(kLeft + bodyWidth, footerTop - 6));
    drawTextLine(p, footer, kLightGrey, QRectF(kLeft, footerTop, bodyWidth, lineHeight(footer)), m->footer, Qt::AlignHCenter);

    if (index >= 0 && index < m->pages.size()) {
        for (const auto &[y, atom] : m->pages.at(index).atoms)
            atom->paint(p, y);
    }
    p.restore();
}

void ReportPdfDocument::paint(QPagedPaintDevice &device) const
{
    // A landscape page turns the device's paper for that page; a device that cannot turn it (a
    // printer while printing) gets the page turned a quarter onto its upright paper.
    const QPageLayout::Orientation upright = device.pageLayout().orientation();
    const QPageLayout::Orientation turned = upright == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
    const auto turn = [&](int page) {
        const QPageLayout::Orientation wanted = isLandscape(page) ? turned : upright;
        if (device.pageLayout().orientation() != wanted)
            device.setPageOrientation(wanted);
    };
    turn(0);
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the document writer could not start");
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0)
            turn(i);
        if (i > 0 && !device.newPage())
            throw std::runtime_error("the document writer could not add a page");
        const QSizeF page = pageSize(i);
        const bool wide = device.width() > device.height();
        const bool quarter = wide != (page.width() > page.height());
        const double width = quarter ? page.height() : page.width();
        const double height = quarter ? page.width() : page.height();
        // One unit is one point of the A4 page, fitted into the device's page.
        const double scale = std::min(device.width() / width, device.height() / height);
        const QPointF offset((device.width() - width * scale) / 2, (device.height() - height * scale) / 2);
        painter.save();
        painter.translate(offset);
        painter.scale(scale, scale);
        if (quarter) {
            painter.translate(width, 0);
            painter.rotate(90);
        }
        paintPage(painter, i);
        painter.restore();
    }
    const bool finished = painter.end();
    device.setPageOrientation(upright);
    if (!finished)
        throw std::runtime_error("the document could not be finished");
}

namespace {

// Whether a character is a letter's joined form kept for compatibility (Arabic presentation
// forms: initial lam, lam-alef as one): what the PDF writer maps a shaped glyph to.
bool isPresentationForm(char16_t c)
{
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The PDF with every glyph its fonts map to a letter's joined form (initial lam, U+FEDF) mapped to
// the letter itself (lam, U+0644), so that copied or searched text reads as the letters typed; a
// ligature of two letters (lam-alef) keeps its one character. The cross-reference table follows
// the objects that move. The PDF as it is where nothing maps so or its tables are not as the
// writer makes them.
QByteArray unfoldPresentationForms(const QByteArray &pdf)
{
    static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]{4})>"));
    struct Edit {
        qsizetype at;    // in the old bytes
        qsizetype delta; // what the bytes after it move by
    };
    QList<Edit> edits;
    QByteArray out;
    qsizetype from = 0;
    const QByteArray marker("/CMapName /Adobe-Identity-UCS");
    for (qsizetype at = pdf.indexOf(marker); at >= 0; at = pdf.indexOf(marker, at + 1)) {
        const qsizetype start = pdf.lastIndexOf("stream\n", at) + 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        const qsizetype lengthAt = pdf.lastIndexOf("/Length ", start);
        if (start < 7 || end < 0 || lengthAt < from)
            continue;
        QString cmap = QString::fromLatin1(pdf.mid(start, end - start));
        // A range written as its first character ("<0007> <0008> <FEDF>": each glyph the next
        // character) is written out character by character where it holds a joined form.
        static const QRegularExpression range(QStringLiteral("^<([0-9A-Fa-f]{4})> <([0-9A-Fa-f]{4})> <([0-9A-Fa-f]{4})>$"),
                                              QRegularExpression::MultilineOption);
        for (auto it = range.globalMatch(cmap); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int first = m.captured(1).toInt(nullptr, 16), lastGlyph = m.captured(2).toInt(nullptr, 16);
            const int character = m.captured(3).toInt(nullptr, 16);
            if (lastGlyph <= first || !(isPresentationForm(char16_t(character)) || isPresentationForm(char16_t(character + lastGlyph - first))))
                continue;
            QString each = QStringLiteral("<%1> <%2> [").arg(m.captured(1), m.captured(2));
            for (int g = 0; g <= lastGlyph - first; ++g)
                each += QStringLiteral("<%1> ").arg(character + g, 4, 16, QLatin1Char('0')).toUpper();
            each += QLatin1Char(']');
            cmap.replace(m.captured(0), each);
        }
        QString unfolded;
        qsizetype last = 0;
        for (auto it = code.globalMatch(cmap); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const char16_t c = char16_t(m.captured(1).toUShort(nullptr, 16));
            if (!isPresentationForm(c))
                continue;
            // A ligature stays one character for its one glyph: readers that turn a run written
            // right to left round turn the letters of one glyph round with it.
            const QString letters = QString(QChar(c)).normalized(QString::NormalizationForm_KC);
            if (letters.size() != 1)
                continue;
            const QString letter = QStringLiteral("%1").arg(letters.front().unicode(), 4, 16, QLatin1Char('0')).toUpper();
            unfolded += cmap.mid(last, m.capturedStart() - last) + QLatin1Char('<') + letter + QLatin1Char('>');
            last = m.capturedEnd();
        }
        if (last == 0)
            continue;
        unfolded += cmap.mid(last);
        const QByteArray bytes = unfolded.toLatin1();
        qsizetype numberEnd = lengthAt + 8;
        while (numberEnd < start && std::isdigit(static_cast<unsigned char>(pdf.at(numberEnd))))
            ++numberEnd;
        const QByteArray length = QByteArray::number(bytes.size());
        out += pdf.mid(from, lengthAt + 8 - from) + length + pdf.mid(numberEnd, start - numberEnd) + bytes;
        edits.append({lengthAt + 8, length.size() - (numberEnd - lengthAt - 8)});
        edits.append({start, bytes.size() - (end - start)});
        from = end;
    }
    if (edits.isEmpty())
        return pdf;
    out += pdf.mid(from);
    const auto moved = [&edits](qsizetype offset) {
        qsizetype shifted = offset;
        for (const Edit &e : std::as_const(edits)) {
            if (e.at < offset)
                shifted += e.delta;
        }
        return shifted;
    };
    // The table: "xref", "0 N", then N entries of 20 bytes ("oooooooooo ggggg n \n"); then
    // "startxref" and the table's own offset.
    const qsizetype xref = out.lastIndexOf("\nxref\n");
    const qsizetype startxref = out.lastIndexOf("startxref\n");
    if (xref < 0 || startxref < xref)
        return pdf;
    qsizetype line = out.indexOf('\n', xref + 6) + 1;
    const QList<QByteArray> head = out.mid(xref + 6, line - xref - 7).trimmed().split(' ');
    const int count = head.size() == 2 ? head.at(1).toInt() : 0;
    for (int i = 0; i < count && line + 20 <= startxref; ++i, line += 20) {
        if (out.at(line + 17) != 'n')
            continue;
        const qsizetype offset = out.mid(line, 10).toLongLong();
        out.replace(line, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
    }
    const qsizetype valueAt = startxref + 10;
    const qsizetype valueEnd = out.indexOf('\n', valueAt);
    out.replace(valueAt, valueEnd - valueAt, QByteArray(QByteArray::number(xref + 1) + ' '));
    return out;
}

} // namespace

QByteArray buildReportPdf(const Report &report, const std::optional<QString> &brand)
{
    const ReportPdfDocument document(report, brand);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            throw std::runtime_error("the document buffer could not be opened");
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(1200);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Brisko"));
        document.paint(writer);
    }
    if (bytes.isEmpty())
        throw std::runtime_error("the document came out empty");
    return unfoldPresentationForms(bytes);
}
