/*
 * Draws a coloured status badge and a spinner with an optional label. The badge looks its colours
 * up from theme and variant at paint time, so a theme change needs no more than a repaint. The
 * busy label is driven by an endless animation that stores an angle and asks for a repaint, which
 * draws the arc from that angle. When it is placed in a button, it also takes the button's
 * foreground colour again after each theme change.
 */
#include "src/widgets/ds/brisko_badge.h"

#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace {

TextStyle badgeStyle()
{
    return BriskoType::mono(10.5, {.weight = 600, .height = 1.0, .letterSpacing = 0.2, .tabular = false});
}

} // namespace

BriskoBadge::Colors BriskoBadge::colors(const Theme &theme, BriskoBadgeVariant variant)
{
    // On a dark theme the variants share one fill and differ in text colour alone. A value outside
    // the enumerators passes both switches and gets the muted pair at the end.
    if (theme.isDark()) {
        const QColor fill(0x24, 0x24, 0x22);
        switch (variant) {
        case BriskoBadgeVariant::success: return {QColor(0x2B, 0xC7, 0x9A), fill};
        case BriskoBadgeVariant::warning: return {QColor(0xE0, 0xA5, 0x42), fill};
        case BriskoBadgeVariant::danger: return {QColor(0xFF, 0x6B, 0x7A), fill};
        case BriskoBadgeVariant::neutral: return {QColor(0xA2, 0xA1, 0x9C), fill};
        case BriskoBadgeVariant::accent: return {QColor(0x4D, 0x78, 0xFF), fill};
        }
    }
    switch (variant) {
    case BriskoBadgeVariant::success: return {QColor(0x0B, 0x7A, 0x56), QColor(0xE7, 0xF7, 0xF1)};
    case BriskoBadgeVariant::warning: return {QColor(0x96, 0x59, 0x0B), QColor(0xFF, 0xF6, 0xE6)};
    case BriskoBadgeVariant::danger: return {QColor(0xB0, 0x2A, 0x38), QColor(0xFD, 0xEC, 0xEE)};
    case BriskoBadgeVariant::neutral: return {QColor(0x55, 0x61, 0x8A), QColor(0xF1, 0xF3, 0xF9)};
    case BriskoBadgeVariant::accent: return {QColor(0x1F, 0x4A, 0xD1), QColor(0xE2, 0xEB, 0xFE)};
    }
    return {theme.colors.mutedText, theme.colors.softFill};
}

BriskoBadge::BriskoBadge(const QString &label, BriskoBadgeVariant variant, QWidget *parent)
    : QWidget(parent), m_label(label), m_variant(variant)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void BriskoBadge::setLabel(const QString &label)
{
    m_label = label;
    // The size hint depends on the label and the size policy is fixed, so the layout has to ask
    // again. A new variant changes colours only and needs just the repaint.
    updateGeometry();
    update();
}

void BriskoBadge::setVariant(BriskoBadgeVariant variant)
{
    m_variant = variant;
    update();
}

QSize BriskoBadge::sizeHint() const
{
    const QSizeF text = ds::textSize(badgeStyle(), m_label);
    // The 14 is the 7 px inset on either side in paintEvent. A scaled size of 10.5 gives a height
    // of 11 + 8 + 2 = 21.
    return QSize(int(text.width()) + 14, int(std::ceil(badgeStyle().scaledSize())) + 8 + 2);
}

void BriskoBadge::paintEvent(QPaintEvent *)
{
    const Colors c = colors(AppTheme::of(this), m_variant);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    ds::drawLine(p, QRectF(rect()).adjusted(7, 4, -7, -4), badgeStyle(), c.text, m_label, Qt::AlignHCenter);
}

BriskoBusyLabel::BriskoBusyLabel(const QString &label, QWidget *parent) : QWidget(parent), m_label(label)
{
    auto *spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(360.0);
    spin->setDuration(900);
    // Loops without end, and hiding the label does not stop it, so showing it needs no start call.
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
    spin->start();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BriskoBusyLabel *BriskoBusyLabel::inButton(BriskoButton *button, const QString &label)
{
    // Must run while the button still has its text: the minimum width is taken from that size
    // hint, and clearing the text later would otherwise let the button shrink.
    button->setMinimumWidth(button->sizeHint().width());
    // This installs the button's layout, so the button must not have one yet.
    auto *inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    auto *busy = new BriskoBusyLabel(label, button);
    inside->addWidget(busy, 0, Qt::AlignCenter);
    const auto follow = [busy, button] { busy->setColor(button->buttonStyle().foreground); };
    // The connection reports only later changes, so the first colour is set by hand. With busy as
    // the context object, the connection ends when the label is destroyed.
    follow();
    QObject::connect(&ActiveTheme::instance(), &ActiveTheme::changed, busy, follow);
    busy->hide();
    return busy;
}

void BriskoBusyLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize BriskoBusyLabel::sizeHint() const
{
    if (m_label.isEmpty())
        return QSize(14, 14); // the spinner alone, in place of a button's label
    const TextStyle style = AppTheme::of(this).buttons.primary.label;
    const QSizeF text = ds::textSize(style, m_label);
    // Spinner, gap, text and 1 px for the fraction cut off by int(): a text 40.6 wide gives 14 + 8
    // + 40 + 1 = 63.
    return QSize(14 + 8 + int(text.width()) + 1, std::max(14, int(text.height())));
}

void BriskoBusyLabel::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const QColor color = m_color.value_or(t.scheme.onSurface);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal left = m_label.isEmpty() ? (width() - 14) / 2.0 : 0;
    // Inset by 1 so that the 2 px pen, centred on the ring, stays within the 14 px square.
    const QRectF ring(left + 1, (height() - 14) / 2.0 + 1, 12, 12);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise; the minus sign makes the
    // spinner turn clockwise. At 90 degrees the arc starts at -1440 and spans three quarters of
    // the circle.
    p.drawArc(ring, int(-m_angle * 16), 270 * 16);
    ds::drawLine(p, QRectF(22, 0, width() - 22, height()), t.buttons.primary.label, color, m_label);
}
