#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

// One drop shadow as the design tokens give it: colour, offset, blur radius and spread.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    bool operator==(const BoxShadow &) const = default;
};

// How far the shadows reach beyond a box, per side, so a widget can reserve room for them.
qreal shadowExtent(const QList<BoxShadow> &shadows);

// Paints the shadows of a rounded box (the box itself is not filled). Blurred shapes are cached.
void paintBoxShadows(QPainter &painter, const QRectF &box, qreal radius, const QList<BoxShadow> &shadows);
