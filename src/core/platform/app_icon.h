#pragma once

#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The product's mark: a blue tile with a white "b" and a spark. One drawing serves every place
// the mark appears (the window icon, the brand mark of the sign-in screens, the update card),
// so they cannot drift apart. assets/images/app_icon.svg is the same drawing for packaging.
namespace AppIcon {

// The tile's corner radius as a fraction of its side.
inline constexpr qreal cornerRatio = 0.235;

// The white glyph ("b" and spark) for a tile occupying `box`.
QPainterPath glyph(const QRectF &box);

// Paints the tile and its glyph into `box` (a square); outside the rounded tile stays untouched.
void paint(QPainter &painter, const QRectF &box);

// The mark at size × size device pixels, transparent outside the tile.
QImage image(int size);

// The window and application icon, drawn at each size a desktop asks for.
QIcon windowIcon();
QList<int> windowIconSizes();

} // namespace AppIcon
