#include "src/design/brisko_button.h"

#include "src/design/button_keys.h"

#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QVariantAnimation>

BriskoButton::BriskoButton(QWidget *parent, const QString &text, ButtonVariant variant)
    : QAbstractButton(parent), m_variant(variant)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    connect(this, &QAbstractButton::pressed, this, [this] { refresh(true); });
    connect(this, &QAbstractButton::released, this, [this] { refresh(true); });
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { refresh(false); });
    refresh(false);
}

void BriskoButton::setVariant(ButtonVariant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    refresh(false);
}

void BriskoButton::setIconName(const QString &name)
{
    if (name == m_iconName)
        return;
    m_iconName = name;
    updateGeometry();
    update();
}

BriskoButtonStyle BriskoButton::buttonStyle() const
{
    return AppTheme::of(this).buttons.of(m_variant);
}

ButtonStates BriskoButton::states() const
{
    return {.disabled = !isEnabled(), .pressed = isDown(), .hovered = m_hovered,
            .focused = hasFocus() && m_keyboardFocus};
}

ButtonAppearance BriskoButton::appearance() const
{
    // At rest the look is resolved for the theme where the button is now: an ancestor placed
    // under another brightness after the button was built (a page added to a dark half)
    // changes it without any event reaching the button.
    if (m_animation->state() != QAbstractAnimation::Running)
        return BriskoButtons::resolve(buttonStyle(), m_toStates);
    return BriskoButtons::lerp(m_from, m_to, m_animation->currentValue().toReal());
}

int BriskoButton::margin() const
{
    return qCeil(buttonStyle().focusRingWidth);
}

QRect BriskoButton::bodyRect() const
{
    const int m = margin();
    return rect().adjusted(m, m, -m, -m);
}

void BriskoButton::refresh(bool animate)
{
    const ButtonAppearance target = BriskoButtons::resolve(buttonStyle(), states());
    if (!animate) {
        m_animation->stop();
        m_from = m_to = target;
        m_toStates = states();
        update();
        return;
    }
    if (target == m_to)
        return;
    m_from = appearance();
    m_to = target;
    m_toStates = states();
    m_animation->stop();
    m_animation->setDuration(buttonStyle().animationMs);
    m_animation->start();
    update();
}

QSize BriskoButton::sizeHint() const
{
    const BriskoButtonStyle st = buttonStyle();
    const QFontMetricsF fm(st.label.font());
    qreal width = st.padding.left() + st.padding.right();
    const bool hasIcon = !IconFont::glyph(m_iconName).isEmpty();
    if (hasIcon)
        width += st.iconSize;
    if (!text().isEmpty())
        width += fm.horizontalAdvance(text()) + (hasIcon ? st.iconGap : 0);
    const qreal height = qMax<qreal>(st.minimumSize.height(),
                                     fm.height() + st.padding.top() + st.padding.bottom());
    const int m = 2 * margin();
    return {qMax(st.minimumSize.width(), qCeil(width)) + m, qCeil(height) + m};
}

QSize BriskoButton::minimumSizeHint() const
{
    return sizeHint();
}

// ┌ focus-ring margin ───────────────────────────┐
// │ ┌ body, corner radius 8 ───────────────────┐ │
// │ │ 12 │ icon 14 │ 8 │ label (elided) │ 12   │ │
// │ └──────────────────────────────────────────┘ │
// └──────────────────────────────────────────────┘
// The border is a band around the body's edge: the 1 px ring inside it, the focus ring outside.
void BriskoButton::paintEvent(QPaintEvent *)
{
    const BriskoButtonStyle st = buttonStyle();
    const ButtonAppearance a = appearance();
    const QRectF body = QRectF(bodyRect());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const auto rounded = [&](qreal outset) {
        QPainterPath path;
        const qreal radius = qMax<qreal>(0, st.cornerRadius + outset);
        path.addRoundedRect(body.adjusted(-outset, -outset, outset, outset), radius, radius);
        return path;
    };

    if (a.background.alpha() > 0)
        p.fillPath(rounded(0), a.background);
    if (a.hasBorder())
        p.fillPath(rounded(a.borderOuter).subtracted(rounded(a.borderInner)), a.border);

    const QRectF content = body.marginsRemoved(QMarginsF(st.padding));
    const QString glyph = IconFont::glyph(m_iconName);
    const QFont font = st.label.font();
    const QFontMetricsF fm(font);
    const qreal gap = glyph.isEmpty() || text().isEmpty() ? 0 : st.iconGap;
    const qreal iconWidth = glyph.isEmpty() ? 0 : st.iconSize;
    const QString label = fm.elidedText(text(), Qt::ElideRight, qMax<qreal>(0, content.width() - iconWidth - gap));
    const qreal total = iconWidth + gap + fm.horizontalAdvance(label);
    qreal x = content.left() + qMax<qreal>(0, (content.width() - total) / 2);

    if (!glyph.isEmpty()) {
        p.setFont(IconFont::font(st.iconSize));
        p.setPen(a.icon);
        p.drawText(QRectF(x, content.center().y() - st.iconSize / 2.0, st.iconSize, st.iconSize),
                   Qt::AlignCenter, glyph);
        x += iconWidth + gap;
    }
    if (!label.isEmpty()) {
        p.setFont(font);
        p.setPen(a.label);
        p.drawText(QRectF(x, content.top(), content.right() - x, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

bool BriskoButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Return and Enter press the focused button as Space does.
        if (button_keys::pressOnReturn(this, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::HoverEnter:
        m_hovered = true;
        refresh(true);
        break;
    case QEvent::HoverLeave:
        m_hovered = false;
        refresh(true);
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void BriskoButton::focusInEvent(QFocusEvent *event)
{
    // Only focus reached from the keyboard (or given by code) shows the ring; a click focuses
    // without it, and a window becoming active again restores what was shown before.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        m_keyboardFocus = false;
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        m_keyboardFocus = true;
        break;
    default:
        break;
    }
    QAbstractButton::focusInEvent(event);
    refresh(true);
}

void BriskoButton::focusOutEvent(QFocusEvent *event)
{
    // The user moving on clears the ring; a dialog or menu taking the keyboard for a while does
    // not, so the ring is back when the focus returns here after it closes.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboardFocus = false;
        break;
    default:
        break;
    }
    QAbstractButton::focusOutEvent(event);
    refresh(true);
}

void BriskoButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            m_hovered = false;
        refresh(true);
    } else if (event->type() == QEvent::ParentChange) {
        refresh(false); // a pinned brightness above may differ
    }
}
