/*
 * Turns a status into the word and colours a view shows, and paints the small dot. The widget
 * overload reads the theme's brightness once and passes it on, so a CampaignDelivery keeps its
 * colours until the caller builds a new one and hands it to setDelivery.
 */
#include "src/widgets/ds/campaign_delivery.h"

#include "src/design/theme/app_theme.h"

#include <QPainter>

namespace {

QColor deliveryColour(bool dark, QRgb light, QRgb darkValue)
{
    return QColor::fromRgb(dark ? darkValue : light);
}

} // namespace

CampaignDelivery CampaignDelivery::of(bool dark, EntityStatus status, bool stale)
{
    // Tested before the status, so a stale ended campaign reads "Not synced" with a filled dot.
    if (stale)
        return {QStringLiteral("Not synced"), deliveryColour(dark, 0xC77700, 0xE0A542), deliveryColour(dark, 0x96590B, 0xE0A542), false};
    switch (status) {
    case EntityStatus::draft:
        return {QStringLiteral("Draft"), deliveryColour(dark, 0x8B95B2, 0x7A7975), deliveryColour(dark, 0x8B95B2, 0x7A7975), true};
    case EntityStatus::active:
        return {QStringLiteral("Active"), deliveryColour(dark, 0x0F9D6E, 0x2BC79A), deliveryColour(dark, 0x0F1B3D, 0xECEBE8), false};
    case EntityStatus::paused:
        return {QStringLiteral("Paused"), deliveryColour(dark, 0xB4BCD1, 0x4A4A46), deliveryColour(dark, 0x55618A, 0xA2A19C), false};
    case EntityStatus::ended:
        return {QStringLiteral("Ended"), deliveryColour(dark, 0x8B95B2, 0x7A7975), deliveryColour(dark, 0x8B95B2, 0x7A7975), true};
    }
    // Reached only for a value outside the four cases; draft returns inside the switch, so this
    // recursion ends after one step.
    return of(dark, EntityStatus::draft, false);
}

CampaignDelivery CampaignDelivery::of(const QWidget *context, EntityStatus status, bool stale)
{
    return of(AppTheme::of(context).isDark(), status, stale);
}

DeliveryDot::DeliveryDot(const CampaignDelivery &delivery, QWidget *parent)
    : QWidget(parent), m_delivery(delivery)
{
    setFixedSize(6, 6);
}

void DeliveryDot::setDelivery(const CampaignDelivery &delivery)
{
    m_delivery = delivery;
    update();
}

void DeliveryDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_delivery.hollow) {
        // The pen straddles its path: 0.6 outside an ellipse spanning 0.6 to 5.4 puts the ring's
        // outer edge at 0 and 6, unclipped.
        p.setPen(QPen(m_delivery.dotColor, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(0.6, 0.6, 4.8, 4.8));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m_delivery.dotColor);
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }
}
