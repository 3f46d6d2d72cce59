/*
 * Builds an inline notice from a set of options and paints its frame and icon itself, leaving the
 * texts and buttons to child widgets. The constructor lays out an empty icon slot, a column of
 * texts and the optional buttons in one row; paintEvent then draws the icon at the slot's
 * position. Colours for the frame, the texts and both buttons come from one lookup by theme and
 * variant, made again at paint time or through callbacks that take the theme. The button handlers
 * call the functions held in the banner's own copy of the options.
 */
#include "src/widgets/ds/brisko_banner.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The banner's compact text action, in the body colour.
class BannerAction : public QAbstractButton {
public:
    BannerAction(const QString &label, BriskoBannerVariant variant, QWidget *parent)
        : QAbstractButton(parent), m_variant(variant)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(28);
        ds::repaintOnThemeChange(this);
    }

    QSize sizeHint() const override
    {
        // The 12 matches the 6 px inset on each side in paintEvent, and the 1 makes up for the
        // fraction that int() cuts off.
        return QSize(int(ds::textSize(style(), text()).width()) + 12 + 1, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        const QColor body = BriskoBanner::colors(t, m_variant).body;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            // The highlight is the text colour at low opacity, so it suits each variant; a press
            // is stronger than a hover.
            p.setBrush(ThemeTokens::withOpacity(body, isDown() ? 0.14 : 0.08));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        ds::drawLine(p, QRectF(rect()).adjusted(6, 0, -6, 0), style(), body, text(), Qt::AlignHCenter);
        if (hasFocus())
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 5, this);
    }
    // The highlight is decided from underMouse() during painting, so entering and leaving must
    // each ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    static TextStyle style() { return BriskoType::sans(700, 12); }
    BriskoBannerVariant m_variant;
};

} // namespace

BriskoBanner::Colors BriskoBanner::colors(const Theme &theme, BriskoBannerVariant variant)
{
    const bool dark = theme.isDark();
    // Dark themes use this one fill and border for all three variants, which then differ by icon
    // and text colours.
    const QColor darkFill(0x24, 0x24, 0x22), darkBorder(0x31, 0x31, 0x2E);
    switch (variant) {
    case BriskoBannerVariant::info:
        return {QStringLiteral("info"), dark ? darkFill : QColor(0xF1, 0xF3, 0xF9), dark ? darkBorder : QColor(0xE4, 0xE8, 0xF2),
                dark ? QColor(0xEC, 0xEB, 0xE8) : QColor(0x0F, 0x1B, 0x3D), dark ? QColor(0xA2, 0xA1, 0x9C) : QColor(0x55, 0x61, 0x8A)};
    case BriskoBannerVariant::success:
        return {QStringLiteral("circle-check"), dark ? darkFill : QColor(0xE7, 0xF7, 0xF1), dark ? darkBorder : QColor(0xA7, 0xE0, 0xCB),
                dark ? QColor(0x2B, 0xC7, 0x9A) : QColor(0x0B, 0x5A, 0x41), dark ? QColor(0x2B, 0xC7, 0x9A) : QColor(0x0B, 0x7A, 0x56)};
    case BriskoBannerVariant::warning:
        return {QStringLiteral("triangle-alert"), dark ? darkFill : QColor(0xFF, 0xF6, 0xE6), dark ? darkBorder : QColor(0xF5, 0xD8, 0x9B),
                dark ? QColor(0xE0, 0xA5, 0x42) : QColor(0x7A, 0x47, 0x08), dark ? QColor(0xE0, 0xA5, 0x42) : QColor(0x96, 0x59, 0x0B)};
    }
    // Reached only by a value outside the enumerators; the result has an empty icon name and
    // invalid colours.
    return {};
}

BriskoBanner::BriskoBanner(const BriskoBannerOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    // Copied so that the style callbacks below capture a value and not the options reference,
    // which need not outlive the constructor.
    const BriskoBannerVariant variant = options.variant;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);

    auto *iconSlot = new QWidget(this); // the icon itself is painted by the banner
    iconSlot->setFixedSize(14, 16);
    row->addWidget(iconSlot, 0, Qt::AlignTop);
    row->addSpacing(8);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool hasTitle = !options.title.isEmpty();
    if (hasTitle) {
        auto *title = new DsText(options.title, [variant](const Theme &t) {
            return t.text.labelLarge.withWeight(700).withSize(12.5).withHeight(1.25).withColor(colors(t, variant).title);
        }, this);
        title->setMaxLines(3);
        column->addWidget(title);
    }
    // Without a title the message takes over as the headline, at 12.5 and weight 600; under a
    // title it drops to 11.5 and weight 400.
    m_message = new DsText(options.message, [variant, hasTitle](const Theme &t) {
        const TextStyle base = t.text.bodySmall.withHeight(1.4).withColor(colors(t, variant).body);
        return hasTitle ? base.withSize(11.5).withWeight(400) : base.withSize(12.5).withWeight(600);
    }, this);
    m_message->setMaxLines(6);
    column->addWidget(m_message);
    // The stretch of 1 gives the texts the spare width, which pushes the buttons to the right
    // edge.
    row->addLayout(column, 1);

    // Both parts are required, as a label without a handler would call an empty function.
    // Otherwise m_action stays null, so callers of actionButton() must check for that.
    if (!options.actionLabel.isEmpty() && options.onAction) {
        row->addSpacing(8);
        m_action = new BannerAction(options.actionLabel, variant, this);
        // Goes through m_options because the constructor's argument may be gone by the time of a
        // click.
        connect(m_action, &QAbstractButton::clicked, this, [this] { m_options.onAction(); });
        row->addWidget(m_action, 0, Qt::AlignTop);
    }
    // As with the action, dismissButton() returns null when there is no handler.
    if (options.onDismiss) {
        row->addSpacing(4);
        m_dismiss = new DsIconButton(QStringLiteral("x"), 13, QStringLiteral("Dismiss"), this);
        // A box of 28 around the 13 px icon matches the height of the action, so the two line up
        // at the top.
        m_dismiss->setBoxSize(QSize(28, 28));
        m_dismiss->setIconColor([variant](const Theme &t) { return colors(t, variant).body; });
        connect(m_dismiss, &QAbstractButton::clicked, this, [this] { m_options.onDismiss(); });
        row->addWidget(m_dismiss, 0, Qt::AlignTop);
    }
    // Maximum makes the hinted height the upper limit, so a column with spare room does not
    // stretch the banner.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    ds::repaintOnThemeChange(this);
}

void BriskoBanner::paintEvent(QPaintEvent *)
{
    const Colors c = colors(AppTheme::of(this), m_options.variant);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The hairline border as a filled rounded rect under the fill: an antialiased stroke costs
    // several times as much, and a page of banners is painted whenever what is under them moves.
    p.setPen(Qt::NoPen);
    p.setBrush(c.border);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setBrush(c.fill);
    // The fill is inset by 1 px, and its radius of 7 is the outer 8 less that pixel, which keeps
    // the border even around the corners.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    const QString icon = m_options.icon.isEmpty() ? c.icon : m_options.icon;
    // These numbers repeat the constructor's layout: left margin 10, top margin 8 plus 1 px down,
    // and a slot of 14 by 16. Change them together.
    ds::drawIcon(p, QRectF(10, 8 + 1, 14, 16), icon, 14, c.body);
}
