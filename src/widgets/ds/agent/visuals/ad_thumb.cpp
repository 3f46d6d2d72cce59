/*
 * Draws a thumbnail tile and fetches its picture in the background. start() picks the state from
 * the address, the loader's answer and the widget's size; a new address in setProps() or a grown
 * box in resizeEvent() goes through it again, and load() finishes what it began. A generation
 * counter, raised by every start(), ties each pending load to the request that made it. Screen
 * painting and the drawing handed out by picture() share the static paintThumb(), which reads only
 * its arguments.
 */
#include "src/widgets/ds/agent/visuals/ad_thumb.h"

#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/hatch_painter.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

AdThumb::AdThumb(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ds::repaintOnThemeChange(this);
    start();
}

void AdThumb::setProps(Props props)
{
    // Compared before the move, which overwrites the old address. A change of radius, border or
    // badge alone only repaints and keeps the loaded picture.
    const bool sameImage = props.imageUrl == m_props.imageUrl;
    m_props = std::move(props);
    if (!sameImage)
        start();
    update();
}

QSize AdThumb::coverBox() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    // At least two pixels per unit: a 120 × 80 tile asks for 240 × 160 at ratio 1 and for 360 ×
    // 240 at ratio 3.
    const qreal ratio = std::max<qreal>(2, devicePixelRatioF());
    return (QSizeF(size()) * ratio).toSize();
}

void AdThumb::start()
{
    ++m_generation; // a picture still on its way for an older address is dropped
    m_image = QImage();
    m_loadedBox = QSize();
    if (m_props.imageUrl.isEmpty()) {
        m_state = State::placeholder;
        return;
    }
    if (!thumbnail_loader::canLoad(m_props.imageUrl)) {
        m_state = State::failed;
        return;
    }
    const QSize box = coverBox();
    m_state = State::loading;
    if (box.isEmpty())
        return; // asked for once the thumbnail has its size
    // Recorded before the picture arrives, so that a resize during the load compares with the box
    // already asked for.
    m_loadedBox = box;
    if (std::optional<QImage> cached = thumbnail_loader::cached(m_props.imageUrl, box)) {
        m_image = *cached;
        m_state = State::image;
        return;
    }
    load(m_props.imageUrl, m_generation, box);
}

void AdThumb::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_state == State::placeholder || m_state == State::failed)
        return;
    // A first size, or a box larger than the one the picture was decoded for.
    const QSize box = coverBox();
    // Growth in one direction is enough: with 240 × 160 loaded, a box of 300 × 100 starts again. A
    // smaller box keeps the picture and lets painting scale it down.
    if (!box.isEmpty() && (m_loadedBox.isEmpty() || box.width() > m_loadedBox.width() || box.height() > m_loadedBox.height()))
        start();
}

QCoro::Task<> AdThumb::load(QString url, quint64 generation, QSize box)
{
    // The widget may be destroyed while the coroutine waits, so a guarded pointer is taken before
    // the first suspension. The arguments are held by value for the same reason.
    QPointer self(this);
    const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url, box);
    // `self` has to be tested first, since m_generation is read through the widget. A differing
    // generation means start() ran during the wait and the result belongs to an older request.
    if (!self || generation != m_generation)
        co_return;
    if (result.ok()) {
        m_image = result.image;
        m_state = State::image;
    } else {
        m_state = State::failed;
    }
    update();
}

void AdThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintThumb(p, QSizeF(size()), m_props, m_state, m_image, VizPalette::of(this));
}

std::function<void(QPainter &)> AdThumb::picture() const
{
    // Everything is captured by value, the palette included, so the drawing keeps the size, state
    // and theme of this moment.
    return [size = QSizeF(size()), props = m_props, state = m_state, image = m_image, palette = VizPalette::of(this)](QPainter &p) {
        paintThumb(p, size, props, state, image, palette);
    };
}

void AdThumb::paintThumb(QPainter &p, const QSizeF &size, const Props &props, State state, const QImage &image,
                         const VizPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(), size);
    QPainterPath outline;
    outline.addRoundedRect(box, props.radius, props.radius);
    if (props.topCornersOnly && props.radius > 0) {
        // Square at the bottom: the lower half of the box joins the rounded one.
        QPainterPath lower;
        lower.addRect(box.adjusted(0, box.height() / 2, 0, 0));
        outline = outline.united(lower);
    }
    // A second save level holds the clip, so that it can be dropped before the border is drawn.
    // Intersecting also respects a clip the caller has set.
    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    if (state == State::image && !image.isNull()) {
        // Cover: scale to fill the box, keep the aspect ratio, centre and crop.
        const QSizeF natural = image.size();
        // The larger factor covers the box: a 400 × 200 picture in a 100 × 100 box gets max(0.25,
        // 0.5) = 0.5, is shown at 200 × 100 and loses 50 on the left and right.
        const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
        const QSizeF shown = natural * scale;
        const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        p.drawImage(target, image);
    } else if (state != State::loading) {
        // Reached for the placeholder and failed states, and for an image state whose picture is
        // null.
        HatchPainter(palette.hatchFill, palette.hatchStripe, 5, 10).paint(p, box);
    }
    if (props.isVideo) {
        const QRectF badge(5, box.height() - 5 - 20, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surface);
        p.drawEllipse(badge);
        ds::drawIcon(p, badge.translated(0.5, 0), QStringLiteral("play"), 13, palette.text);
    }
    // Ends the clip; otherwise it would cut the border's stroke along the outline.
    p.restore();
    const QColor border = props.border.value_or(palette.border);
    if (border.alpha() > 0) {
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        // The united outline keeps the bottom corners square. The plain rounded rectangle is inset
        // by half a pixel so that its 1-wide pen stays inside the box.
        if (props.topCornersOnly)
            p.drawPath(outline);
        else
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), props.radius, props.radius);
    }
    p.restore();
}
