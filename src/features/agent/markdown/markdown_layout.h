#pragma once

#include "src/design/text_style.h"
#include "src/features/agent/markdown/simple_markdown.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;
struct Theme;

// A place in a laid-out reply: the text piece and the character offset inside it.
struct MarkdownPosition {
    int piece = -1;
    int offset = 0;
    bool isValid() const { return piece >= 0; }
    auto operator<=>(const MarkdownPosition &) const = default;
};

// The Markdown subset of a reply laid out at one width in one theme: every text piece (a
// heading, an item, a paragraph, a table cell) is a QTextLayout at its place, plus the dots,
// numbers, rules and table grids around them. Layouts are immutable and shared through a cache
// keyed by content, width, theme and base style, so a transcript lays out each reply once and a
// streaming reply lays out only its own new text.
class MarkdownLayout {
public:
    using Position = MarkdownPosition;

    struct Piece {
        std::unique_ptr<QTextLayout> layout;
        QPointF origin;            // top left of the layout, in layout coordinates
        QRectF clip;               // the table's visible box for a cell; empty otherwise
        int table = -1;            // index into tables(), or -1
        QString separatorAfter;    // what a copy puts between this piece and the next
    };

    struct Table {
        QRectF box;                // the visible part (up to the width)
        qreal contentWidth = 0;    // the whole table, which scrolls sideways when wider
        QList<qreal> columnLefts;  // x of each column's left grid line, from the table's left
        QList<qreal> rowTops;      // y of each row's top grid line, from the table's top
        qreal contentHeight = 0;
    };

    // A table's grid, header and body fills in a theme.
    struct TablePalette {
        QColor grid, header, body;
    };
    // The table's measures: a cell's padding, the box's corner radius and the space above and
    // below a table.
    static constexpr qreal kCellPadX = 11;
    static constexpr qreal kCellPadY = 7;
    static constexpr qreal kTableRadius = 8;
    static constexpr qreal kTableGap = 8;
    // Above and below a paragraph's lines.
    static constexpr qreal kParagraphPad = 2;
    static TablePalette tablePalette(const Theme &theme);
    // The colour of inline code (and of list numbers) in a theme.
    static QColor codeColor(const Theme &theme);
    // Where a table column's text sits in its cells.
    static Qt::Alignment alignmentOf(SimpleMarkdown::Align align);
    // The plain text a line of inline Markdown shows, with the formats of its runs in `formats`.
    static QString styledText(const QString &text, const TextStyle &style, const QColor &codeColor,
                              QList<QTextLayout::FormatRange> &formats);

    // How tables meet a narrower width: scrolled sideways at their natural width, or with their
    // columns of text wrapped between words so that the table fits (a column of figures, as
    // figures::isFigure reads them, keeps its width and never wraps).
    enum class Tables { Scroll, Wrap };
    // The narrowest a wrapped column of text is made (or its natural width when less).
    static constexpr qreal kMinWrapWidth = 56;
    // The width of the longest run of `plain` between blanks, as `line` (the whole of `plain`
    // laid out on one line) places it.
    static qreal longestWord(QStringView plain, const QTextLine &line);
    // The widths of a table's columns' text within `available` (what the cells' paddings and grid
    // lines leave): each column's natural width when they all fit; otherwise the `fixed` columns
    // keep theirs and the others share what remains, one needing less than an even share keeping
    // its natural width and leaving the rest to the others, none narrower than kMinWrapWidth (or
    // its natural width when less) nor narrower than its longest word (`floors`: a word is broken
    // only where it alone is wider than the table allows). The sum exceeds `available` only where
    // even that cannot fit.
    static QList<qreal> fitColumns(const QList<qreal> &natural, const QList<bool> &fixed, qreal available,
                                   const QList<qreal> &floors = {});

    MarkdownLayout(const QString &text, int width, const Theme &theme, const TextStyle &base,
                   Tables tables = Tables::Scroll);
    ~MarkdownLayout();
    MarkdownLayout(const MarkdownLayout &) = delete;
    MarkdownLayout &operator=(const MarkdownLayout &) = delete;

    // The shared layout for these inputs; made once and kept while recently used.
    static std::shared_ptr<const MarkdownLayout> cached(const QString &text, int width, const Theme &theme,
                                                        const TextStyle &base, Tables tables = Tables::Scroll);
    static void clearCache();
    static int cacheSize();
    // The characters of every layout made so far: what a test reads to see how much was laid
    // out again.
    static qint64 charsLaidOut();

    qreal height() const { return m_height; }
    int width() const { return m_width; }
    const std::vector<Piece> &pieces() const { return m_pieces; }
    const QList<Table> &tables() const { return m_tables; }

    // Paints at `origin`; `tableOffsets[i]` scrolls table i sideways; the text between `from`
    // and `to` is drawn selected. With an `exposed` rectangle (painter coordinates) the text that
    // lies wholly outside it is not drawn: a long text's frame draws only its visible lines.
    void paint(QPainter &painter, const QPointF &origin, const QList<qreal> &tableOffsets = {},
               Position from = {}, Position to = {}, const QColor &selection = {}, const QRectF &exposed = {}) const;
    // The place under a point (layout coordinates), the nearest piece when between pieces.
    Position hitTest(const QPointF &point, const QList<qreal> &tableOffsets = {}) const;
    // The text between two places, pieces joined by their separators.
    QString text(Position from, Position to) const;
    // The table under a point, or -1.
    int tableAt(const QPointF &point) const;

private:
    struct Decoration {
        enum class Kind { Dot, Rule, Number } kind;
        QRectF rect;
        QString text;
        TextStyle style;
    };

    // Lays out a piece of text; a table's cell (`table` ≥ 0) is wrapped only where `wrap` says.
    qreal addText(const QString &text, const TextStyle &style, qreal x, qreal y, qreal width,
                  Qt::Alignment align, int table = -1, bool wrap = false);
    void addTable(const SimpleMarkdown::Block &block, const TextStyle &base, qreal y);
    QPointF pieceOrigin(const Piece &piece, const QList<qreal> &tableOffsets) const;

    int m_width = 0;
    Tables m_tableMode = Tables::Scroll;
    qreal m_height = 0;
    QColor m_codeColor;
    QColor m_ruleColor;
    QColor m_mutedColor;
    TablePalette m_tableStyle;
    std::vector<Piece> m_pieces;
    QList<Decoration> m_decorations;
    QList<Table> m_tables;
};
