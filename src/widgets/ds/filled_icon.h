#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace ds {

// An icon glyph drawn filled: everything its outline encloses is painted too (the icon font has
// outlines only). For an active mark, such as a chosen rating.
void drawFilledIcon(QPainter &painter, const QRectF &rect, const QString &iconName, qreal size, const QColor &color);
// The filled glyph's mask at `pixelRatio`: opaque where the outline is or what it encloses.
QImage filledIconMask(const QString &iconName, qreal size, qreal pixelRatio);

} // namespace ds
