#include "src/app/routes/route_transition.h"

#include "src/widgets/ds/ds_animation.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr char kAnimationName[] = "route-transition";

// The fade's opacity over a picture of the page: the toolkit's opacity effect draws the whole
// page again, every widget in it, into a new picture at each frame of the fade. Here the picture
// is taken once, at the first frame that shows the page; each step of the fade draws it at its
// opacity and place, and a change in the page meanwhile (a widget in it drawn again, the window
// exposed) takes again only the part of the picture that the window draws for it.
class PictureFade : public QGraphicsOpacityEffect {
public:
    explicit PictureFade(QWidget *page)
        : QGraphicsOpacityEffect(page)
        , m_page(page)
    {
    }

    // One step of the fade, drawn at once. What changed in the page since its last frame is
    // drawn first, on its own: the step's own frame then holds no change of the page, so it
    // draws the picture only, and no change is mistaken for a step.
    void step(qreal opacity, const QPoint &place)
    {
        QWidget *window = m_page->window();
        const bool drawNow = !m_picture.isNull() && opacity < 1 && m_page->isVisible();
        if (drawNow)
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        m_stepping = true;
        setOpacity(opacity);
        m_page->move(place);
        if (drawNow)
            m_page->repaint();
        m_stepping = false;
    }

protected:
    void draw(QPainter *painter) override
    {
        const qreal opacity = this->opacity();
        if (opacity <= 0 && m_picture.isNull())
            return;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (m_picture.isNull() || m_pictured != m_page->size() || !qFuzzyCompare(m_picture.devicePixelRatio(), ratio)) {
            takeWhole(ratio);
        } else if (!m_stepping) {
            const QRect changed = changedPart(painter);
            if (changed.isEmpty())
                takeWhole(ratio);
            else
                takeAgain(changed);
        }
        if (opacity <= 0)
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * std::min<qreal>(opacity, 1));
        painter->drawPixmap(QPoint(), m_picture);
        painter->restore();
    }

private:
    // The part of the page this frame draws: whoever draws the page (the window's own buffer, or
    // a fade around it drawing its own picture) clips each frame to what changed in it. Empty
    // where that is not known.
    QRect changedPart(QPainter *painter) const
    {
        QPaintEngine *engine = painter->paintEngine();
        const QRegion clip = engine ? engine->systemClip() : QRegion();
        if (clip.isEmpty())
            return {};
        const QRectF inDevice(clip.boundingRect());
        return painter->deviceTransform().inverted().mapRect(inDevice).toAlignedRect() & m_page->rect();
    }

    // The picture is the fade's own (not shared with the toolkit's cache of pictures), so that
    // drawing a part into it again copies nothing.
    void takeWhole(qreal ratio)
    {
        m_pictured = m_page->size();
        m_picture = QPixmap(m_pictured * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_page->render(&m_picture, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    // Draws `part` of the page into the picture anew, over what was there.
    void takeAgain(const QRect &part)
    {
        {
            QPainter clear(&m_picture);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(part, Qt::transparent);
        }
        m_page->render(&m_picture, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    }

    QWidget *m_page;
    QPixmap m_picture;
    QSize m_pictured; // the page's size when its picture was taken
    bool m_stepping = false;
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
                         const int offset = static_cast<int>(std::round(kSlide * (1 - slideCurve.valueForProgress(t))));
                         const QPoint place(home.x(), home.y() + offset);
                         if (effect && page->graphicsEffect() == effect)
                             effect->step(fadeCurve.valueForProgress(t), place);
                         else
                             page->move(place);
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
