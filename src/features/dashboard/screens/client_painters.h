#pragma once

// Painters of the organisation home page: a client as a card or as a table row, the new-client
// tile, the list's header, and their small parts (avatar, logos, status pill, approval badge).
// Plain functions over a rectangle, a client and a palette; the geometry helpers are public so
// the views can hit-test what they painted (a logo's tooltip) and tests can check it.

#include "src/features/dashboard/screens/org_home_model.h"

#include <QRectF>

class QPainter;
struct CampaignPalette;

namespace org_home {

// Fixed metrics of the card and the list.
inline constexpr qreal kCardRadius = 12;
inline constexpr qreal kGap = 12;            // between cards, both ways
inline constexpr qreal kNewTileHeight = 150;
inline constexpr qreal kListHeaderHeight = 34;
inline constexpr qreal kListRowHeight = 52;

// The height every client card has (its content is one line per part).
qreal cardHeight();

struct CardState {
    qreal lift = 0;       // 0..1 of the hover rise and shadow
    QColor border;        // the border shown now
    bool shadow = true;   // false when the shadow is drawn elsewhere (paintCardShadow)
};

// The hover shadow of a card lifted by `lift` (0..1) from its resting place `box`.
void paintCardShadow(QPainter &p, const QRectF &box, qreal lift, const CampaignPalette &palette);
// A client card filling `box` (its resting place; a lift draws it up to 1 higher).
void paintCard(QPainter &p, const QRectF &box, const Client &client, const CardState &state,
               const CampaignPalette &palette);
// The dashed new-client tile; `hover` 0..1.
void paintNewTile(QPainter &p, const QRectF &box, qreal hover, const CampaignPalette &palette);

// The list's columns for a row of `width`: where each column starts and how wide it is.
struct ListColumns {
    QRectF client, health, spend, roas, trend, platforms, note;
    bool wide = false;
    static ListColumns of(qreal width);
};
void paintListHeader(QPainter &p, const QRectF &box, const CampaignPalette &palette);
void paintListRow(QPainter &p, const QRectF &box, const Client &client, bool hovered, const CampaignPalette &palette);

// Parts.
void paintAvatar(QPainter &p, const QRectF &square, const Client &client);
// Logos from `origin` (top left, 14 × 14 each, `gap` apart); the rectangles they took.
QList<QRectF> logoRects(const QPointF &origin, int count, qreal gap);
void paintLogos(QPainter &p, const QPointF &origin, const QList<AdPlatform> &platforms, qreal gap);
QSizeF pillSize(Health health);
void paintPill(QPainter &p, const QPointF &topLeft, Health health, const CampaignPalette &palette);
QSizeF badgeSize(int approvals);
void paintBadge(QPainter &p, const QPointF &topLeft, int approvals, const CampaignPalette &palette);

// Where the logos of a card or a row at `box` start (for tooltips).
QPointF cardLogosOrigin(const QRectF &box);
QPointF rowLogosOrigin(const QRectF &box);

} // namespace org_home
