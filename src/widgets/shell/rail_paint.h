#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
struct Theme;

// The colours the client rail and its chat rows use to show state; each has a dark and a light
// value and is taken from the brightness of the theme in effect.
struct RailColors {
    bool dark = false;
    QColor ink;           // the scheme's on-surface colour
    QColor hoverFill;
    QColor selectionFill; // the chat on screen, a selected closed client, a selected section
    QColor pressedFill;   // a tiny button that is hovered or active
    QColor tx3;           // muted: placeholders, unnamed chats, rings, the pin glyph
    QColor secondary;     // idle chat titles, idle glyphs, the footer name
    QColor accent;        // the unread mark, the rename field's border
    QColor approval;
    QColor danger;
    QColor errBg;         // hover fill of a danger entry
    QColor spinnerTrack;

    static RailColors of(const Theme &theme);
};

// How a chat or a closed client group is marked in the rail.
enum class RailMark { idle, running, unread, approval };

namespace rail_paint {

// The mark's tooltip ("Running", "New reply", "Waiting for your approval"; none for idle).
QString markTooltip(RailMark mark);
// Draws the mark centred in `box`: a 12 × 12 spinner (stroke 1.6, turned by `angle` degrees)
// over its track for running, a 7 × 7 dot otherwise; nothing for idle.
void paintMark(QPainter &p, const QRectF &box, RailMark mark, const RailColors &colors, qreal angle);

// A 22 × 22 tiny button with a 14-pixel glyph: the pressed fill and an ink glyph while hovered
// or active, otherwise no fill and a secondary glyph.
void paintTinyButton(QPainter &p, const QRectF &box, const QString &iconName, bool hot, const RailColors &colors);

// The initials of a rounded-square avatar: the first character of each of the first two
// words of the trimmed name, upper-cased; "?" for an empty name.
QString initials(const QString &name);
// A rounded-square avatar with a text (dark: #242422 / #ECEBE8; light: #3A4874 / white).
void paintAvatar(QPainter &p, const QRectF &box, qreal radius, qreal fontSize, const QString &text, bool dark);

// Where the chat menu of `menu` size goes in an overlay of `overlay` size, below the anchor
// and starting 8 to its left; near the right edge it aligns with the anchor's right edge, near
// the bottom it rises to stay 8 above it.
QPointF chatMenuPosition(const QRectF &anchor, const QSizeF &overlay, const QSizeF &menu);

// The middle stop of a faded title's mask: opaque up to 40 pixels before the right edge.
qreal fadeStop(qreal width);

} // namespace rail_paint
