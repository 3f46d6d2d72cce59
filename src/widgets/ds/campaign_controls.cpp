#include "src/widgets/ds/campaign_controls.h"

#include "src/widgets/ds/campaign_palette.h"

#include <QPainter>

CampaignToggle::CampaignToggle(bool value, std::function<void(bool)> onChanged, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
{
    setCheckable(true);
    setChecked(value);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
    refreshState();
}

void CampaignToggle::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    refreshState();
}

void CampaignToggle::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    refreshState();
}

void CampaignToggle::refreshState()
{
    {
        const QSignalBlocker blocker(this);
        setChecked(m_value);
    }
    // A toggle without a callback still shows its tooltip, so it stays a live widget and only
    // refuses taps: clicked() does nothing then.
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setAccessibleDescription(m_onChanged ? QString() : QStringLiteral("disabled"));
    update();
}

void CampaignToggle::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, 0.5, 25, 14);
    QColor trackColor = m_value ? palette.ink() : palette.track();
    if (!m_onChanged)
        trackColor.setAlphaF(trackColor.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 7, 7);
    if (hasFocus()) {
        painter.setPen(QPen(palette.accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 7, 7);
    }
    const qreal knobX = m_value ? 26 - 2 - 11 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(knobX, 2.5, 11, 11));
    painter.setBrush(palette.dark && m_value ? palette.surface() : QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, 2, 11, 11));
}
