#pragma once

#include "src/features/agent/markdown/simple_markdown.h"

#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

struct Theme;

// A table of a report's narrative too long to lay out in one turn (thousands of rows), drawn as
// the narrative's other tables are (MarkdownLayout's grid, fills, paddings and corners, its
// columns of text wrapped between words to fit the width, its columns of figures at their
// natural width), but laid out only where it is seen. A row's cells are read from the text when
// first needed; the columns are measured a batch of rows a turn, widening as wider cells are
// found. A row is as tall as its tallest cell: until a row is shaped its height is estimated from
// its cells' measured widths, and the rows' tops are a running sum brought up to date when asked
// for; the rows in sight are shaped (exactly) when they are painted, and the others a batch a turn
// once every row is measured, so the table's height settles without a hold. Only where even its
// narrowest columns cannot fit is it wider than its box, and then scrolls sideways under a
// horizontal wheel (or Shift and the wheel) and, once it has the keyboard (Tab reaches it then),
// under the arrow keys, Home and End. The reader selects with the mouse across cells, and
// copies with Ctrl+C or the context menu: cells apart by tabs, rows by line breaks.
class ReportNarrativeTable : public QWidget {
    Q_OBJECT
public:
    // A place in the table: row 0 is the header, the column and the offset in the cell's text.
    struct Position {
        int row = -1;
        int column = 0;
        int offset = 0;
        bool isValid() const { return row >= 0; }
        auto operator<=>(const Position &) const = default;
    };

    // The table written in text[from, end): its header line, the separator line, then a line a
    // row, as the Markdown reader finds a table (the caller has found it so). The text is shared,
    // not copied.
    ReportNarrativeTable(const QString &text, qsizetype from, qsizetype end, QWidget *parent = nullptr);
    ~ReportNarrativeTable() override;

    // The rows, the header first.
    int rowCount() const { return int(m_lines.size()) + 1; }
    // Whether every row has been measured, and every row's height at the width is shaped.
    bool isMeasured() const { return m_measured == rowCount(); }
    bool isShaped() const { return isMeasured() && m_shapeNext >= rowCount(); }
    // The cells whose text has been shaped to draw it, since the table was made.
    int shapedCells() const { return m_shapedCells; }
    // The table's whole width (it scrolls sideways in a narrower box).
    qreal contentWidth() const;
    // The height of one line of a row (a row of one line is this plus its paddings and grid line).
    qreal rowHeight() const { return m_rowHeight; }
    // A row's top and height at the current width, from the table's top grid line.
    qreal rowTop(int row) const;
    qreal rowHeightOf(int row) const;
    // The text width of each column at the current width, and whether it holds figures (which
    // never wrap).
    const QList<qreal> &columnWidths() const { return m_columns; }
    bool isFigureColumn(int column) const;
    // The laid-out text of a cell, made when first drawn or hit.
    const QTextLayout &layoutOf(int row, int column) const;

    QString selectedText() const;
    void selectAll();
    // The text between two places: cells apart by tabs, rows by line breaks.
    QString text(Position from, Position to) const;
    Position hitTest(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The table's height at its width changed (rows shaped, or columns measured wider).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Cell {
        QString plain;
        QList<QTextLayout::FormatRange> formats;
    };
    // Measures rows for at most `budgetMs` and up to row `upTo`, from the first not yet measured;
    // whether any column grew.
    bool measure(double budgetMs, qsizetype upTo);
    void measureLater();
    // A row's cells as written (markers kept), read from the text the first time.
    const QStringList &cellsOf(int row) const;
    // The text of a cell with its formats, in the current theme.
    Cell styled(int row, int column) const;
    std::unique_ptr<QTextLayout> shape(int row, int column) const;
    void restyle();
    // The columns' text widths for a table `width` wide.
    QList<qreal> columnsFor(int width) const;
    // A row's estimated height with these columns, from its cells' measured widths (one line
    // where not measured yet).
    qreal estimate(int row, const QList<qreal> &columns) const;
    // The measured body rows' average estimated height: what an unmeasured row is taken for.
    qreal typical(const QList<qreal> &columns) const;
    // Lays the columns out at `width`, every row's height estimated again when they changed.
    void layOutColumns(int width, bool force);
    // Shapes a row's cells to know its height (keeping the layouts to draw them or not); whether
    // the height changed.
    bool makeExact(int row, bool keep) const;
    void updateTops() const;
    int rowAt(qreal y) const;
    // Tells the narrative (on the next turn) where the height changed.
    void announceLater();
    void shapeLater();
    qreal columnLeft(int column) const;
    QRectF box() const;
    void copySelection() const;

    QString m_source;                               // the text the table is written in
    QList<std::pair<qsizetype, qsizetype>> m_lines; // each body row's line in it, [start, end)
    QStringList m_header;
    mutable QList<QStringList> m_cells; // the body rows read so far, each as many cells as the header
    QList<Qt::Alignment> m_aligns;
    QList<qreal> m_widths; // each column's widest text measured so far
    QList<qreal> m_longestWords; // each column's longest word measured so far
    QList<bool> m_words;   // each column found to hold a cell that is no figure
    QList<bool> m_numbers; // each column found to hold a figure
    std::vector<float> m_natural; // each measured cell's natural width, a row after another
    int m_laidWidth = -1;  // the width the columns are laid out at
    QList<qreal> m_columns; // each column's text width there
    QList<qreal> m_lefts;  // each column's left grid line, from the table's left
    mutable std::vector<qreal> m_heights; // each row's height, estimated or shaped
    mutable std::vector<bool> m_exact;    // whether that row's height is shaped
    mutable std::vector<qreal> m_tops;    // the running sum of the heights, up to the first dirty row
    mutable qsizetype m_topsValid = 0;    // the rows whose top in m_tops is up to date
    mutable int m_shapeNext = 0;          // the next row the later turns shape
    // The heights estimated lately at widths other than the table's own.
    struct Estimate {
        int width = -1;
        qsizetype measured = 0;
        qreal lineHeight = 0;
        int height = 0;
    };
    mutable std::array<Estimate, 4> m_estimates;
    mutable int m_nextEstimate = 0;
    bool m_shapeQueued = false;
    bool m_settling = false; // heights changed by the later turns, not yet told
    bool m_announceQueued = false;
    int m_announced = -1;
    qsizetype m_measured = 0;
    qreal m_lineHeight = 0;
    qreal m_rowHeight = 0;
    qreal m_offset = 0; // scrolled sideways
    Position m_anchor;
    Position m_cursor;
    mutable int m_shapedCells = 0;
    // The shaped cells of the rows drawn lately, by row; dropped as a whole when it grows large.
    mutable std::unordered_map<int, std::vector<std::unique_ptr<QTextLayout>>> m_layouts;
};
