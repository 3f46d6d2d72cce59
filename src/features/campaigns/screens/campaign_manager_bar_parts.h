#pragma once

#include "src/design/brisko_type.h"
#include "src/core/ads/ad_platform.h"
#include "src/widgets/ds/campaign_palette.h"

#include <QWidget>

#include <functional>

class CampaignHoverButton;
class DsText;

// Small pieces the campaign manager's bars share (header, filter bar, empty state, bulk bar).
namespace campaign_bars {

// A text in a style of the campaign palette in effect.
DsText *text(const QString &content, std::function<TextStyle(const CampaignPalette &)> style, QWidget *parent);

// A platform's logo at a size, redrawn for the screen's pixel ratio.
class Logo : public QWidget {
public:
    Logo(AdPlatform platform, int size, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdPlatform m_platform;
    int m_size;
};

// An icon glyph in a palette colour.
class Glyph : public QWidget {
public:
    Glyph(QString name, int size, std::function<QColor(const CampaignPalette &)> color, QWidget *parent);
    QSize sizeHint() const override { return {m_size + 2, m_size + 2}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    std::function<QColor(const CampaignPalette &)> m_color;
};

// The small cross that clears or dismisses, with its tooltip.
CampaignHoverButton *closeButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent, qreal height = 24);

} // namespace campaign_bars
