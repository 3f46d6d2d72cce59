#include "src/app/routes/route_transition.h"

#include "src/widgets/ds/ds_animation.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {
constexpr char kAnimationName[] = "route-transition";

// The fade's opacity over a picture of the page taken once: the toolkit's opacity effect draws
// the whole page again, every widget in it, into a new picture at each frame of the fade. The
// picture is taken again whenever the page is drawn for another reason than the fade's own step
// (something in it changed, it was resized or exposed), so the page shows as it is meanwhile.
class PictureFade : public QGraphicsOpacityEffect {
public:
    using QGraphicsOpacityEffect::QGraphicsOpacityEffect;

    // The next draw is the fade's own step (its opacity or the page's place), not a change of
    // the page.
    void stepping() { m_step = true; }

protected:
    void draw(QPainter *painter) override
    {
        const bool step = std::exchange(m_step, false);
        if (!step)
            m_picture = QPixmap();
        const qreal opacity = this->opacity();
        if (opacity <= 0)
            return;
        if (opacity >= 1) {
            drawSource(painter);
            return;
        }
        if (m_picture.isNull())
            m_picture = sourcePixmap(Qt::LogicalCoordinates, &m_offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawPixmap(m_offset, m_picture);
        painter->restore();
    }

private:
    QPixmap m_picture;
    QPoint m_offset;
    bool m_step = false;
};
} // namespace

namespace RouteTransition {

void play(QWidget *page)
{
    if (!page)
        return;
    if (auto *running = page->findChild<QVariantAnimation *>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly))
        delete running;
    auto *fade = new PictureFade(page);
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
    QPointer<PictureFade> effect(fade);
    QObject::connect(animation, &QVariantAnimation::valueChanged, page,
                     [page, effect, home, fadeCurve, slideCurve](const QVariant &value) {
                         const qreal t = value.toReal();
                         if (effect) {
                             effect->stepping();
                             effect->setOpacity(fadeCurve.valueForProgress(t));
                         }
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
