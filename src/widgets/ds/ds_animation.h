#pragma once

#include "src/design/theme/theme_tokens.h"

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// Blend helpers for the values the kit animates.
namespace ds {

inline qreal blend(qreal a, qreal b, qreal t) { return a + (b - a) * t; }
inline QColor blend(const QColor &a, const QColor &b, qreal t) { return ThemeTokens::lerp(a, b, t); }
inline QPointF blend(const QPointF &a, const QPointF &b, qreal t) { return a + (b - a) * t; }

// The kit's motion: hover and focus changes over 120 ms, popovers appear over 140 ms.
inline constexpr int hoverMs = 120;
inline constexpr int popoverMs = 140;

// The standard curve of the kit's state changes, cubic (0.2, 0.0, 0.4, 1.0).
QEasingCurve standardCurve();
// A cubic Bézier easing through (x1, y1) and (x2, y2), as design tools write it.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2);

} // namespace ds

// A value that moves to each new target over a fixed duration and repaints its widget on every
// frame. Setting a target while moving starts from the value shown at that moment. The
// animation belongs to the widget, so it ends with it.
//
//   Animated<QColor> m_border{this, ds::hoverMs};
//   m_border.setTarget(focused ? accent : idle);   // in paintEvent: m_border.value()
template <typename T>
class Animated {
public:
    explicit Animated(QWidget *owner, int durationMs, const QEasingCurve &curve = ds::standardCurve())
        : m_owner(owner)
    {
        m_animation = new QVariantAnimation(owner);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(durationMs);
        m_animation->setEasingCurve(curve);
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, owner, [this](const QVariant &v) {
            m_t = v.toReal();
            if (m_owner)
                m_owner->update();
        });
    }

    // Moves to `target`; the first target (or one set while the widget is hidden) is taken at once.
    // Without `animate` (a widget's first look, a move to another theme subtree) it jumps.
    void setTarget(const T &target, bool animate = true)
    {
        if (m_initialised && target == m_to)
            return;
        if (!animate || !m_initialised || !m_owner || !m_owner->isVisible()) {
            jumpTo(target);
            return;
        }
        m_from = value();
        m_to = target;
        m_t = 0;
        m_animation->stop();
        m_animation->start();
    }

    void jumpTo(const T &target)
    {
        m_animation->stop();
        m_from = m_to = target;
        m_t = 1;
        m_initialised = true;
        if (m_owner)
            m_owner->update();
    }

    T value() const { return m_t >= 1 ? m_to : ds::blend(m_from, m_to, m_t); }
    const T &target() const { return m_to; }
    bool isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

private:
    QPointer<QWidget> m_owner;
    QVariantAnimation *m_animation = nullptr;
    T m_from{};
    T m_to{};
    qreal m_t = 1;
    bool m_initialised = false;
};
