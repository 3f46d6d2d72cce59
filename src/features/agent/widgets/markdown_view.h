#pragma once

#include "src/features/agent/markdown/markdown_layout.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QKeyEvent;

struct Theme;

// A reply's text in the Markdown subset, painted from the shared layout cache. The reader can
// select across blocks with the mouse and copy with Ctrl+C or the context menu. A table wider
// than the column (its figures too wide even where its text wraps) scrolls sideways: under a
// horizontal wheel (or Shift and the wheel), by dragging or clicking the bar drawn under it, and
// by the arrow keys, Home and End once the view has the keyboard (Tab reaches a view holding
// such a table).
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    using StyleFn = std::function<TextStyle(const Theme &)>;

    // Without a style function the theme's body-medium style is used.
    explicit MarkdownView(const QString &text = {}, StyleFn style = {}, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // How its tables meet a narrower width (scrolled sideways unless told to wrap).
    void setTables(MarkdownLayout::Tables tables);
    // Lays out again only when the text differs.
    void setText(const QString &text);
    QString selectedText() const;
    void selectAll();

    // The layout for a width (from the cache).
    std::shared_ptr<const MarkdownLayout> layoutFor(int width) const;

    // What a reader's keys and menu do on selectable text, here and in views like it: Ctrl+C
    // copies, Ctrl+A selects all (whether the key was one of them), the context menu offers both;
    // a double click selects the word around an offset ([start, end) in `text`).
    static bool selectionKey(const QKeyEvent *event, const std::function<void()> &copy, const std::function<void()> &selectAll);
    static void selectionMenu(QWidget *owner, const QPoint &globalPos, bool canCopy, const std::function<void()> &copy,
                              const std::function<void()> &selectAll);
    static std::pair<int, int> wordAround(const QString &text, int offset);

    // How far table `table` is scrolled sideways, and the bar under it where it is wider than
    // its box (its track and its thumb, in the view's coordinates; empty rectangles otherwise).
    qreal tableOffset(int table) const { return m_tableOffsets.value(table, 0); }
    std::pair<QRectF, QRectF> scrollBarOf(int table) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void copySelection() const;
    const MarkdownLayout &currentLayout() const;
    // Scrolls a table sideways to `offset` (kept within its room).
    void scrollTable(int table, qreal offset);
    // The tables wider than their box; the keyboard reaches the view while there is one.
    QList<int> overflowingTables() const;
    void updateFocusPolicy();

    QString m_text;
    StyleFn m_style;
    MarkdownLayout::Tables m_tables = MarkdownLayout::Tables::Scroll;
    mutable std::shared_ptr<const MarkdownLayout> m_layout;
    MarkdownLayout::Position m_anchor;
    MarkdownLayout::Position m_cursor;
    QList<qreal> m_tableOffsets;
    int m_dragTable = -1;     // the table whose bar's thumb is dragged
    qreal m_dragFrom = 0;     // where the drag started, and the offset then
    qreal m_dragOffset = 0;
};
