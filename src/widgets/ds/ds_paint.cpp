#include "src/widgets/ds/ds_paint.h"

#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QFontMetricsF>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ds {

const Theme &theme(const QWidget *widget)
{
    return AppTheme::of(widget);
}

void repaintOnThemeChange(QWidget *widget)
{
    QObject::connect(&ActiveTheme::instance(), &ActiveTheme::changed, widget, [widget] { widget->update(); });
}

qreal lineBoxHeight(const TextStyle &style)
{
    return std::ceil(style.lineHeight());
}

QSizeF textSize(const TextStyle &style, const QString &text)
{
    // Layouts ask for the same few labels' widths on every pass (a button's size hint, a card's
    // placement); shaping them again each time made a long page's relayout cost tens of
    // milliseconds. The widths are kept per font and text, on the thread that measured them.
    const QFont font = style.font();
    thread_local QHash<QString, qreal> widths;
    QString key = font.key();
    key += QChar(0);
    key += text;
    auto found = widths.constFind(key);
    if (found == widths.cend()) {
        if (widths.size() >= 4096)
            widths.clear();
        found = widths.insert(key, std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    }
    return QSizeF(*found, lineBoxHeight(style));
}

void drawLine(QPainter &painter, const QRectF &rect, const TextStyle &style, const QColor &color,
              const QString &text, Qt::Alignment horizontal)
{
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    const QString shown = fm.horizontalAdvance(text) <= rect.width() + 0.5
        ? text
        : fm.elidedText(text, Qt::ElideRight, rect.width());
    const qreal width = fm.horizontalAdvance(shown);
    qreal x = rect.left();
    if (horizontal & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    else if (horizontal & Qt::AlignRight)
        x = rect.right() - width;
    // Centre the glyphs' ascent and descent in the rect, whatever the line height.
    const qreal baseline = rect.top() + (rect.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baseline), shown);
    painter.restore();
}

qreal paintRatio(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, 1.0, 4.0);
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void drawIcon(QPainter &painter, const QRectF &rect, const QString &iconName, qreal size, const QColor &color)
{
    painter.save();
    painter.setFont(IconFont::font(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, IconFont::glyph(iconName));
    painter.restore();
}

} // namespace ds
