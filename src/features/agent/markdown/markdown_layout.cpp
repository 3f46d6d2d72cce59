/*
 * Lays out a markdown text for one width and theme, then paints it, maps points to text positions
 * and extracts selected text. The constructor walks the parsed blocks from top to bottom and fills
 * three lists: pieces (a QTextLayout for a block's text or a table cell), decorations and tables,
 * placed relative to the layout's top left corner. Finished layouts are shared through a cache, so
 * what varies between views, the sideways scroll of tables and the selection, is passed in with
 * each call. tableOffsets is indexed like m_tables, and a Position names a piece and an offset in
 * its plain text.
 */
#include "src/features/agent/markdown/markdown_layout.h"

#include "src/core/text/figures.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>

using SimpleMarkdown::Block;
using SimpleMarkdown::Run;

namespace {

constexpr qreal kGap = 10;

// Whatever a layout depends on has to be part of the key, or a stale layout would be returned. The
// theme is represented by its brightness alone, so two themes of equal brightness share entries,
// and a change of other theme values needs clearCache.
struct CacheKey {
    QString text;
    int width = 0;
    int brightness = 0;
    TextStyle base;
    MarkdownLayout::Tables tables = MarkdownLayout::Tables::Scroll;
    bool operator==(const CacheKey &) const = default;
};

// Of the base style only size and weight are hashed, while operator== compares it whole. Styles
// that differ in something else, such as colour, get the same hash but stay separate entries.
size_t qHash(const CacheKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.width, key.brightness, key.base.size.value_or(0), key.base.weight,
                     int(key.tables));
}

// A small least-recently-used cache: a transcript shows a few dozen replies at a time.
class LayoutCache {
public:
    static constexpr int capacity = 256;

    std::shared_ptr<const MarkdownLayout> find(const CacheKey &key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return {};
        // Moving the node to the front marks it as just used. splice keeps list iterators valid,
        // so the index needs no update.
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->second;
    }
    // Expects a key that is not cached yet, which `cached` ensures by calling find first. With two
    // nodes of one key, evicting the older would remove the index entry of the newer.
    void insert(const CacheKey &key, std::shared_ptr<const MarkdownLayout> layout)
    {
        m_order.emplace_front(key, std::move(layout));
        m_index.insert(key, m_order.begin());
        // With 256 entries held, the next insert drops the one used longest ago. Its index entry
        // goes first, because the key is read from the node that pop_back destroys. A caller that
        // still holds the shared_ptr keeps its layout.
        while (int(m_order.size()) > capacity) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }
    void clear()
    {
        m_index.clear();
        m_order.clear();
    }
    int size() const { return int(m_order.size()); }

private:
    using Entry = std::pair<CacheKey, std::shared_ptr<const MarkdownLayout>>;
    // The front is the most recently used entry. The index stores iterators into this list, which
    // stay valid when other nodes are added, moved or removed.
    std::list<Entry> m_order;
    QHash<CacheKey, std::list<Entry>::iterator> m_index;
};

LayoutCache &layoutCache()
{
    static LayoutCache cache;
    return cache;
}

// Grows by the length of the source text at each construction. A cache hit adds nothing, so the
// difference between two readings shows how much was laid out anew.
qint64 g_charsLaidOut = 0;

} // namespace

// Returns the text without its inline markup and fills `formats` with one range per run, end to
// end. The runs "a " and "b" give start 0, length 2 and start 2, length 1. Offsets in a Position
// count in this plain text, not in the markdown source.
QString MarkdownLayout::styledText(const QString &text, const TextStyle &style, const QColor &codeColor,
                                   QList<QTextLayout::FormatRange> &formats)
{
    const QFont baseFont = style.font();
    QFont boldFont = baseFont;
    boldFont.setWeight(QFont::Bold);
    // Code is set half a unit smaller than the text around it, 14.5 for a base of 15, and at 13.5
    // when the base has no size.
    const TextStyle code = BriskoType::mono(style.size ? *style.size - 0.5 : 13.5);
    const QFont codeFont = code.font();
    const QColor color = style.colorOr(QColor(Qt::black));

    formats.clear();
    QString plain;
    for (const Run &run : SimpleMarkdown::inlineRuns(text)) {
        QTextLayout::FormatRange range;
        range.start = int(plain.size());
        range.length = int(run.text.size());
        switch (run.style) {
        case Run::Style::Plain:
            range.format.setFont(baseFont);
            range.format.setForeground(color);
            break;
        case Run::Style::Bold:
            range.format.setFont(boldFont);
            range.format.setForeground(color);
            break;
        case Run::Style::Code:
            range.format.setFont(codeFont);
            range.format.setForeground(codeColor);
            break;
        }
        plain += run.text;
        formats.append(range);
    }
    return plain;
}

MarkdownLayout::TablePalette MarkdownLayout::tablePalette(const Theme &theme)
{
    return theme.isDark() ? TablePalette{QColor(0x31, 0x31, 0x2E), QColor(0x24, 0x24, 0x22), QColor(0x1A, 0x1A, 0x19)}
                          : TablePalette{QColor(0xE9, 0xED, 0xF5), QColor(0xF1, 0xF3, 0xF9), QColor(Qt::white)};
}

// A scheme may leave the variant colour invalid; onSurface then stands in. The constructor uses
// the result for bullets and list numbers as well.
QColor MarkdownLayout::codeColor(const Theme &theme)
{
    return theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
}

Qt::Alignment MarkdownLayout::alignmentOf(SimpleMarkdown::Align align)
{
    switch (align) {
    case SimpleMarkdown::Align::Center: return Qt::AlignHCenter;
    case SimpleMarkdown::Align::Right: return Qt::AlignRight;
    case SimpleMarkdown::Align::Left: break;
    }
    return Qt::AlignLeft;
}

MarkdownLayout::~MarkdownLayout() = default;

std::shared_ptr<const MarkdownLayout> MarkdownLayout::cached(const QString &text, int width, const Theme &theme,
                                                             const TextStyle &base, Tables tables)
{
    // The key takes the width as given, while the constructor raises it to at least 1, so widths 0
    // and 1 make two entries with equal layouts.
    const CacheKey key{text, width, int(theme.brightness), base, tables};
    if (auto hit = layoutCache().find(key))
        return hit;
    auto made = std::make_shared<const MarkdownLayout>(text, width, theme, base, tables);
    layoutCache().insert(key, made);
    return made;
}

void MarkdownLayout::clearCache() { layoutCache().clear(); }
qint64 MarkdownLayout::charsLaidOut() { return g_charsLaidOut; }
int MarkdownLayout::cacheSize() { return layoutCache().size(); }

MarkdownLayout::MarkdownLayout(const QString &text, int width, const Theme &theme, const TextStyle &base, Tables tables)
    : m_width(std::max(1, width)), m_tableMode(tables)
{
    g_charsLaidOut += text.size();
    m_codeColor = codeColor(theme);
    m_mutedColor = m_codeColor;
    m_ruleColor = theme.divider.color;
    m_ruleColor.setAlphaF(m_ruleColor.alphaF() * 0.6);
    m_tableStyle = tablePalette(theme);

    const qreal w = m_width;
    // The top edge of the next block. Each case adds its space above, its content and its space
    // below, and the final value, rounded up, becomes the height.
    qreal y = 0;
    for (const Block &block : SimpleMarkdown::read(text)) {
        switch (block.kind) {
        case Block::Kind::Gap:
            y += kGap;
            break;
        case Block::Kind::Rule:
            // The line is 1 high with 8 above and 8 below it, which makes the 17 added next.
            m_decorations.append({Decoration::Kind::Rule, QRectF(0, y + 8, w, 1), {}, {}});
            y += 17;
            break;
        case Block::Kind::Heading: {
            const TextStyle &title = block.level == 1 ? theme.text.titleLarge
                : block.level == 2                    ? theme.text.titleMedium
                                                      : theme.text.titleSmall;
            const TextStyle style = title.withWeight(700).inherit(base);
            y += 12;
            y += addText(block.text, style, 0, y, w, Qt::AlignLeft);
            y += 4;
            break;
        }
        case Block::Kind::Bullet: {
            y += 2;
            m_decorations.append({Decoration::Kind::Dot, QRectF(4, y + 7, 4, 4), {}, {}});
            // The text starts at 16, clear of the dot that spans 4 to 8. In a very narrow layout w
            // - 16 can be zero or less, and addText then uses a line width of 1.
            y += addText(block.text, base, 16, y, w - 16, Qt::AlignLeft);
            y += 2;
            break;
        }
        case Block::Kind::Ordered: {
            y += 2;
            const TextStyle numberStyle = base.withWeight(700).withColor(m_mutedColor);
            const QString number = block.number + QLatin1Char('.');
            const qreal numberWidth = QFontMetricsF(numberStyle.font()).horizontalAdvance(number);
            m_decorations.append({Decoration::Kind::Number, QRectF(4, y + 1, numberWidth, numberStyle.lineHeight()),
                                  number, numberStyle});
            // The text starts 8 past the measured number: one that is 14 wide puts it at 4 + 14 +
            // 8 = 26. Each item is indented by its own number, so a wider number moves its text
            // further right.
            const qreal left = 4 + numberWidth + 8;
            y += addText(block.text, base, left, y, w - left, Qt::AlignLeft);
            y += 2;
            break;
        }
        case Block::Kind::Paragraph:
            y += kParagraphPad;
            y += addText(block.text, base, 0, y, w, Qt::AlignLeft);
            y += kParagraphPad;
            break;
        case Block::Kind::Table:
            y += kTableGap;
            addTable(block, base, y);
            // addTable takes y by value and appends exactly one table, so the last one is the
            // table just made.
            y += m_tables.constLast().box.height();
            y += kTableGap;
            break;
        }
        // Separates this block's text from the next in copied text. Table cells have set their own
        // separators by now, and after a gap or a rule the last piece already has one, so blocks
        // are joined by a single line break however many gaps lie between.
        if (!m_pieces.empty() && m_pieces.back().separatorAfter.isEmpty())
            m_pieces.back().separatorAfter = QStringLiteral("\n");
    }
    m_height = std::ceil(y);
}

// Appends one piece and returns the height it takes, which the caller adds to its own position.
// Text outside a table (`table` below 0) wraps whatever `wrap` says; a cell wraps only when it is
// set. A word too long for a line is broken inside.
qreal MarkdownLayout::addText(const QString &text, const TextStyle &style, qreal x, qreal y, qreal width,
                              Qt::Alignment align, int table, bool wrap)
{
    Piece piece;
    QList<QTextLayout::FormatRange> formats;
    const QString plain = styledText(text, style, m_codeColor, formats);
    piece.layout = std::make_unique<QTextLayout>(plain, style.font());
    piece.layout->setFormats(formats);
    QTextOption option(align);
    option.setWrapMode(table >= 0 && !wrap ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    piece.layout->setTextOption(option);
    // Keeps the shaped text after endLayout, so that repeated drawing and hit tests need not
    // compute it again.
    piece.layout->setCacheEnabled(true);

    const qreal lineHeight = style.lineHeight();
    qreal height = 0;
    piece.layout->beginLayout();
    for (;;) {
        QTextLine line = piece.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        // Each line takes the style's line height, with the font's own line centred in it: for a
        // line height of 20 and a font line of 16 the first line sits at 2 and the second at 22.
        line.setPosition(QPointF(0, height + (lineHeight - line.height()) / 2));
        height += lineHeight;
    }
    piece.layout->endLayout();
    piece.origin = QPointF(x, y);
    piece.table = table;
    m_pieces.push_back(std::move(piece));
    // At least one line height, so that an empty text still takes up a row.
    return std::max(height, lineHeight);
}

// Works in two passes: the first measures each cell unwrapped to settle the column widths, the
// second lays the cells out at those widths and stacks the rows. Body rows need at least as many
// cells as the header, since they are read with at().
void MarkdownLayout::addTable(const Block &block, const TextStyle &base, qreal y)
{
    const int tableIndex = int(m_tables.size());
    const qsizetype columns = block.header.size();
    QList<QStringList> rows{block.header};
    rows.append(block.rows);

    // Columns as wide as their widest cell. Wrapped to the width, a column whose body cells are
    // all figures (some at least) keeps its width, and the columns of text share the rest.
    const bool wrap = m_tableMode == Tables::Wrap;
    const TextStyle headerStyle = base.withWeight(700);
    QList<qreal> widths(columns, 0);
    QList<qreal> longestWords(columns, 0);
    QList<bool> figures(columns, wrap); // until a cell of words is found in it
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const TextStyle &style = r == 0 ? headerStyle : base;
        for (qsizetype c = 0; c < columns; ++c) {
            QList<QTextLayout::FormatRange> formats;
            const QString plain = styledText(rows.at(r).at(c), style, m_codeColor, formats);
            // The header and blank cells have no say. Once a cell of words has made the entry
            // false, testing figures.at(c) first keeps a later figure from turning it back. In
            // scroll mode the entries start false and stay so.
            if (r > 0 && figures.at(c) && !plain.trimmed().isEmpty())
                figures[c] = figures::isFigure(plain);
            QTextLayout probe(plain, style.font());
            probe.setFormats(formats);
            probe.beginLayout();
            QTextLine line = probe.createLine();
            if (line.isValid())
                line.setLineWidth(1e6);
            probe.endLayout();
            // The probe line is so wide that the text does not wrap, so its natural width is that
            // of the whole cell. Rounding up keeps the later layout at this width from breaking
            // the text for want of a fraction.
            widths[c] = std::max(widths[c], std::ceil(line.isValid() ? line.naturalTextWidth() : 0));
            if (wrap && line.isValid())
                longestWords[c] = std::max(longestWords[c], longestWord(plain, line));
        }
    }

    if (wrap) {
        // A column of empty cells only holds no figures.
        for (qsizetype c = 0; c < columns; ++c) {
            bool any = false;
            for (qsizetype r = 1; r < rows.size() && !any; ++r)
                any = !rows.at(r).at(c).trimmed().isEmpty();
            figures[c] = figures.at(c) && any;
        }
        // Takes off what is not text: a grid line and two paddings per column, and the closing
        // line at the right. This has to match the sums for x and contentWidth below, or a fitted
        // table would come out wider than the layout.
        widths = fitColumns(widths, figures, m_width - columns * (1 + kCellPadX * 2) - 1, longestWords);
    }

    Table table;
    qreal x = 0;
    for (qsizetype c = 0; c < columns; ++c) {
        // columnLefts and rowTops hold the position of the grid line before a column or row; the
        // cell itself starts 1 further on.
        table.columnLefts.append(x);
        x += 1 + kCellPadX * 2 + widths[c];
    }
    table.contentWidth = x + 1;
    // An index and not an iterator, because addText grows m_pieces and may move its storage.
    const qsizetype firstPiece = qsizetype(m_pieces.size());
    // Each row as tall as its tallest cell.
    qreal rowY = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        table.rowTops.append(rowY);
        qreal tallest = 0;
        for (qsizetype c = 0; c < columns; ++c) {
            const qreal cellX = table.columnLefts.at(c) + 1 + kCellPadX;
            const qreal cellY = y + rowY + 1 + kCellPadY;
            // The cells of a row start at the same top, so a shorter one leaves its spare space
            // below. Figure columns are laid out without wrapping, as fitColumns kept their width.
            tallest = std::max(tallest, addText(rows.at(r).at(c), r == 0 ? headerStyle : base, cellX, cellY, widths[c],
                                                alignmentOf(block.aligns.value(c)), tableIndex,
                                                wrap && !figures.at(c)));
            // Tabs between cells and a line break after each row let a copied table keep its
            // columns.
            m_pieces.back().separatorAfter = c + 1 < columns ? QStringLiteral("\t") : QStringLiteral("\n");
        }
        rowY += 1 + kCellPadY * 2 + tallest;
    }
    table.contentHeight = rowY + 1;
    // The visible part of the table. One that is 900 wide in a layout of 600 gets a box of 600,
    // and the other 300 are reached through its entry in tableOffsets.
    table.box = QRectF(0, y, std::min<qreal>(table.contentWidth, m_width), table.contentHeight);
    m_tables.append(table);
    // The box's height is known only after the rows are laid out, so the cells get their clip
    // afterwards.
    for (auto piece = m_pieces.begin() + firstPiece; piece != m_pieces.end(); ++piece)
        piece->clip = table.box;
}

qreal MarkdownLayout::longestWord(QStringView plain, const QTextLine &line)
{
    // Each run between blanks, measured where the line (the whole text on one line, with its
    // bold and code runs) places it.
    qreal longest = 0;
    qsizetype start = -1;
    // Goes one step past the end, where `blank` is true without reading a character, so that a
    // word at the end is closed too: in "ab cde" the second word is measured from 3 to 6 when i is
    // 6.
    for (qsizetype i = 0; i <= plain.size(); ++i) {
        const bool blank = i == plain.size() || plain.at(i).isSpace();
        if (!blank && start < 0) {
            start = i;
        } else if (blank && start >= 0) {
            longest = std::max(longest, line.cursorToX(int(i)) - line.cursorToX(int(start)));
            start = -1;
        }
    }
    return std::ceil(longest);
}

// Returns one width per column, unchanged when the natural widths fit. Entries missing from
// `fixed` count as not fixed. The result can be wider than `available` when the fixed columns and
// the least widths need more.
QList<qreal> MarkdownLayout::fitColumns(const QList<qreal> &natural, const QList<bool> &fixed, qreal available,
                                        const QList<qreal> &floors)
{
    qreal total = 0;
    for (const qreal w : natural)
        total += w;
    if (total <= available)
        return natural;
    // Can become negative when the fixed columns alone are too wide. The share is then negative as
    // well, and the columns of text get their least width.
    qreal left = available;
    QList<qsizetype> texts;
    for (qsizetype c = 0; c < natural.size(); ++c) {
        if (fixed.value(c))
            left -= natural.at(c);
        else
            texts << c;
    }
    // The columns of text share what the fixed ones leave: one needing less than an even share
    // keeps its natural width, one whose least width is more than the share gets that, until
    // neither is left; the rest share evenly. The least width of a column is kMinWrapWidth (or its
    // natural width when less), and with `words` its longest word.
    const auto fill = [&](bool words) {
        QList<qreal> widths = natural;
        const auto least = [&](qsizetype c) {
            return std::min(natural.at(c), std::max(words ? floors.value(c, 0) : qreal(0), kMinWrapWidth));
        };
        qreal remaining = left;
        QList<qsizetype> open = texts;
        // Taking out a column changes the share, so the search starts again. With natural widths
        // 300 and 80 and 250 left, the share is 125: the 80 is kept, and the other column gets the
        // remaining 170 if its least width is not more. Each unsettled pass removes one column, so
        // the loop ends.
        for (bool settled = false; !settled && !open.isEmpty();) {
            settled = true;
            const qreal share = remaining / qreal(open.size());
            for (qsizetype i = 0; i < open.size(); ++i) {
                const qsizetype c = open.at(i);
                const qreal keep = natural.at(c) <= share ? natural.at(c) : least(c) > share ? least(c) : -1;
                if (keep >= 0) {
                    widths[c] = keep;
                    remaining -= keep;
                    open.removeAt(i);
                    settled = false;
                    break;
                }
            }
        }
        // The even share is rounded down so that the columns do not outgrow the space left, yet it
        // never falls below a column's least width.
        for (const qsizetype c : std::as_const(open))
            widths[c] = std::max(std::floor(remaining / qreal(open.size())), least(c));
        return widths;
    };
    if (floors.isEmpty())
        return fill(false);
    // Words are kept whole where the table then still fits, and where it cannot fit anyway (its
    // figures and narrowest columns alone are wider): it scrolls sideways. Otherwise a word wider
    // than its column may have is broken inside, so that the table fits.
    const QList<qreal> whole = fill(true);
    qreal wholeTotal = 0;
    for (const qreal w : whole)
        wholeTotal += w;
    qreal narrowest = 0;
    for (const qsizetype c : std::as_const(texts))
        narrowest += std::min(natural.at(c), kMinWrapWidth);
    // Take 300 available, 250 of it left by the fixed columns. If whole words need 340 in total
    // and the narrowest columns 120, the table can fit only with words broken, so fill(false) is
    // used. If the narrowest columns needed 260, it would scroll in either case and the words stay
    // whole.
    return wholeTotal <= available || narrowest > left ? whole : fill(false);
}

// A positive offset moves a table's cells to the left. Tables without an entry in the list count
// as not scrolled, so an empty list will do.
QPointF MarkdownLayout::pieceOrigin(const Piece &piece, const QList<qreal> &tableOffsets) const
{
    const qreal shift = piece.table >= 0 ? tableOffsets.value(piece.table, 0) : 0;
    return piece.origin - QPointF(shift, 0);
}

// Draws from back to front: decorations, table grounds, then the text. An empty `exposed` turns
// culling off and everything is drawn; otherwise it is in the painter's coordinates, like
// `origin`, and not relative to the layout.
void MarkdownLayout::paint(QPainter &painter, const QPointF &origin, const QList<qreal> &tableOffsets, Position from,
                           Position to, const QColor &selection, const QRectF &exposed) const
{
    // Glyphs may reach a little beyond their line's box (italics, accents).
    const QRectF within = exposed.adjusted(-4, -4, 4, 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Decoration &d : m_decorations) {
        const QRectF r = d.rect.translated(origin);
        if (!exposed.isEmpty() && !r.intersects(within))
            continue;
        switch (d.kind) {
        case Decoration::Kind::Dot:
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_mutedColor);
            painter.drawEllipse(r);
            break;
        case Decoration::Kind::Rule:
            painter.fillRect(r, m_ruleColor);
            break;
        case Decoration::Kind::Number:
            painter.setFont(d.style.font());
            painter.setPen(d.style.colorOr(m_mutedColor));
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, d.text);
            break;
        }
    }
    for (int t = 0; t < m_tables.size(); ++t) {
        const Table &table = m_tables.at(t);
        const QRectF box = table.box.translated(origin);
        if (!exposed.isEmpty() && !box.intersects(within))
            continue;
        const qreal shift = tableOffsets.value(t, 0);
        QPainterPath clip;
        clip.addRoundedRect(box, kTableRadius, kTableRadius);
        painter.save();
        painter.setClipPath(clip);
        const QRectF content(box.left() - shift, box.top(), table.contentWidth, table.contentHeight);
        // The whole content is filled with the grid colour and the cells are painted over it,
        // which leaves the lines standing. With rowTops 0 and 30 and a contentHeight of 61 the
        // cells span 1 to 30 and 31 to 60, and the lines lie at 0, 30 and 60.
        painter.fillRect(content, m_tableStyle.grid);
        for (int r = 0; r < table.rowTops.size(); ++r) {
            const qreal top = content.top() + table.rowTops.at(r) + 1;
            const qreal bottom = content.top() + (r + 1 < table.rowTops.size() ? table.rowTops.at(r + 1) : table.contentHeight - 1);
            for (int c = 0; c < table.columnLefts.size(); ++c) {
                const qreal left = content.left() + table.columnLefts.at(c) + 1;
                const qreal right = content.left()
                    + (c + 1 < table.columnLefts.size() ? table.columnLefts.at(c + 1) : table.contentWidth - 1);
                painter.fillRect(QRectF(left, top, right - left, bottom - top),
                                 r == 0 ? m_tableStyle.header : m_tableStyle.body);
            }
        }
        painter.setPen(QPen(m_tableStyle.grid, 1));
        painter.setBrush(Qt::NoBrush);
        // Follows the visible box and not the scrolled content, so the frame stays in place. The
        // inset of half a unit keeps the line, 1 wide, inside the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTableRadius, kTableRadius);
        painter.restore();
    }

    const bool selecting = from.isValid() && to.isValid() && from != to;
    const Position lo = std::min(from, to);
    const Position hi = std::max(from, to);
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const Piece &piece = m_pieces[size_t(i)];
        const QPointF at = origin + pieceOrigin(piece, tableOffsets);
        if (!exposed.isEmpty() && !piece.layout->boundingRect().translated(at).intersects(within))
            continue;
        QList<QTextLayout::FormatRange> selections;
        // The first piece is marked from its offset, the last up to its offset and those between
        // entirely. From piece 2, offset 5 to piece 4, offset 3, that is piece 2 from 5 to its
        // end, all of piece 3 and the first three characters of piece 4.
        if (selecting && i >= lo.piece && i <= hi.piece) {
            const int start = i == lo.piece ? lo.offset : 0;
            const int end = i == hi.piece ? hi.offset : int(piece.layout->text().size());
            if (end > start) {
                QTextLayout::FormatRange range;
                range.start = start;
                range.length = end - start;
                range.format.setBackground(selection);
                selections.append(range);
            }
        }
        if (!piece.clip.isEmpty()) {
            painter.save();
            // The clip stays at the table's box while the cell moves with the scroll offset, so
            // text scrolled out does not spill over the frame.
            painter.setClipRect(piece.clip.translated(origin), Qt::IntersectClip);
        }
        piece.layout->draw(&painter, at, selections);
        if (!piece.clip.isEmpty())
            painter.restore();
    }
    painter.restore();
}

// Finds the line nearest to the point, so a point in a margin or past the end of a line still gets
// a position. With no pieces the default Position is returned.
MarkdownLayout::Position MarkdownLayout::hitTest(const QPointF &point, const QList<qreal> &tableOffsets) const
{
    Position best;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const Piece &piece = m_pieces[size_t(i)];
        const QPointF at = point - pieceOrigin(piece, tableOffsets);
        const QTextLayout &layout = *piece.layout;
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            const QRectF rect = line.rect();
            const qreal dy = at.y() < rect.top() ? rect.top() - at.y() : at.y() > rect.bottom() ? at.y() - rect.bottom() : 0;
            // An unwrapped line can be wider than the width it was given, so the larger of the two
            // marks its right end.
            const qreal dx = at.x() < rect.left() ? rect.left() - at.x()
                : at.x() > rect.left() + std::max(rect.width(), line.naturalTextWidth())
                    ? at.x() - rect.left() - std::max(rect.width(), line.naturalTextWidth())
                    : 0;
            const qreal distance = dy * 4 + dx;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {i, line.xToCursor(at.x())};
            }
        }
    }
    return best;
}

// Cuts the pieces by the same bounds as paint uses for the selection, so the result is what was
// marked. Bullets and list numbers are decorations and not pieces, so they do not appear in it.
QString MarkdownLayout::text(Position from, Position to) const
{
    const Position lo = std::min(from, to);
    const Position hi = std::max(from, to);
    if (!lo.isValid() || lo == hi)
        return {};
    QString out;
    for (int i = lo.piece; i <= hi.piece && i < int(m_pieces.size()); ++i) {
        const Piece &piece = m_pieces[size_t(i)];
        const QString text = piece.layout->text();
        const int start = i == lo.piece ? lo.offset : 0;
        const int end = i == hi.piece ? hi.offset : int(text.size());
        out += text.mid(start, end - start);
        // Separators go only between pieces, so a selection within one cell or paragraph gains no
        // trailing tab or line break.
        if (i < hi.piece)
            out += piece.separatorAfter;
    }
    return out;
}

// `point` is relative to the layout. The result is also the table's index in tableOffsets, or -1
// when the point is in no table's visible box.
int MarkdownLayout::tableAt(const QPointF &point) const
{
    for (int t = 0; t < m_tables.size(); ++t) {
        if (m_tables.at(t).box.contains(point))
            return t;
    }
    return -1;
}
