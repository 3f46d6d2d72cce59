#include "src/app/routes/route_transition.h"

#include "src/widgets/ds/ds_animation.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPaintEngine>
#include <QPainter>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr char kAnimationName[] = "route-transition";

// The fade's opacity over a picture of the page: the toolkit's opacity effect draws the whole
// page again, every widget in it, into a new picture at each frame of the fade. Here the picture
// is taken once, a band a turn over the first frames (while the page is all but transparent);
// each step of the fade draws it at its opacity and place, and a change in the page meanwhile (a
// widget in it drawn again, the window exposed) takes again only the part of the picture that
// the window draws for it.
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
        if (m_page->size().isEmpty())
            return;
        const qreal opacity = this->opacity();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (m_picture.isNull() || m_pictured != m_page->size() || !qFuzzyCompare(m_picture.devicePixelRatio(), ratio))
            startPicture(ratio);
        const int height = m_pictured.height();
        QRect changed;
        if (!m_stepping) {
            changed = changedPart(painter);
            if (changed.isEmpty())
                changed = m_page->rect();
        }
        if (m_taken < height) {
            // The first picture: where the page shows, all of it at once. Only rows taken before
            // can have changed since.
            changed &= QRect(0, 0, m_pictured.width(), m_taken);
            if (opacity >= kShownFrom)
                takeRows(height);
            else if (!m_tookThisTurn)
                takeRows(std::min(height, m_taken + (height + kBands - 1) / kBands));
            if (m_taken < height) {
                m_later |= changed;
                return; // all but transparent meanwhile: nothing shows
            }
        }
        if (!changed.isEmpty()) {
            if (m_tookThisTurn)
                m_later |= changed; // this frame shows the picture as it was
            else
                takeAgain(changed);
        }
        if (opacity <= 0)
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * std::min<qreal>(opacity, 1));
        painter->drawImage(QPoint(), m_picture);
        painter->restore();
    }

private:
    // The first picture is taken in this many bands, one a turn, while the page's opacity is
    // below kShownFrom.
    static constexpr int kBands = 3;
    static constexpr qreal kShownFrom = 0.05;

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

    // At most one drawing of the page into the picture a turn of the event loop: a page that
    // changes again in the turn that drew into its picture (a page just made, laying itself out
    // and filling in) is drawn again on the next turn, so that its frames do not add up into one
    // hold of the window.
    void took()
    {
        if (m_tookThisTurn)
            return;
        m_tookThisTurn = true;
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
            m_tookThisTurn = false;
            if (!m_later.isEmpty())
                m_page->update(std::exchange(m_later, QRect()));
        });
    }

    // The picture is the fade's own (not shared with the toolkit's cache of pictures), so that
    // drawing a part into it again copies nothing; its memory is first written band by band, as
    // the bands are taken.
    void startPicture(qreal ratio)
    {
        m_pictured = m_page->size();
        m_picture = QImage(m_pictured * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_taken = 0;
        m_later = QRect();
    }

    // Draws the page's rows down to `bottom` into the first picture.
    void takeRows(int bottom)
    {
        const QRect band(0, m_taken, m_pictured.width(), bottom - m_taken);
        m_taken = bottom;
        takeAgain(band);
    }

    // Draws `part` of the page into the picture anew, over what was there.
    void takeAgain(const QRect &part)
    {
        took();
        {
            QPainter clear(&m_picture);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(part, Qt::transparent);
        }
        m_page->render(&m_picture, part.topLeft(), QRegion(part), QWidget::DrawChildren);
    }

    QWidget *m_page;
    QImage m_picture;
    QSize m_pictured; // the page's size when its picture was taken
    int m_taken = 0;  // the rows of it taken so far
    QRect m_later;    // changed parts of the page to draw into the picture on the next turn
    bool m_stepping = false;
    bool m_tookThisTurn = false;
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
