/*
 * Draws check boxes, radio buttons, menus, tooltips and scroll bars from the theme in effect at
 * the widget, and leaves the rest to Fusion through QProxyStyle. Qt first asks pixelMetric(),
 * styleHint() and sizeFromContents() for sizes and behaviour, then calls the draw functions, which
 * pass the elements handled here to private painters. Sizes and painting share numbers that must
 * change together, above all the menu row widths in sizeFromContents() and the layout in
 * drawMenuItem(). The style also keeps standard icons in a map guarded by a mutex, and owns an
 * application event filter that lives from polish() to unpolish() of the application.
 */
#include "src/design/brisko_style.h"

#include "src/design/theme/app_theme.h"
#include "src/design/icon_font.h"
#include "src/design/tooltip_follower.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

const Theme &themeAt(const QWidget *widget)
{
    return AppTheme::of(widget);
}

// The polygon is rounded to whole pixels, so a mask made from it has hard corners without
// antialiasing.
QRegion roundedRegion(const QRect &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The outline of an unchecked box or radio. The dark theme's control border (#31312E) nearly
// vanishes on the dark surfaces, so there the faint text colour draws the outline.
QColor controlOutline(const Theme &t)
{
    return t.isDark() ? t.colors.faintText : t.checkbox.border;
}

// Check boxes and radio buttons fade by the same factor as buttons. Reading the primary style is
// enough, because BriskoButtons builds all variants with one factor per brightness.
qreal disabledOpacity(const Theme &t)
{
    return t.buttons.primary.disabledFactor;
}

// Both flags are needed: the second one says that focus arrived by keyboard, so a box focused by a
// mouse click shows no ring.
bool showsKeyboardFocus(const QStyleOption *option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// An icon name that has no glyph draws nothing.
void drawGlyph(QPainter *p, const QRectF &rect, const QString &icon, qreal size, const QColor &color)
{
    const QString glyph = IconFont::glyph(icon);
    if (glyph.isEmpty())
        return;
    p->save();
    p->setFont(IconFont::font(size));
    p->setPen(color);
    p->drawText(rect, Qt::AlignCenter, glyph);
    p->restore();
}

// The 18-pixel box centred in the indicator rectangle.
QRectF boxIn(const QRect &indicator)
{
    const qreal s = BriskoStyle::indicatorBox;
    return QRectF(indicator.center().x() + 0.5 - s / 2, indicator.center().y() + 0.5 - s / 2, s, s);
}

// What the toolkit's file dialog and its button box show: kept once decoded.
constexpr QStyle::StandardPixmap kDialogIcons[] = {
    QStyle::SP_ArrowBack, QStyle::SP_ArrowForward, QStyle::SP_FileDialogToParent, QStyle::SP_FileDialogNewFolder,
    QStyle::SP_FileDialogListView, QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogSaveButton, QStyle::SP_DialogCancelButton, QStyle::SP_ComputerIcon, QStyle::SP_DesktopIcon,
    QStyle::SP_TrashIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DriveNetIcon, QStyle::SP_DriveFDIcon,
    QStyle::SP_DriveCDIcon, QStyle::SP_DirIcon, QStyle::SP_DirLinkIcon, QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon,
    QStyle::SP_DirHomeIcon,
};

bool keptIcon(QStyle::StandardPixmap icon)
{
    return std::find(std::begin(kDialogIcons), std::end(kDialogIcons), icon) != std::end(kDialogIcons);
}

} // namespace

// The proxy style takes ownership of the Fusion style created here.
BriskoStyle::BriskoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("brisko"));
}

BriskoStyle::~BriskoStyle() = default;

QIcon BriskoStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // Only asks that name nothing but the icon (and the direction it points) are kept.
    if (option || !keptIcon(icon))
        return QProxyStyle::standardIcon(icon, option, widget);
    const bool rightToLeft = (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    // The low bit holds the direction, so the two mirrored forms of an icon get separate entries:
    // icon value 5 is stored under 10 for left-to-right and 11 for right-to-left.
    const int key = int(icon) << 1 | int(rightToLeft);
    // The file dialog's folder model asks for its icons on a thread of its own too.
    {
        QMutexLocker lock(&m_keptIconsMutex);
        if (const auto kept = m_keptIcons.constFind(key); kept != m_keptIcons.cend())
            return *kept;
    }
    // Made with the mutex released, so that a slow decode does not hold up another thread's
    // lookup. Two threads may therefore make the same icon, and the later insert replaces the
    // earlier one.
    QIcon made = QProxyStyle::standardIcon(icon, option, widget);
    QMutexLocker lock(&m_keptIconsMutex);
    // The icon is copied into the return value while the lock is still held, so another insert
    // cannot move the entry during the copy.
    return *m_keptIcons.insert(key, made);
}

// Makes at most one missing icon per call and returns true if it did, so a caller can spread the
// decoding over many short steps until it gets false. With nothing kept yet and an unchanged
// layout direction, the 21 listed icons take 21 calls that return true, and the next returns
// false.
bool BriskoStyle::keepNextDialogIcon()
{
    // Must build the same key as standardIcon() does without a widget. If the two differed, the
    // icon would look missing on each call and this function would keep returning true.
    const int key = int(QGuiApplication::layoutDirection() == Qt::RightToLeft);
    for (const StandardPixmap icon : kDialogIcons) {
        bool kept = false;
        {
            // The lock ends with this block because standardIcon() below takes the same mutex.
            QMutexLocker lock(&m_keptIconsMutex);
            kept = m_keptIcons.contains(int(icon) << 1 | key);
        }
        if (!kept) {
            standardIcon(icon);
            return true;
        }
    }
    return false;
}

// Needs an existing QApplication, and does nothing without one or when this style is already set.
// QApplication::setStyle takes ownership of the new style.
void BriskoStyle::install()
{
    if (!qApp || qobject_cast<BriskoStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new BriskoStyle);
}

void BriskoStyle::polish(QApplication *app)
{
    QProxyStyle::polish(app);
    // The pointer guards against a second filter if the application is polished again without an
    // unpolish in between.
    if (!m_tooltipFollower) {
        m_tooltipFollower = new TooltipFollower(this);
        app->installEventFilter(m_tooltipFollower);
    }
}

void BriskoStyle::unpolish(QApplication *app)
{
    if (m_tooltipFollower) {
        app->removeEventFilter(m_tooltipFollower);
        delete m_tooltipFollower;
        // Cleared so that a later polish() creates and installs a new filter.
        m_tooltipFollower = nullptr;
    }
    QProxyStyle::unpolish(app);
}

void BriskoStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // The tooltip label is a private Qt class, so it can be matched only by its class name.
    if (widget->inherits("QTipLabel")) {
        // The label adds one pixel of margin of its own to the frame width (0 here).
        const QMargins padding = themeAt(widget).tooltip.padding;
        widget->setContentsMargins(padding - QMargins(1, 1, 1, 1));
    } else if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)) {
        // Hover tracking makes Qt repaint the widget when the pointer enters or leaves. Without it
        // the State_MouseOver colours would not show up at once.
        widget->setAttribute(Qt::WA_Hover);
        widget->setCursor(Qt::PointingHandCursor);
    } else if (qobject_cast<QScrollBar *>(widget)) {
        widget->setAttribute(Qt::WA_Hover);
    } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
        menu->setMinimumWidth(160);
    }
}

void BriskoStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget))
        widget->unsetCursor();
    QProxyStyle::unpolish(widget);
}

int BriskoStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        // The indicator already includes the band for the focus ring around the box, so with a 2
        // px ring only 6 of the 8 are left to add.
        return 8 - focusRingWidth; // 8 from the box to the label
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return 24;
    case PM_ToolTipLabelFrameWidth:
        return 0;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return menuPadding;
    case PM_MenuDesktopFrameWidth:
        return 0;
    case PM_SmallIconSize:
        // Only menus get 16; for other widgets the switch is left and the base style answers.
        if (qobject_cast<const QMenu *>(widget))
            return 16;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int BriskoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_Mask:
        // The region is filled in only when the caller passes a mask to receive it and an option
        // that gives the rectangle. The result 1 says that the mask is to be used, 0 that there is
        // none.
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData); mask && option) {
            mask->region = roundedRegion(option->rect, themeAt(widget).tooltip.radius);
            return 1;
        }
        return 0;
    case SH_Menu_Mask:
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData); mask && option) {
            mask->region = roundedRegion(option->rect, themeAt(widget).menu.radius);
            return 1;
        }
        return 0;
    case SH_ToolTipLabel_Opacity:
        return 255;
    case SH_ToolTip_WakeUpDelay:
        if (widget) {
            bool ok = false;
            // An unset or non-numeric property leaves ok false, and a negative number is refused
            // too; both fall back to the common delay. A value of 0 is accepted and means no wait.
            const int own = widget->property(tooltipDelayProperty).toInt(&ok);
            if (ok && own >= 0)
                return own;
        }
        return tooltipDelayMs;
    case SH_ScrollBar_Transient:
    case SH_ScrollBar_ContextMenu:
    case SH_Menu_FlashTriggeredItem:
    case SH_UnderlineShortcut:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize BriskoStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                    const QWidget *widget) const
{
    if (type == CT_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            // One pixel for the line and menuPadding on either side. drawMenuItem() puts the line
            // at half the height: a padding of 4 would give a height of 9 and the line at offset
            // 4.
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return QSize(size.width(), 2 * menuPadding + 1);
            // These widths mirror the layout in drawMenuItem(), and a change in one needs the same
            // change in the other. A label 100 wide in a menu with checkable items, with a
            // shortcut, gives 8 + 100 + 8 = 116, then 140 with the check column and 164 with the
            // gap.
            int width = 8 + size.width() + 8;
            // Both fields describe the whole menu, so a row without a check or icon reserves the
            // column as well and the labels line up.
            if (item->menuHasCheckableItems || item->maxIconWidth > 0)
                width += 16 + 8;
            if (item->text.contains(QLatin1Char('\t')))
                width += 24; // the gap before the shortcut; the menu adds the shortcut's width
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
                width += 8 + 14;
            // Rows share a minimum height and grow only when the contents plus 8 exceed it, as
            // with a large font.
            return QSize(width, qMax(menuItemHeight, size.height() + 8));
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// A scroll bar is its groove and the handle in it: no arrow buttons.
QRect BriskoStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                  const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);

    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    // With nothing to scroll, the handle keeps the full length of the bar.
    int handle = length;
    if (bar->maximum != bar->minimum) {
        // Computed in 64 bits, because the distance between two int limits, and the product below,
        // can overflow an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The handle takes the share of the bar that one page has of the whole content. For a
        // length of 200, a range of 0 to 300 and a page of 100 it is 100 * 200 / 400 = 50. At
        // position 150 it starts at 75, leaving 75 for the page area on each side.
        handle = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        // The inner qMin keeps the lower bound from passing the upper one on a bar shorter than
        // the minimum handle, since qBound needs them in order.
        handle = qBound(qMin(pixelMetric(PM_ScrollBarSliderMin, bar, widget), length), handle, length);
    }
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - handle, bar->upsideDown);
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                          : QRect(r.left(), r.top() + from, r.width(), size);
    };
    QRect result;
    switch (sub) {
    case SC_ScrollBarSubPage: result = span(0, start); break;
    case SC_ScrollBarAddPage: result = span(start + handle, length - start - handle); break;
    case SC_ScrollBarSlider: result = span(start, handle); break;
    case SC_ScrollBarGroove: result = r; break;
    default: return {}; // the arrow buttons, first and last
    }
    // The spans above are laid out left to right; this mirrors them inside the bar for
    // right-to-left layouts.
    return visualRect(bar->direction, r, result);
}

void BriskoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    // A case that returns replaces Fusion's drawing entirely, while one that breaks out of the
    // switch goes on to the base style at the end.
    switch (element) {
    case PE_IndicatorCheckBox:
        drawCheckIndicator(option, painter, widget);
        return;
    case PE_IndicatorRadioButton:
        drawRadioIndicator(option, painter, widget);
        return;
    case PE_FrameFocusRect:
        // Check boxes and radio buttons show focus as a ring around their box.
        if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget))
            return;
        break;
    case PE_PanelTipLabel:
        // Shaped by the rounded mask of SH_ToolTip_Mask.
        painter->fillRect(option->rect, themeAt(widget).tooltip.background);
        return;
    case PE_PanelMenu:
        painter->fillRect(option->rect, themeAt(widget).menu.background);
        return;
    case PE_FrameMenu: {
        const MenuStyle &menu = themeAt(widget).menu;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(menu.border, menu.borderWidth));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the border to keep the stroke
        // inside the rectangle. The radius shrinks by the same amount, which makes the outer edge
        // follow the radius used for SH_Menu_Mask.
        const qreal half = menu.borderWidth / 2;
        painter->drawRoundedRect(QRectF(option->rect).adjusted(half, half, -half, -half),
                                 menu.radius - half, menu.radius - half);
        painter->restore();
        return;
    }
    case PE_PanelScrollAreaCorner:
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void BriskoStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    switch (element) {
    case CE_MenuItem:
        drawMenuItem(option, painter, widget);
        return;
    case CE_MenuEmptyArea:
    case CE_MenuHMargin:
    case CE_MenuVMargin:
        return; // the panel is already filled
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

void BriskoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (control == CC_ScrollBar) {
        drawScrollBar(option, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

namespace {

// Shared by the check box and the radio button: the keyboard focus ring around the box, then
// the box itself (`paintBox(box, hovered)`), faded when disabled.
template <typename PaintBox>
void paintIndicator(const QStyleOption *option, QPainter *painter, const Theme &t, bool round, PaintBox paintBox)
{
    const QRectF box = boxIn(option->rect);
    const bool enabled = option->state & QStyle::State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (showsKeyboardFocus(option) && enabled) {
        painter->setPen(QPen(t.scheme.primary, BriskoStyle::focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        // The ring's path runs half its width outside the box, so a 2 px stroke covers the band
        // from 0 to 2 px around it. The corner radius grows by the same 1 px to stay concentric
        // with the box.
        const qreal out = BriskoStyle::focusRingWidth / 2.0;
        const QRectF ring = box.adjusted(-out, -out, out, out);
        if (round)
            painter->drawEllipse(ring);
        else
            painter->drawRoundedRect(ring, t.checkbox.radius + out, t.checkbox.radius + out);
    }
    // Set on the painter so that it fades whatever paintBox draws, fill and mark alike. The
    // restore() at the end undoes it, along with any pen or brush paintBox leaves behind.
    if (!enabled)
        painter->setOpacity(disabledOpacity(t));
    // A disabled box reports no hover, so its outline does not light up under the pointer.
    paintBox(box, enabled && (option->state & QStyle::State_MouseOver));
    painter->restore();
}

} // namespace

//  ┌ indicator 22 ──────┐
//  │ ┌ box 18, r 5 ───┐ │   checked: primary fill and an on-primary tick
//  │ │                │ │   unchecked: 1.5 px outline, no fill
//  │ └────────────────┘ │   keyboard focus: 2 px primary ring in the outer band
//  └────────────────────┘
void BriskoStyle::drawCheckIndicator(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const Theme &t = themeAt(widget);
    const CheckboxStyle &cs = t.checkbox;
    const bool on = option->state & State_On;
    // The third state of a tristate box. It gets the same fill as a checked one, but a dash in
    // place of the tick.
    const bool partial = option->state & State_NoChange;
    paintIndicator(option, painter, t, false, [&](const QRectF &box, bool hovered) {
        if (on || partial) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(cs.fillSelected);
            painter->drawRoundedRect(box, cs.radius, cs.radius);
            painter->setPen(QPen(cs.check, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            // Maps fractions of the box to painter coordinates, so the marks scale with the box.
            // In an 18 px box the dash runs from 5.04 to 12.96 across, at half height.
            const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * box.width(), y * box.height()); };
            if (partial) {
                painter->drawLine(at(0.28, 0.5), at(0.72, 0.5));
            } else {
                const QPointF tick[] = {at(0.26, 0.52), at(0.43, 0.69), at(0.75, 0.35)};
                painter->drawPolyline(tick, 3);
            }
            return;
        }
        // Moving in by half the pen width keeps the outline inside the box: at 1.5 px the path is
        // inset by 0.75 and a radius of 5 becomes 4.25.
        const qreal half = cs.borderWidth / 2;
        painter->setPen(QPen(hovered ? t.scheme.primary : controlOutline(t), cs.borderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(half, half, -half, -half), cs.radius - half, cs.radius - half);
    });
}

// Uses the same frame as the check box, with a round focus ring. The outline is drawn in both
// states, and a checked button adds a dot inside it.
void BriskoStyle::drawRadioIndicator(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const Theme &t = themeAt(widget);
    const bool on = option->state & State_On;
    paintIndicator(option, painter, t, true, [&](const QRectF &box, bool hovered) {
        // Taken from the check box style so that both controls have outlines of equal weight.
        const qreal width = t.checkbox.borderWidth;
        // Checked or hovered wins over the theme's resting colour. A disabled button that is
        // checked still takes the selected colour, faded by paintIndicator().
        const QColor ring = on || hovered ? t.radio.selected : (t.isDark() ? controlOutline(t) : t.radio.unselected);
        painter->setPen(QPen(ring, width));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(t.radio.selected);
            // The dot scales with the box: 18 * 0.45 gives a diameter of 8.1.
            const qreal dot = box.width() * 0.45;
            painter->drawEllipse(QRectF(box.center() - QPointF(dot / 2, dot / 2), QSizeF(dot, dot)));
        }
    });
}

// No groove and no arrows: a rounded handle, 6 thick at rest and 8 under the pointer or while
// dragged, in the muted text colour at rising strength.
void BriskoStyle::drawScrollBar(const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // Nothing is drawn when there is nothing to scroll, although subControlRect() still reports a
    // full-length handle.
    if (!bar || bar->minimum == bar->maximum)
        return;
    const Theme &t = themeAt(widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool hovered = (bar->state & State_MouseOver) && (bar->state & State_Enabled);
    // The bar is also sunken while its page area is pressed, so the active sub-control must be the
    // handle for this to count as a drag.
    const bool dragging = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    // The painted shape is thinner than this rectangle, which spans the bar's full thickness, so
    // the handle can be grabbed beside the visible part.
    const QRectF handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    const qreal thickness = hovered || dragging ? scrollBarExtent - 2 : scrollHandleThickness;
    QRectF shape = handle;
    if (horizontal) {
        shape.setTop(handle.center().y() - thickness / 2);
        shape.setHeight(thickness);
        // Trims 2 px from both ends, so a handle of the minimum length 24 shows as 20.
        shape.adjust(2, 0, -2, 0);
    } else {
        shape.setLeft(handle.center().x() - thickness / 2);
        shape.setWidth(thickness);
        shape.adjust(0, 2, 0, -2);
    }
    const qreal strength = dragging ? 0.7 : hovered ? 0.55 : 0.35;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ThemeTokens::withOpacity(t.colors.mutedText, strength));
    // A radius of half the thickness makes the ends fully round.
    painter->drawRoundedRect(shape, thickness / 2, thickness / 2);
    painter->restore();
}

// ┌ item ─────────────────────────────────────────────────────┐
// │ 8 │ check/icon 16 │ 8 │ label      │ 24 │ shortcut │ › │ 8 │   the current row: soft fill, r 6
// └───────────────────────────────────────────────────────────┘
void BriskoStyle::drawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!item)
        return;
    const Theme &t = themeAt(widget);
    const QRect r = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(QRect(r.left() + 8, r.top() + r.height() / 2, r.width() - 16, 1), t.colors.divider);
        return;
    }
    if (item->menuItemType == QStyleOptionMenuItem::EmptyArea)
        return;

    const bool enabled = item->state & State_Enabled;
    // A disabled row gets no highlight even when it is the selected one.
    const bool current = enabled && (item->state & State_Selected);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.colors.softFill);
        painter->drawRoundedRect(QRectF(r), 6, 6);
    }
    const QColor ink = enabled ? t.colors.ink : t.colors.faintText;
    QRectF content = QRectF(r).adjusted(8, 0, -8, 0);
    // The same condition as in sizeFromContents(). The label starts after the column even if this
    // row leaves it empty: in a row starting at 0 the slot covers 8 to 24 and the text begins at
    // 32.
    if (item->menuHasCheckableItems || item->maxIconWidth > 0) {
        const QRectF slot(content.left(), content.top(), 16, content.height());
        // A checked item shows the tick in place of its own icon, as both use one slot.
        if (item->checked)
            drawGlyph(painter, slot, QStringLiteral("check"), 14, ink);
        else if (!item->icon.isNull())
            item->icon.paint(painter, slot.toAlignedRect(), Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(slot.right() + 8);
    }
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        drawGlyph(painter, QRectF(content.right() - 14, content.top(), 14, content.height()),
                  QStringLiteral("chevron-right"), 14, t.colors.faintText);
        // The arrow's space is taken off before any text is drawn, so a shortcut would end 8 px to
        // the left of the arrow.
        content.setRight(content.right() - 14 - 8);
    }
    // Qt puts the label and the shortcut in one string with a tab between them: "Save\tCtrl+S"
    // splits into "Save" and "Ctrl+S". Without a tab the whole text is the label.
    const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
    const QString label = tab < 0 ? item->text : item->text.left(tab);
    // Hiding the mnemonic drops the ampersand from the label without underlining a letter, in line
    // with SH_UnderlineShortcut being 0.
    const int textFlags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic;
    painter->setFont(item->font);
    if (tab >= 0) {
        painter->setPen(t.colors.faintText);
        // Shortcut and label are drawn into the same rectangle from opposite sides; the width
        // reserved in sizeFromContents() keeps them apart.
        painter->drawText(content, textFlags | Qt::AlignRight, item->text.mid(tab + 1));
    }
    painter->setPen(ink);
    painter->drawText(content, textFlags | Qt::AlignLeft, label);
    painter->restore();
}
