#pragma once

#include "src/core/ads/campaign_enums.h"

#include <QColor>
#include <QString>
#include <QWidget>

// The delivery state of a campaign, ad set or ad: its word, dot and text colours, and whether
// the dot is a ring. An ad account that needs reconnecting wins over every status.
struct CampaignDelivery {
    QString label;
    QColor dotColor;
    QColor textColor;
    bool hollow = false;

    static CampaignDelivery of(bool dark, EntityStatus status, bool stale);
    // For the brightness of the theme in effect at `context`.
    static CampaignDelivery of(const QWidget *context, EntityStatus status, bool stale);

    bool operator==(const CampaignDelivery &) const = default;
};

// The 6 × 6 status dot: filled with the dot colour, or a 1.2-wide ring of it when hollow.
class DeliveryDot : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryDot(const CampaignDelivery &delivery, QWidget *parent = nullptr);
    void setDelivery(const CampaignDelivery &delivery);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CampaignDelivery m_delivery;
};
