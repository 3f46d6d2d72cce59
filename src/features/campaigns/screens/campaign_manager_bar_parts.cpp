/*
 * Supplies small widgets and factories that keep the choice of colour open: a label or glyph
 * stores a function of the palette, not a colour. The glyph calls its function on painting, with
 * the palette looked up for itself, and the logo asks for a pixmap at the pixel ratio of that
 * moment.
 */
#include "src/features/campaigns/screens/campaign_manager_bar_parts.h"

#include "src/design/platform_visuals.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QPainter>

namespace campaign_bars {

DsText *text(const QString &content, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent)
{
    auto *label = new DsText(content, {}, parent);
    label->setStyleFn([label, style](const Theme &) { return style(CampaignPalette::of(label)); });
    return label;
}

Logo::Logo(AdPlatform platform, int size, QWidget *parent) : QWidget(parent), m_platform(platform), m_size(size)
{
    setFixedSize(size, size);
}

void Logo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, PlatformVisuals::logo(m_platform, m_size, devicePixelRatioF()));
}

Glyph::Glyph(QString name, int size, std::function<QColor(const CampaignPalette &)> color, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size), m_color(std::move(color))
{
    // The call resolves to Glyph's own sizeHint() and reads m_size, which the initialiser list has
    // set by now. Size 12 gives a 14 by 14 widget.
    setFixedSize(sizeHint());
}

void Glyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ds::drawIcon(p, QRectF(rect()), m_name, m_size, m_color(CampaignPalette::of(this)));
}

CampaignHoverButton *closeButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent, qreal height)
{
    auto *icon = new Glyph(QStringLiteral("x"), 12, [](const CampaignPalette &p) { return p.muted(); }, nullptr);
    return new CampaignHoverButton(icon, std::move(onTap), {.height = height, .padding = 5, .radius = 6, .tooltip = tooltip}, parent);
}

} // namespace campaign_bars
