#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QWidget;
struct Theme;

namespace ds {

// The theme in effect at a widget (its pinned brightness, else the application's).
const Theme &theme(const QWidget *widget);
// Repaints `widget` whenever the application's theme changes (every frame of a theme change).
void repaintOnThemeChange(QWidget *widget);

// One line of text in a style: width of the text and the height of its line box.
QSizeF textSize(const TextStyle &style, const QString &text);
qreal lineBoxHeight(const TextStyle &style);

// Draws one line of text in `style` and `color`, vertically centred in `rect` and aligned
// horizontally as asked; cut with an ellipsis when it does not fit.
void drawLine(QPainter &painter, const QRectF &rect, const TextStyle &style, const QColor &color,
              const QString &text, Qt::Alignment horizontal = Qt::AlignLeft);

// Draws an icon glyph of the icon font centred in `rect`.
void drawIcon(QPainter &painter, const QRectF &rect, const QString &iconName, qreal size, const QColor &color);

// Device pixels per logical pixel of what `painter` draws on. Inside QWidget::render into an
// image the device is the widget at its own ratio and only the painter's transform carries the
// image's, so cached pictures size themselves by this and not by the device (kept within 1–4).
qreal paintRatio(const QPainter &painter);

// Whether this is the application's own thread, where pixmaps and the pixmap cache may be used; a
// painter on a worker (a picture drawn off the window's thread) keeps to images.
bool onGuiThread();

} // namespace ds
