#pragma once

#include "src/features/agent/markdown/simple_markdown.h"

#include <QList>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

struct Theme;

// A table of a report's narrative too long to lay out in one turn (thousands of rows), drawn as
// the narrative's other tables are (MarkdownLayout's grid, fills, paddings and corners), but laid
// out only where it is seen: every row is one line high, so the table's height is known at once
// and at any width; a row's cells are read from the text when first needed; the columns are
// measured a batch of rows a turn, widening as wider cells are found; only the rows in sight are
// shaped, when they are painted. Its width changes only what
// of it shows (a table wider than the column scrolls sideways under a horizontal wheel, or Shift
// and the wheel). The reader selects with the mouse across cells, and copies with Ctrl+C or the
// context menu: cells apart by tabs, rows by line breaks.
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
    // Whether every row has been measured.
    bool isMeasured() const { return m_measured == rowCount(); }
    // The cells whose text has been shaped to draw it, since the table was made.
    int shapedCells() const { return m_shapedCells; }
    // The table's whole width (it scrolls sideways in a narrower box).
    qreal contentWidth() const;
    qreal rowHeight() const { return m_rowHeight; }

    QString selectedText() const;
    void selectAll();
    // The text between two places: cells apart by tabs, rows by line breaks.
    QString text(Position from, Position to) const;
    Position hitTest(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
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
    // The laid-out text of a cell, made when first drawn or hit.
    const QTextLayout &layoutOf(int row, int column) const;
    void restyle();
    qreal columnLeft(int column) const;
    QRectF box() const;
    void copySelection() const;

    QString m_source;                               // the text the table is written in
    QList<std::pair<qsizetype, qsizetype>> m_lines; // each body row's line in it, [start, end)
    QStringList m_header;
    mutable QList<QStringList> m_cells; // the body rows read so far, each as many cells as the header
    QList<Qt::Alignment> m_aligns;
    QList<qreal> m_widths; // each column's widest text measured so far
    QList<qreal> m_lefts;  // each column's left grid line, from the table's left
    qsizetype m_measured = 0;
    qreal m_lineHeight = 0;
    qreal m_rowHeight = 0;
    int m_height = 0;
    qreal m_offset = 0; // scrolled sideways
    Position m_anchor;
    Position m_cursor;
    mutable int m_shapedCells = 0;
    // The shaped cells of the rows drawn lately, by row; dropped as a whole when it grows large.
    mutable std::unordered_map<int, std::vector<std::unique_ptr<QTextLayout>>> m_layouts;
};
