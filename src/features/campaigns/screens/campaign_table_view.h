#pragma once

#include "src/features/campaigns/screens/campaign_table_columns.h"

#include <QHeaderView>
#include <QTableView>

class CampaignTableDelegate;
class CampaignTableModel;
class QVariantAnimation;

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
};

// The table proper: fixed 48-pixel rows under the header, the totals footer below the rows, and
// the loading and empty states drawn in place of rows. Only the rows in view are painted.
class CampaignTableView : public QTableView {
    Q_OBJECT
public:
    enum class HoverPart { none, row, drill };

    explicit CampaignTableView(CampaignTableModel *model, QWidget *parent = nullptr);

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

signals:
    void rowOpened(int row);
    void rowDrilled(int row);
    void rowToggled(int row, bool on);
    void rowCheckClicked(int row);

protected:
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
    void applyColumnWidths();
    void setHover(int row, HoverPart part);
    HoverPart partAt(const QPoint &pos, int *row) const;
    void paintLoading(QPainter &p) const;
    void paintEmpty(QPainter &p) const;
    void refreshShimmer();

    CampaignTableModel *m_model;
    CampaignTableHeader *m_header;
    CampaignTableDelegate *m_delegate;
    QWidget *m_footer;
    QVariantAnimation *m_shimmer;
    QString m_emptyMessage;
    bool m_loading = false;
    int m_hoverRow = -1;
    HoverPart m_hoverPart = HoverPart::none;
    qreal m_phase = 0;
};
