/*
 * Slides a side panel open and shut by animating its fixed width over content of constant width.
 * setTarget() builds the content when opening, then either jumps or starts the animation, whose
 * values pass through applyWidth(); both ways end in onAnimationFinished(), which drops the
 * content of a closed panel.
 */
#include "src/app/shell/animated_shell_panel.h"

#include "src/widgets/ds/ds_animation.h"

#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

AnimatedShellPanel::AnimatedShellPanel(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(0);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(ds::cubic(0.16, 1.0, 0.3, 1.0));
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyWidth(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &AnimatedShellPanel::onAnimationFinished);
}

void AnimatedShellPanel::setContentFactory(ContentFactory factory)
{
    m_factory = std::move(factory);
    delete m_content;
    if (m_target > 0)
        buildContent();
}

void AnimatedShellPanel::buildContent()
{
    if (m_content || !m_factory)
        return;
    m_content = m_factory(this);
    if (!m_content)
        return;
    m_content->setParent(this);
    m_content->setVisible(true);
    layoutContent();
}

void AnimatedShellPanel::setTarget(qreal width, qreal fullWidth, bool animate)
{
    width = std::max<qreal>(0, width);
    if (width > 0) {
        // Updated only when opening, so a closing panel keeps laying its content out at the old
        // width instead of squeezing it.
        m_retainedFullWidth = fullWidth;
        buildContent();
        layoutContent();
    }
    const bool sameTarget = width == m_target;
    m_target = width;
    if (!animate || !isVisible()) {
        m_animation->stop();
        applyWidth(width);
        // Called by hand, because stopping the animation early does not emit finished and the
        // content would stay.
        onAnimationFinished();
        return;
    }
    if (sameTarget && (m_animation->state() == QAbstractAnimation::Running || m_shown == width))
        return;
    m_animation->stop();
    // Starts from the width now shown: a panel closing from 300 and reopened at 120 grows from
    // 120, without a jump.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(width);
    m_animation->start();
}

QSize AnimatedShellPanel::sizeHint() const
{
    return {static_cast<int>(std::round(m_shown)), 0};
}

void AnimatedShellPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void AnimatedShellPanel::applyWidth(qreal width)
{
    m_shown = width;
    setFixedWidth(static_cast<int>(std::round(width)));
}

void AnimatedShellPanel::layoutContent()
{
    if (m_content)
        m_content->setGeometry(0, 0, static_cast<int>(std::round(m_retainedFullWidth)), height());
}

void AnimatedShellPanel::onAnimationFinished()
{
    if (m_target > 0 || !m_content)
        return;
    // Closed: the content goes at the end of this turn, unless the panel has opened again.
    QTimer::singleShot(0, this, [this] {
        // The target is checked again because setTarget() may have run since the timer was set.
        if (m_target > 0)
            return;
        m_retainedFullWidth = 0;
        delete m_content;
    });
}
