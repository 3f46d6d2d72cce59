#include "src/app/routes/route_transition.h"

#include "src/widgets/ds/ds_animation.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {
constexpr char kAnimationName[] = "route-transition";
} // namespace

namespace RouteTransition {

void play(QWidget *page)
{
    if (!page)
        return;
    if (auto *running = page->findChild<QVariantAnimation *>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly))
        delete running;
    auto *fade = new QGraphicsOpacityEffect(page);
    fade->setOpacity(0);
    page->setGraphicsEffect(fade);

    const QPoint home = page->pos();
    page->move(home.x(), home.y() + kSlide);
    auto *animation = new QVariantAnimation(page);
    animation->setObjectName(QLatin1String(kAnimationName));
    animation->setDuration(kDurationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const QEasingCurve fadeCurve(QEasingCurve::InQuad);
    const QEasingCurve slideCurve = ds::cubic(0.4, 0.0, 0.2, 1.0);
    QPointer<QGraphicsOpacityEffect> effect(fade);
    QObject::connect(animation, &QVariantAnimation::valueChanged, page,
                     [page, effect, home, fadeCurve, slideCurve](const QVariant &value) {
                         const qreal t = value.toReal();
                         if (effect)
                             effect->setOpacity(fadeCurve.valueForProgress(t));
                         const int offset = static_cast<int>(std::round(kSlide * (1 - slideCurve.valueForProgress(t))));
                         page->move(home.x(), home.y() + offset);
                     });
    QObject::connect(animation, &QVariantAnimation::finished, page, [page, effect, home] {
        // At rest the page is drawn without the effect, straight into its parent.
        if (effect && page->graphicsEffect() == effect)
            page->setGraphicsEffect(nullptr);
        page->move(home);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool isRunning(const QWidget *page)
{
    return page && page->findChild<QVariantAnimation *>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly);
}

} // namespace RouteTransition
