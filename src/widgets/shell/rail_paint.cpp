/*
 * Supplies the colours, drawing and placement arithmetic for the rail. A colour set is built from
 * a theme by value, so it has to be built again after the theme changes; the mark and button
 * painters take it as an argument, while the avatar painter needs only the dark flag. The
 * functions keep no state between calls apart from one constant pattern, and each painter gives
 * the QPainter back with the pen, brush and hints it came with.
 */
#include "src/widgets/shell/rail_paint.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

RailColors RailColors::of(const Theme &theme)
{
    const bool dark = theme.isDark();
    // fromRgb() ignores the alpha byte, so the six-digit values here come out fully opaque.
    auto pick = [dark](QRgb d, QRgb l) { return QColor::fromRgb(dark ? d : l); };
    RailColors c;
    c.dark = dark;
    c.ink = theme.scheme.onSurface;
    c.hoverFill = pick(0x242422, 0xF1F3F9);
    c.selectionFill = pick(0x242422, 0xE9EDF5);
    c.pressedFill = pick(0x31312E, 0xD7DDE9);
    c.tx3 = pick(0x7A7975, 0x8B95B2);
    c.secondary = pick(0xA2A19C, 0x55618A);
    c.accent = pick(0x4D78FF, 0x2B5EF6);
    c.approval = pick(0xE0A542, 0xC77700);
    c.danger = pick(0xFF6B7A, 0xB02A38);
    // The dark value is a tint of about 10% (26 of 255) that lets the background show through; the
    // light one is opaque.
    c.errBg = dark ? QColor(0xFF, 0x6B, 0x7A, 26) : QColor::fromRgb(0xFDECEE);
    c.spinnerTrack = pick(0x4A4A46, 0xB4BCD1);
    return c;
}

namespace rail_paint {

QString markTooltip(RailMark mark)
{
    switch (mark) {
    case RailMark::idle: return {};
    case RailMark::running: return QStringLiteral("Running");
    case RailMark::unread: return QStringLiteral("New reply");
    case RailMark::approval: return QStringLiteral("Waiting for your approval");
    }
    return {};
}

void paintMark(QPainter &p, const QRectF &box, RailMark mark, const RailColors &colors, qreal angle)
{
    if (mark == RailMark::idle)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    if (mark == RailMark::running) {
        constexpr qreal stroke = 1.6;
        // The pen straddles the ellipse's outline, so the ring is inset by half a stroke: 10.4
        // across plus 1.6 of stroke fills exactly 12.
        const QRectF ring(centre.x() - 6 + stroke / 2, centre.y() - 6 + stroke / 2, 12 - stroke, 12 - stroke);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors.spinnerTrack, stroke));
        p.drawEllipse(ring);
        QPen arc(colors.secondary, stroke);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The minus sign makes a growing angle turn the quarter arc clockwise.
        p.drawArc(ring, int(-angle * 16), 90 * 16);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(mark == RailMark::unread ? colors.accent : colors.approval);
        p.drawEllipse(centre, 3.5, 3.5);
    }
    p.restore();
}

void paintTinyButton(QPainter &p, const QRectF &box, const QString &iconName, bool hot, const RailColors &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hot) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.pressedFill);
        p.drawRoundedRect(box, 5, 5);
    }
    ds::drawIcon(p, box, iconName, 14, hot ? colors.ink : colors.secondary);
    p.restore();
}

QString initials(const QString &name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString text;
    for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        text += words[i].left(1).toUpper();
    return text;
}

void paintAvatar(QPainter &p, const QRectF &box, qreal radius, qreal fontSize, const QString &text, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor::fromRgb(0x242422) : QColor::fromRgb(0x3A4874));
    p.drawRoundedRect(box, radius, radius);
    const TextStyle style = BriskoType::sans(800, fontSize, {.height = 1.0});
    ds::drawLine(p, box, style, dark ? QColor::fromRgb(0xECEBE8) : QColor(Qt::white), text, Qt::AlignHCenter);
    p.restore();
}

QPointF chatMenuPosition(const QRectF &anchor, const QSizeF &overlay, const QSizeF &menu)
{
    const qreal W = overlay.width();
    const qreal H = overlay.height();
    qreal x = anchor.left() - 8;
    if (x + menu.width() > W - 8)
        x = anchor.right() - menu.width();
    qreal y = anchor.bottom() + 4;
    // With a height of 600, a menu 200 high and an anchor bottom of 450, y starts at 454, would
    // end at 654, and so becomes 392; the menu may then cover the anchor.
    if (y + menu.height() > H - 8)
        y = H - 8 - menu.height();
    // Clamped to 8..W and 8..H, the lower bound winning when the overlay is tiny.
    x = std::max<qreal>(8, std::min(x, W));
    y = std::max<qreal>(8, std::min(y, H));
    return {x, y};
}

qreal fadeStop(qreal width)
{
    // A width of zero or less becomes 1 to avoid dividing by zero. A width of 200 gives 0.8, and
    // 40 or less gives 0.
    const qreal w = width > 0 ? width : 1;
    return std::clamp<qreal>((w - 40) / w, 0, 1);
}

} // namespace rail_paint
