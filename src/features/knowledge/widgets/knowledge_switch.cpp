/*
 * Draws an on/off switch whose thumb slides between its two ends. The checked state lives in the
 * button base class; a change of it sets a new target for m_position, and painting derives both
 * the track colour and the thumb's place from that one value.
 */
#include "src/features/knowledge/widgets/knowledge_switch.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_animation.h"

#include <QPainter>

KnowledgeSwitch::KnowledgeSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_position(std::make_unique<Animated<qreal>>(this, 120))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    m_position->setTarget(0.0, false);
    // Follows toggled and not clicked, so a change made through setChecked() slides too.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_position->setTarget(on ? 1.0 : 0.0); });
}

KnowledgeSwitch::~KnowledgeSwitch() = default;

//  ┌──────────────┐  track: 36 × 20, fully rounded
//  │ (●)       →  │  thumb: 16 across, 2 inside the track, slides with the state
//  └──────────────┘
void KnowledgeSwitch::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const qreal on = m_position->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF track(0, 0, width(), height());
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeTokens::lerp(t.switchStyle.trackOff, t.switchStyle.trackOn, on));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // At 36 × 20, d is 16 and x runs from 2 (off) to 2 + 16 = 18 (on), leaving 2 px at either end.
    const qreal x = 2 + on * (track.width() - d - 4);
    p.setBrush(t.switchStyle.thumb);
    p.drawEllipse(QRectF(x, 2, d, d));
    if (hasFocus()) {
        p.setPen(QPen(t.buttons.primary.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}
