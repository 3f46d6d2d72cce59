#pragma once

#include "src/features/campaigns/screens/campaign_table_columns.h"

#include <QHeaderView>
#include <QTableView>

class CampaignTableDelegate;
class CampaignTableModel;
class QVariantAnimation;
namespace item_keys { class ListCursor; }

// The widths of the table's columns for an available width: check (12 of side padding and 32),
// switch (40), name (what is left, at least 280), delivery (132), the level's metric columns
// (the last with 12 of side padding). Wider than the available width when it is less than the
// minimum; the table then scrolls sideways.
QList<int> campaignTableColumnWidths(CampaignEntityLevel level, int availableWidth);
int campaignTableMinimumWidth(CampaignEntityLevel level);

// The header row: "Select all", the name, "Delivery" and the figures' heads; a click sorts.
class CampaignTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CampaignTableHeader(QWidget *parent = nullptr);
    CampaignTableModel *tableModel() const;

    // Whether a head does anything (the switch's does not), and what a click on it does.
    bool isActionable(int logicalIndex) const;
    void activate(int logicalIndex);
    // The head whose arrow shows, else the name's.
    int sortedSection() const;
    // The head the table's keyboard is on, ringed while the table has it; -1 for none.
    void setKeyboardSection(int logicalIndex);

signals:
    void selectAllClicked();
    void sortClicked(const CampaignSort &key);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QSize sizeHint() const override;

private:
    std::optional<CampaignSort> keyOf(int logicalIndex) const;
    int m_hovered = -1;
    int m_keyboardSection = -1;
};

// The table proper: fixed 48-pixel rows under the header, the totals footer below the rows, and
// the loading and empty states drawn in place of rows. Only the rows in view are painted.
//
// Its keyboard is one Tab stop, on a row the kit's ring marks (item_keys::ListCursor, kept by the
// row's id when the rows change): Up, Down, Page Up, Page Down, Home and End move it, with Shift
// they extend the selection; Space ticks the row's box, Return opens it, P flips its switch, Right
// shows its children, Left or Backspace goes back up a level, Ctrl+A selects every shown row. Up
// from the first row moves onto the heads, where Left, Right, Home and End choose a head, Return
// or Space sorts by it (or selects all) and Down goes back to the rows. A key repaints the rows it
// changed and nothing else.
class CampaignTableView : public QTableView {
    Q_OBJECT
public:
    enum class HoverPart { none, row, drill };

    explicit CampaignTableView(CampaignTableModel *model, QWidget *parent = nullptr);
    ~CampaignTableView() override;

    CampaignTableModel *tableModel() const { return m_model; }
    CampaignTableHeader *header() const { return m_header; }
    QWidget *footer() const { return m_footer; }

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setEmptyMessage(const QString &message);
    QString emptyMessage() const { return m_emptyMessage; }

    int hoveredRow() const { return m_hoverRow; }
    HoverPart hoveredPart() const { return m_hoverPart; }
    qreal shimmerPhase() const { return m_phase; }
    bool footerShown() const;

    // The keyboard's row (kept while the table is without the keyboard), -1 for none; the row
    // ringed while the table has the keyboard in the rows.
    int currentRow() const;
    int ringRow() const;
    // Moves the keyboard's row to the row of that id, else to the first row.
    void setCurrentRowId(const QString &id);
    // The head the keyboard is on, -1 while it is in the rows.
    int keyboardSection() const { return m_headCursor; }

signals:
    void rowOpened(int row, bool byKeys);
    void rowDrilled(int row);
    void rowToggled(int row, bool on);
    void rowCheckClicked(int row);
    // Shift with a move: the rows from `anchor` to `current`.
    void rowsExtended(int anchor, int current);
    void selectAllRequested();
    void levelUpRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool rowKey(const QKeyEvent *event);
    bool headKey(const QKeyEvent *event);
    void moveToHead(int section);
    void revealColumn(int section);
    void leaveHeads(bool reveal);
    void flipSwitch(int row);
    void rowsReset();
    void followCurrent();
    // The shown row of the entity with this id; -1 when it is not shown.
    int shownRowOf(const QString &id) const;
    QRect rowRect(int row) const;
    void repaintRow(int row);
    void applyColumnWidths();
    void setHover(int row, HoverPart part);
    HoverPart partAt(const QPoint &pos, int *row) const;
    void paintLoading(QPainter &p) const;
    void paintEmpty(QPainter &p) const;
    void refreshShimmer();

    CampaignTableModel *m_model;
    CampaignTableHeader *m_header;
    CampaignTableDelegate *m_delegate;
    item_keys::ListCursor *m_cursor = nullptr;
    int m_headCursor = -1;
    QWidget *m_footer;
    QVariantAnimation *m_shimmer;
    QString m_emptyMessage;
    bool m_loading = false;
    int m_hoverRow = -1;
    HoverPart m_hoverPart = HoverPart::none;
    qreal m_phase = 0;
};
