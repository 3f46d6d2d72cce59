/*
 * Draws the small visual parts of the studio screens: spinner, hatch, shimmer, glyphs, tile ring,
 * check, switch, tag, headings and fading text. Moving parts own a StudioLoop or an animated
 * value, and their paintEvent reads its current value to draw one frame. Palette colours are
 * looked up while painting, so a repaint is enough to follow a theme change. Picture and spinner
 * painting are free functions that work on a painter or an image without a widget. Sizes reported
 * to layouts use the same paddings and line heights as the painting, so the two have to change
 * together.
 */
#include "src/features/studio/widgets/studio_marks.h"

#include "src/design/platform_visuals.h"
#include "src/design/reduced_motion.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_paint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

// ---- StudioLoop -------------------------------------------------------------------------------

StudioLoop::StudioLoop(QWidget *owner, int periodMs) : QObject(owner), m_owner(owner)
{
    // The value runs from 0 to 1 in periodMs and starts over without end. Each step schedules a
    // repaint of the owner, which then asks value() for the phase.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(periodMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    owner->installEventFilter(this);
}

qreal StudioLoop::value() const
{
    // A stopped loop reports 0, so the owner rests in its starting pose instead of freezing
    // wherever the animation stopped.
    return isRunning() ? m_animation->currentValue().toReal() : 0;
}

bool StudioLoop::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void StudioLoop::setEnabled(bool enabled)
{
    m_enabled = enabled;
    sync();
}

void StudioLoop::sync()
{
    // The one place that starts or stops the animation. It runs only while enabled and visible, so
    // a hidden widget causes no repaints, and the isRunning tests keep a repeated call from
    // restarting the phase.
    const bool run = m_enabled && m_owner->isVisible();
    if (run && !isRunning())
        m_animation->start();
    else if (!run && isRunning())
        m_animation->stop();
}

bool StudioLoop::eventFilter(QObject *watched, QEvent *event)
{
    // Qt updates the visible state before it sends Show or Hide, so sync already sees the new
    // state here. Returning false lets the owner handle the event as usual.
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        sync();
    return false;
}

// ---- pictures ---------------------------------------------------------------------------------

QRectF studioCoverRect(const QSizeF &natural, const QRectF &box, const QPointF &alignment)
{
    if (natural.isEmpty() || box.isEmpty())
        return box;
    // The larger of the two scales covers the box with no gap, and the excess hangs over one axis.
    // A 200x100 picture in a 100x100 box keeps scale 1 and is 100 too wide: alignment x of -1 puts
    // its left at 0, 0 at -50 and 1 at -100. Alignment is clamped, since going further would
    // uncover part of the box.
    const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF size = natural * scale;
    const qreal ax = std::clamp(alignment.x(), -1.0, 1.0);
    const qreal ay = std::clamp(alignment.y(), -1.0, 1.0);
    return QRectF(QPointF(box.left() + (box.width() - size.width()) * (ax + 1) / 2,
                          box.top() + (box.height() - size.height()) * (ay + 1) / 2),
                  size);
}

// Leaves the render hints and the clip set on the painter, so a caller that goes on drawing
// outside the box has to save and restore around it. With radius 0 no clip is set.
void beginPictureBox(QPainter &p, const QRectF &box, qreal radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        p.setClipPath(clip);
    }
}

// Renders the picture once into an image of device pixels that can be drawn later without
// clipping. An empty result means there was no picture or the box rounds to no pixels. rounded,
// when given, is the rectangle whose corners are cut instead of the box's own, in the box's
// coordinates.
QImage studioRoundedFace(const QImage &picture, const QSizeF &box, qreal radius, qreal devicePixelRatio, std::optional<QRectF> rounded)
{
    const QSize pixels = (box * devicePixelRatio).toSize();
    if (picture.isNull() || pixels.isEmpty())
        return {};
    QImage face(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that all drawing below is in logical units: a 40x30 box
    // at ratio 2 has 80x60 pixels but is still painted as 40x30.
    face.setDevicePixelRatio(devicePixelRatio);
    face.fill(Qt::transparent);
    QPainter p(&face);
    const QRectF rect(QPointF(0, 0), box);
    beginPictureBox(p, rounded.value_or(rect), radius);
    // The rounded rectangle may reach beyond the box, so its clip is intersected with the box
    // rather than replaced by it.
    p.setClipRect(rect, Qt::IntersectClip);
    p.drawImage(studioCoverRect(QSizeF(picture.size()), rect), picture);
    return face;
}

// ---- spinner ----------------------------------------------------------------------------------

void paintStudioSpinner(QPainter &p, const QRectF &box, qreal stroke, const QColor &arc, const QColor &track,
                        qreal turns)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so the ring is drawn half a stroke inside and its outer edge
    // touches the box.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (track.alpha() > 0) {
        p.setPen(QPen(track, stroke));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
    }
    QPen pen(arc, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts angles anticlockwise from three o'clock in 1/16 degree; turn clockwise.
    const int start = int(std::lround((90 - turns * 360) * 16));
    // The arc is a quarter turn, and its negative span runs clockwise. At turns 0 start is 1440,
    // twelve o'clock, and the arc ends at three; at turns 0.25 start is 0 and it ends at six.
    p.drawArc(ring, start, -90 * 16);
    p.restore();
}

StudioSpinner::StudioSpinner(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loop = new StudioLoop(this, 800);
    ds::repaintOnThemeChange(this);
}

// An empty colour means the palette's own, looked up at each paint, so only colours given here
// stay the same across themes.
void StudioSpinner::setColours(std::optional<QColor> arc, std::optional<QColor> track)
{
    m_arc = std::move(arc);
    m_track = std::move(track);
    update();
}

void StudioSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StudioPalette &palette = StudioPalette::of(this);
    paintStudioSpinner(p, QRectF(rect()), 1.6, m_arc.value_or(palette.ink), m_track.value_or(palette.faint), m_loop->value());
}

// ---- Hatch ------------------------------------------------------------------------------------

Hatch::Hatch(Props props, QWidget *child, QWidget *parent) : QWidget(parent), m_props(props), m_child(child)
{
    ds::repaintOnThemeChange(this);
    // The layout takes the child as its widget's own, so the hatch deletes it. AlignCenter keeps
    // the child at its own size instead of stretching it over the hatch.
    if (m_child) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_child, 0, Qt::AlignCenter);
    }
}

void Hatch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StudioPalette &palette = StudioPalette::of(this);
    HatchPainter::evenlySpaced(m_props.base.value_or(palette.hatchBase), m_props.stripe.value_or(palette.hatchStripe), m_props.stripeWidth)
        .paint(p, QRectF(rect()));
}

// ---- GeneratingShimmer ------------------------------------------------------------------------

namespace {

// Three box-blur passes per axis approximate a Gaussian; for sigma s the box is about
// sqrt(12 s² / 3 + 1) wide.
void blurArgb(QImage &image, qreal sigma)
{
    // Solves width = 2 * radius + 1 for the width above. Sigma 7 gives a width of about 14.04 and
    // a radius of 6.52, rounded to 7, so the window is 15 pixels. A very small sigma rounds to
    // radius 0 and leaves the image as it is.
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<QRgb> line(std::max(w, h));
    // Blurs one row or column of n pixels, which at(i) gives access to. The pixels are first
    // copied to line, because the results overwrite the image while later windows still need the
    // old values.
    auto pass = [&](int n, auto at) {
        for (int i = 0; i < n; ++i)
            line[i] = *at(i);
        // Edges repeat the outermost pixel, so the box does not darken towards its border.
        const int window = 2 * radius + 1;
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](QRgb c, int sign) {
            sum[0] += sign * qAlpha(c); sum[1] += sign * qRed(c); sum[2] += sign * qGreen(c); sum[3] += sign * qBlue(c);
        };
        // Fills the window around pixel 0. After that each step adds the pixel entering on the
        // right and takes off the one leaving on the left, so the cost per pixel does not grow
        // with the radius.
        for (int i = -radius; i <= radius; ++i)
            add(line[std::clamp(i, 0, n - 1)], 1);
        for (int i = 0; i < n; ++i) {
            *at(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(line[std::clamp(i + radius + 1, 0, n - 1)], 1);
            add(line[std::clamp(i - radius, 0, n - 1)], -1);
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            pass(w, [row](int x) { return row + x; });
        }
        for (int x = 0; x < w; ++x)
            pass(h, [&image, x](int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)) + x; });
    }
}

QPixmap blurredHatch(const QSize &size, qreal dpr, const StudioPalette &palette)
{
    // Blurring is far too slow for each frame of the loop, so the result is cached. The key has to
    // name everything the picture depends on; the palette is represented by its dark flag alone.
    const QString key = QStringLiteral("studio-shimmer:%1x%2:%3:%4").arg(size.width()).arg(size.height()).arg(palette.dark).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Blurred, it loses nothing drawn at a lower resolution: a zoomed frame's shimmer is made of
    // at most a megapixel and stretched over the frame.
    const qreal pixels = qreal(size.width()) * size.height() * dpr * dpr;
    // A 2000x2000 frame at ratio 1 has 4,000,000 pixels, so scale becomes 0.512 and the picture
    // 1024x1024. Smaller frames keep the full ratio. The blur radius below is multiplied by the
    // same scale, so it looks equally wide once stretched.
    const qreal scale = dpr * std::min<qreal>(1, std::sqrt(1024.0 * 1024.0 / std::max<qreal>(1, pixels)));
    QImage image = HatchPainter::evenlySpaced(palette.hatchBase, palette.shimmerStripe, 10).render(size, scale);
    blurArgb(image, 7 * scale);
    cached = QPixmap::fromImage(image);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace

GeneratingShimmer::GeneratingShimmer(QWidget *parent) : QWidget(parent)
{
    m_loop = new StudioLoop(this, periodMs);
    m_loop->setEnabled(!reduced_motion::active());
    ds::repaintOnThemeChange(this);
}

void GeneratingShimmer::showEvent(QShowEvent *event)
{
    // The motion choice is read each time the shimmer appears.
    m_loop->setEnabled(!reduced_motion::active());
    QWidget::showEvent(event);
}

std::pair<QPointF, QPointF> GeneratingShimmer::bandLine(const QRectF &box, qreal t)
{
    // In coordinates where -1 and 1 are the box's edges: from (x - 1, -0.35) to (x + 1, 0.35).
    const qreal x = 1.6 - 2.2 * t;
    const auto map = [&box](qreal ax, qreal ay) {
        return QPointF(box.left() + (ax + 1) / 2 * box.width(), box.top() + (ay + 1) / 2 * box.height());
    };
    return {map(x - 1, -0.35), map(x + 1, 0.35)};
}

void GeneratingShimmer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StudioPalette &palette = StudioPalette::of(this);
    const QRectF box(rect());
    p.setClipRect(box);
    p.setOpacity(0.8);
    p.drawPixmap(QPointF(0, 0), blurredHatch(size(), devicePixelRatioF(), palette));
    p.setOpacity(1);
    // With reduced motion the loop does not run, and the still hatch is all that is shown.
    if (!m_loop->isRunning())
        return;
    const auto [from, to] = bandLine(box, m_loop->value());
    QLinearGradient band(from, to);
    const QColor highlight = palette.dark ? QColor::fromRgba(0x12FFFFFF) : QColor(255, 255, 255, 153);
    // The same colour with alpha 0, so that only the opacity changes along the band and its edges
    // take on no other tint.
    QColor clear = highlight;
    clear.setAlpha(0);
    band.setColorAt(0.3, clear);
    band.setColorAt(0.5, highlight);
    band.setColorAt(0.7, clear);
    p.fillRect(box, band);
}

// ---- RatioGlyph -------------------------------------------------------------------------------

QSizeF RatioGlyph::sizeFor(StudioRatio ratio, qreal box)
{
    const double r = ratioValue(ratio);
    // The short side in half pixels (std::round takes halves away from zero), at least 4.
    if (r >= 1)
        return QSizeF(box, std::max(4.0, std::round(2 * box / r) / 2));
    return QSizeF(std::max(4.0, std::round(2 * r * box) / 2), box);
}

void RatioGlyph::paint(QPainter &p, const QPointF &centre, StudioRatio ratio, qreal box, const QColor &stroke)
{
    const QSizeF s = sizeFor(ratio, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(stroke, 1.3));
    p.setBrush(Qt::NoBrush);
    // The border lies inside the glyph's box.
    const QRectF r(centre.x() - s.width() / 2 + 0.65, centre.y() - s.height() / 2 + 0.65, s.width() - 1.3,
                   s.height() - 1.3);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.restore();
}

RatioGlyph::RatioGlyph(StudioRatio ratio, qreal box, std::optional<QColor> stroke, QWidget *parent)
    : QWidget(parent), m_ratio(ratio), m_box(box), m_stroke(std::move(stroke))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void RatioGlyph::setRatio(StudioRatio ratio)
{
    // The widget's size depends on the box alone, so a new ratio needs a repaint but no new
    // layout.
    m_ratio = ratio;
    update();
}

QSize RatioGlyph::sizeHint() const
{
    const int side = int(std::ceil(m_box));
    return {side, side};
}

void RatioGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()).center(), m_ratio, m_box, m_stroke.value_or(StudioPalette::of(this).ink));
}

// ---- StudioPlatformLogo -----------------------------------------------------------------------

StudioPlatformLogo::StudioPlatformLogo(AdPlatform platform, int size, QWidget *parent)
    : QWidget(parent), m_platform(platform), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StudioPlatformLogo::paintEvent(QPaintEvent *)
{
    // The pixmap is asked for at each paint with the current device pixel ratio, so the logo
    // follows the widget to a screen with another scale.
    QPainter(this).drawPixmap(0, 0, PlatformVisuals::logo(m_platform, m_size, devicePixelRatioF()));
}

// ---- StudioTileRing ---------------------------------------------------------------------------

StudioTileRing::StudioTileRing(bool selected, QWidget *parent) : QWidget(parent), m_selected(selected)
{
    // The ring lies over a tile, and without this it would take the clicks meant for the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ds::repaintOnThemeChange(this);
}

void StudioTileRing::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void StudioTileRing::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = m_selected ? 2 : 1;
    p.setPen(QPen(m_selected ? palette.ink : palette.line, w));
    p.setBrush(Qt::NoBrush);
    // The inset follows the pen width, so the outer edge stays in place when the ring changes
    // between 1 and 2 px, and the thicker ring grows inwards.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
}

// ---- StudioCheck ------------------------------------------------------------------------------

StudioCheck::StudioCheck(bool ticked, QWidget *parent) : QWidget(parent), m_ticked(ticked)
{
    setFixedSize(14, 14);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The first state is jumped to, while setTicked only sets a target. Painting goes by m_t and
    // not by m_ticked.
    m_t.jumpTo(ticked ? 1 : 0);
    ds::repaintOnThemeChange(this);
}

void StudioCheck::setTicked(bool ticked)
{
    m_ticked = ticked;
    m_t.setTarget(ticked ? 1 : 0);
}

void StudioCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    const qreal t = m_t.value();
    QColor fill = palette.accent;
    fill.setAlphaF(t);
    p.setPen(QPen(ds::blend(palette.faint, palette.accent, t), 1.5));
    p.setBrush(fill);
    // Half the 1.5 px pen lies outside the path: 0.75 + 12.5 + 0.75 makes exactly the 14 px of the
    // widget.
    p.drawRoundedRect(QRectF(0.75, 0.75, 12.5, 12.5), 4, 4);
    if (t > 0) {
        QColor mark(Qt::white);
        mark.setAlphaF(t);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("check"), 10, mark);
    }
}

// ---- StudioSwitch -----------------------------------------------------------------------------

StudioSwitch::StudioSwitch(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    setFixedSize(28, 16);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    installStudioAccessibility();
    new StudioFocusRing(this, 8, 3);
    m_knob.jumpTo(value ? 1 : 0);
    m_colour.jumpTo(value ? 1 : 0);
    ds::repaintOnThemeChange(this);
}

// Shows a value without calling m_onChanged, so an owner can call it from inside that callback
// without setting off another one.
void StudioSwitch::setValue(bool value)
{
    m_value = value;
    m_knob.setTarget(value ? 1 : 0);
    m_colour.setTarget(value ? 1 : 0);
}

void StudioSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(ds::blend(palette.lineStrong, palette.accent, m_colour.value()));
    p.drawRoundedRect(QRectF(0, 0, 28, 16), 8, 8);
    p.setBrush(Qt::white);
    // The knob is 12 wide with 2 px of air on each side, which leaves 12 px of travel: x goes from
    // 2 to 14, where the knob ends at 26 of 28.
    const qreal x = 2 + (28 - 4 - 12) * m_knob.value();
    p.drawEllipse(QRectF(x, 2, 12, 12));
}

void StudioSwitch::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the mark, so a tap counts only when the left button goes
    // down and comes up with no other press between.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void StudioSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the switch cancels the tap.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        requestToggle();
}

// Asks for the opposite value but leaves m_value alone. The switch moves only when the owner
// answers with setValue, so a change the owner refuses never shows.
void StudioSwitch::requestToggle()
{
    if (!m_onChanged)
        return;
    // The call goes through a copy, which stays alive even if the callback deletes this switch.
    const auto onChanged = m_onChanged;
    onChanged(!m_value);
}

void StudioSwitch::keyPressEvent(QKeyEvent *event)
{
    // Without a callback the key goes on to QWidget, so a parent can still use it.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onChanged) {
        event->accept();
        requestToggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- StudioTag --------------------------------------------------------------------------------

namespace {

TextStyle tagStyle(const StudioTag::Props &props, const QColor &color)
{
    return studioMono(color, props.fontSize, {.w = props.weight});
}

} // namespace

StudioTag::StudioTag(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void StudioTag::setProps(Props props)
{
    m_props = std::move(props);
    // New text, size or weight can change the size hint, so the layout has to be told as well as
    // the painter.
    updateGeometry();
    update();
}

QSize StudioTag::sizeHint() const
{
    const QSizeF text = ds::textSize(tagStyle(m_props, Qt::black), m_props.text);
    // 14 and 6 are the 7 px and 3 px paddings on both sides that paintEvent takes off again. The
    // colour passed to the style does not affect the measured size, so black will do.
    return QSize(int(std::ceil(text.width())) + 14, int(std::ceil(text.height())) + 6);
}

void StudioTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(m_props.fill.value_or(palette.surface));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    const QColor color = m_props.color.value_or(palette.ink);
    ds::drawLine(p, QRectF(rect()).adjusted(7, 3, -7, -3), tagStyle(m_props, color), color, m_props.text);
}

// ---- StudioEyebrow and StudioSectionHead ------------------------------------------------------

TextStyle StudioEyebrow::style(const QColor &muted)
{
    return studioMono(muted, 10.5, {.w = 600, .letterSpacing = 1.05});
}

StudioEyebrow::StudioEyebrow(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void StudioEyebrow::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

QSize StudioEyebrow::sizeHint() const
{
    return ds::textSize(style(Qt::black), m_text).toSize();
}

QSize StudioEyebrow::minimumSizeHint() const
{
    // A minimum width of 0 lets a narrow layout squeeze the heading instead of being forced wider
    // by its text.
    return QSize(0, sizeHint().height());
}

void StudioEyebrow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor muted = StudioPalette::of(this).muted;
    ds::drawLine(p, QRectF(rect()), style(muted), muted, m_text);
}

StudioSectionHead::StudioSectionHead(const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_eyebrow = new StudioEyebrow(title, this);
    // The stretch gives the eyebrow all spare width, which pushes trailing to the right end.
    // trailing may be null.
    row->addWidget(m_eyebrow, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// ---- StudioFadeText ---------------------------------------------------------------------------

StudioFadeText::StudioFadeText(const QString &text, const TextStyle &style, const QColor &fadeColor, int maxLines,
                               QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_fade(fadeColor), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since the number of lines depends on the width they give.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StudioFadeText::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void StudioFadeText::setFadeColor(const QColor &color)
{
    m_fade = color;
    update();
}

qreal StudioFadeText::fadeWidth(qreal availableWidth)
{
    // 35 percent of the width within fixed limits: 100 px gives 35, 60 px gives 28 instead of 21,
    // and 200 px gives 64 instead of 70.
    return std::clamp(availableWidth * 0.35, 28.0, 64.0);
}

// Measures without painting, for heightForWidth and for the decision to fade. Its font, wrap mode
// and direction have to match those in paintEvent, or the fade would be judged on other lines than
// the ones drawn.
StudioFadeText::Layout StudioFadeText::layoutAt(qreal width) const
{
    Layout out;
    QTextLayout layout(m_text, m_style.font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(m_maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const qreal lineHeight = m_style.lineHeight();
    layout.beginLayout();
    int lines = 0;
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line more than allowed is created just to learn whether text is left over. With a
        // limit of 2, a text of three lines stops here with overflows set and a height of two
        // lines.
        if (lines == m_maxLines) {
            out.overflows = true;
            break;
        }
        // This catches a line that cannot be broken to fit, above all the single line without
        // wrapping. The half pixel keeps rounding from fading text that does fit.
        if (line.naturalTextWidth() > width + 0.5)
            out.overflows = true;
        y += lineHeight;
        ++lines;
    }
    layout.endLayout();
    // Empty text still takes the height of one line, so the widget does not collapse.
    out.height = std::max(y, lineHeight);
    out.lastLineHeight = lineHeight;
    return out;
}

int StudioFadeText::heightForWidth(int width) const
{
    return int(std::ceil(layoutAt(width).height));
}

QSize StudioFadeText::sizeHint() const
{
    // The hint is the whole text on a single line; the height for a narrower width comes from
    // heightForWidth.
    const qreal w = ds::textSize(m_style, m_text).width();
    return QSize(int(std::ceil(w)), int(std::ceil(m_style.lineHeight())));
}

void StudioFadeText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setClipRect(rect());
    const qreal width = this->width();
    QTextLayout layout(m_text, m_style.font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(m_maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const qreal lineHeight = m_style.lineHeight();
    const QFontMetricsF fm(m_style.font());
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < m_maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Centres the font's height in the line: a 16 px font in a 20 px line starts 2 px down.
        line.setPosition(QPointF(0, y + (lineHeight - fm.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    p.setPen(m_style.colorOr(StudioPalette::of(this).ink));
    layout.draw(&p, QPointF(0, 0));

    const Layout measured = layoutAt(width);
    if (!measured.overflows)
        return;
    const qreal fw = fadeWidth(width);
    // When the widget is lower than its lines, the fade moves up to the visible bottom: two lines
    // of 20 px in a height of 30 put its top at 10.
    const qreal lastTop = std::min<qreal>(y, height()) - measured.lastLineHeight;
    const QRectF fade(width - fw, lastTop, fw, measured.lastLineHeight);
    QLinearGradient gradient(fade.topLeft(), fade.topRight());
    QColor clear = m_fade;
    clear.setAlpha(0);
    gradient.setColorAt(0, clear);
    // The right end is fully m_fade, so the text seems to run out only if that colour equals the
    // background behind the widget.
    gradient.setColorAt(1, m_fade);
    p.fillRect(fade, gradient);
}
