#pragma once

#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

class CampaignTableView;
struct CampaignPalette;

// Paints every cell of the campaign table: the check box, the switch, the name cell (logo, ad
// thumbnail, name, child link, second line), the delivery and the right-aligned figures. Rows
// are drawn, never built from widgets.
class CampaignTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CampaignTableDelegate(CampaignTableView *view);

    // Where the parts of a name cell go; the view hit-tests with the same rectangles.
    struct NameLayout {
        QRect logo;
        QRect thumb;     // ads only
        QRect name;      // the name as drawn (elided)
        QString elidedName;
        QRect childLink; // empty without children
        QString childText;
        QRect secondary;
    };
    NameLayout nameLayout(const QRect &cell, const QModelIndex &index) const;
    // The switch's 26 × 15 rectangle in its cell.
    static QRect toggleRect(const QRect &cell);
    static QRect checkRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Fonts of the cells (rebuilt when the text density or the theme changes).
    void refreshFonts();
    const QFont &monoFont() const { return m_mono; }

private:
    void paintName(QPainter &p, const QRect &cell, const QModelIndex &index, const CampaignPalette &palette,
                   bool hovered) const;
    void paintDelivery(QPainter &p, const QRect &cell, const QModelIndex &index, bool dark) const;
    void paintMetric(QPainter &p, const QRect &cell, const QModelIndex &index, const CampaignPalette &palette) const;

    CampaignTableView *m_view;
    QFont m_name;
    QFont m_secondary;
    QFont m_link;
    QFont m_delivery;
    QFont m_mono;
};

// A rounded placeholder bar (a figure, a name or a control not yet known).
void paintCampaignPlaceholder(QPainter &p, const QRectF &bar, const CampaignPalette &palette);
