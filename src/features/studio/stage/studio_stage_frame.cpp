/*
 * Shows one output of a studio run in a box of a given size, optionally inside a mock feed post,
 * and keeps its layers in step with the composer controller. The controller holds the state:
 * sync() reads its status, ratio and settings, creates or deletes the child widgets they call for,
 * then lays them out and asks for a repaint. The box paints fill, border and placeholder, while
 * two overlays call back into the frame's paintUnder and paintOver. Size changes run through
 * applySize, at once or as steps of an animation. User actions go back to the controller through
 * callbacks, so sync() has to run again after its state changes.
 */
#include "src/features/studio/stage/studio_stage_frame.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/stage/studio_framing.h"
#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/stage/studio_stage_notices.h"
#include "src/features/studio/stage/studio_text_layer_view.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/hatch_painter.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QSignalBlocker>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace studio_stage;

namespace {

// The spline's last point has to be (1, 1), or the easing would not end on the animation's end
// value. The control points give a quick start and a long, soft landing.
QEasingCurve frameCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0), QPointF(0.2, 1), QPointF(1, 1));
    return curve;
}

// Decides both whether an output is looked up and whether a missing one gets a placeholder, so the
// box, the art and the listed texts agree on it.
bool showsArt(StudioJobStatus status)
{
    return status == StudioJobStatus::completed || status == StudioJobStatus::adapting;
}

// A tag as StudioTag draws it (radius 5, inset 7 × 3), at a point; returns its box.
// Where a tag of `text` stands: from `at`, or ending at it when aligned right.
QRectF tagRect(QPointF at, const QString &text, qreal size, bool alignRight = false)
{
    // The colour has no bearing on the measure, so black stands in. Rounding up before adding the
    // padding keeps the text from being cut: 40.2 × 12.4 gives 41 + 14 = 55 by 13 + 6 = 19.
    const QSizeF t = ds::textSize(studioMono(Qt::black, size, {.w = 600}), text);
    QRectF box(at, QSizeF(std::ceil(t.width()) + 14, std::ceil(t.height()) + 6));
    // Moves the box without resizing it, so `at.x()` becomes its right edge and the text grows to
    // the left.
    if (alignRight)
        box.moveRight(at.x());
    return box;
}

QRectF paintTag(QPainter &p, QPointF at, const QString &text, const QColor &fill, const QColor &colour, qreal size,
                bool alignRight = false)
{
    const TextStyle style = studioMono(colour, size, {.w = 600});
    // Drawing uses the same box that tagBoxes() measures with, which is what lets the hint avoid
    // tags without painting them first.
    const QRectF box = tagRect(at, text, size, alignRight);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    ds::drawLine(p, box.adjusted(7, 3, -7, -3), style, colour, text);
    return box;
}

// Lines of text in a column, each centred; returns the height used.
qreal columnHeight(const QList<std::pair<TextStyle, QString>> &lines, qreal gap, qreal glyph)
{
    // The gap comes before an entry, not between the lines inside it. A glyph of 24 and two
    // one-line entries 16 high with a gap of 8 make 24 + 8 + 16 + 8 + 16 = 72.
    qreal h = glyph;
    for (const auto &[style, text] : lines)
        h += gap + ds::lineBoxHeight(style) * (text.count(QLatin1Char('\n')) + 1);
    return h;
}

// A centred column: a glyph, then lines, `gap` apart, all centred in `box` (clipped, never scrolled).
void paintCenterStack(QPainter &p, const QRectF &box, const QString &glyph, qreal glyphSize, const QColor &glyphColour,
                      const QList<std::pair<TextStyle, QString>> &lines, qreal gap)
{
    p.save();
    p.setClipRect(box);
    // Starts half the column's height above the middle. A column taller than the box therefore
    // sticks out equally at both ends, and the clip cuts it there.
    qreal y = box.center().y() - columnHeight(lines, gap, glyphSize) / 2;
    ds::drawIcon(p, QRectF(box.center().x() - glyphSize / 2, y, glyphSize, glyphSize), glyph, glyphSize, glyphColour);
    y += glyphSize;
    for (const auto &[style, text] : lines) {
        y += gap;
        const qreal lh = ds::lineBoxHeight(style);
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            ds::drawLine(p, QRectF(box.left(), y, box.width(), lh), style, style.colorOr(glyphColour), line, Qt::AlignHCenter);
            y += lh;
        }
    }
    p.restore();
}

// A `surface` box with a `line` border on three sides, open towards the frame: rounded (10) at
// the top for the feed header, at the bottom for its footer.
void paintOpenBox(QPainter &p, const QRectF &box, bool top, const StudioPalette &palette)
{
    // Half a pixel in puts the 1 px border on whole pixels. The open side is not inset, so the
    // fill reaches right up to the frame.
    const QRectF r = box.adjusted(0.5, top ? 0.5 : 0, -0.5, top ? 0 : -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    // Square off the open side's corners.
    QPainterPath square;
    // This half-height rectangle covers the two rounded corners on the open side; united with the
    // rounded box it leaves just the closed side round.
    square.addRect(top ? QRectF(r.left(), r.center().y(), r.width(), r.height() / 2) : QRectF(r.left(), r.top(), r.width(), r.height() / 2));
    path = path.united(square);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.surface);
    p.drawPath(path);
    QPainterPath outline;
    const qreal open = top ? r.bottom() : r.top();
    const qreal closed = top ? r.top() : r.bottom();
    // Qt measures arc angles counter-clockwise from three o'clock. At the top the corners run 180
    // to 90 and 90 to 0, so the sweep is -90; at the bottom they run 180 to 270 and 270 to 360, so
    // it is 90.
    const qreal sweep = top ? -90 : 90;
    outline.moveTo(r.left(), open);
    // Stops 10 short of the closed side, where the corner arc begins. The arcs take a 20 × 20 box
    // because arcTo wants the whole ellipse, twice the radius of 10.
    outline.lineTo(r.left(), top ? closed + 10 : closed - 10);
    outline.arcTo(QRectF(r.left(), top ? closed : closed - 20, 20, 20), 180, sweep);
    outline.lineTo(r.right() - 10, closed);
    outline.arcTo(QRectF(r.right() - 20, top ? closed : closed - 20, 20, 20), top ? 90 : 270, sweep);
    outline.lineTo(r.right(), open);
    p.setPen(QPen(palette.line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

} // namespace

void paintStudioDashedRect(QPainter &painter, const QRectF &box, const QColor &colour, qreal radius, qreal stroke,
                           qreal dash)
{
    // A pen draws half its width on either side of the path, so the path is moved in by that half
    // to keep the whole stroke inside `box`.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    QPen pen(colour, stroke);
    // Qt's default square cap would lengthen the dashes by a stroke's width and shrink the gaps by
    // as much. With flat caps a dash of 6 at stroke 1.5 is 4 units, drawn exactly 6 long.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({dash / stroke, dash / stroke}); // in units of the stroke's width
    // Saved and restored so that the caller's pen, brush and render hints survive the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// The W × H box: its fill, border and the placeholder of an output still missing.
class StudioFrameBox : public QWidget {
public:
    // The frame is also the parent, so it outlives the box and the raw pointer stays valid. The
    // box keeps no state of its own and reads the frame's props and controller at paint time.
    StudioFrameBox(StudioStageFrame *frame) : QWidget(frame), m_frame(frame) { setObjectName(QStringLiteral("studio-frame-box")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        StudioComposerController &c = m_frame->m_controller;
        const bool draft = c.status() == StudioJobStatus::draft;
        // Square corners inside the feed post, where the header and footer meet the frame edge to
        // edge.
        const qreal radius = m_frame->m_props.chrome ? 0 : 8;
        const QRectF box(rect());
        // A draft has no fill or solid border; its glyph and lines come from paintUnder() in the
        // overlay above.
        if (draft) {
            paintStudioDashedRect(p, box, palette.faint, 8, 1.5, 6);
            return;
        }
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.fillPath(outline, palette.hatchBase);
        // Reached when the status promises art but this variant has no output. syncArt() has then
        // removed the art widget, so nothing covers the hatch.
        if (showsArt(c.status()) && !c.outputFor(m_frame->m_props.index)) {
            // The clip keeps the hatch inside the rounded corners. It is lifted before the border
            // is drawn, since it would cut off the outer half of that line.
            p.save();
            p.setClipPath(outline);
            HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 10).paint(p, box);
            const TextStyle style = studioMono(palette.muted, 10.5, {}).withHeight(1.5);
            const QString text = placeholderText(m_frame->m_props.index, c.mode(), c.duration(), c.shownRatio());
            QFont font = style.font();
            p.setFont(font);
            p.setPen(palette.muted);
            p.drawText(box.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, text);
            p.restore();
        }
        p.setPen(QPen(palette.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }

private:
    StudioStageFrame *m_frame;
};

// The painted layers over the art: under the text (states, outlines, safe zones, logo) or over
// it (the method tag and the label). Lets the pointer through.
class StudioFrameOverlay : public QWidget {
public:
    StudioFrameOverlay(StudioStageFrame *frame, bool over, QWidget *parent) : QWidget(parent), m_frame(frame), m_over(over)
    {
        // Both overlays cover the whole box, so without this they would take the clicks and drags
        // meant for the art's controls and the reframe surface below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_over)
            m_frame->paintOver(p, QRectF(rect()));
        else
            m_frame->paintUnder(p, QRectF(rect()));
    }

private:
    StudioStageFrame *m_frame;
    bool m_over;
};

// The failed or blocked state: a glyph, a title, a sentence and a button that runs again.
class StudioFrameFailure : public QWidget {
public:
    // The wording is worked out from the controller's status on each call, so a switch between
    // failed and blocked needs no new panel, just another sync(). The button has to exist before
    // that first sync().
    StudioFrameFailure(StudioComposerController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
    {
        setObjectName(QStringLiteral("studio-frame-failure"));
        m_button = new StudioOutlineButton({.label = QString(), .height = 32, .fontSize = 13}, this);
        m_button->setObjectName(QStringLiteral("studio-frame-retry"));
        sync();
    }
    StudioOutlineButton *button() const { return m_button; }
    bool blocked() const { return m_controller.status() == StudioJobStatus::blocked; }
    QString title() const { return blocked() ? QStringLiteral("Blocked by content filter") : QStringLiteral("Generation failed"); }
    QString text() const
    {
        return blocked() ? QStringLiteral("The prompt matched the provider\u2019s content policy. Rephrase and try again.")
                         : QStringLiteral("The model didn\u2019t return a result.");
    }
    void sync()
    {
        m_button->setLabel(blocked() ? QStringLiteral("Try again") : QStringLiteral("Retry"));
        m_button->setBase(StudioPalette::of(this).surface);
        // The tap captures the controller, not the panel, so the controller has to outlive the
        // button. When a run cannot start, the tap is cleared and the button is disabled as well.
        if (m_controller.canGenerate())
            m_button->setOnTap([c = &m_controller] { c->generate(); });
        else
            m_button->setOnTap({});
        m_button->setEnabled(m_controller.canGenerate());
        // Comes after the new label is set, because the button is centred by its size hint.
        relayout();
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const StudioPalette &palette = StudioPalette::of(this);
        const Geometry g = geometry_();
        ds::drawIcon(p, QRectF(width() / 2.0 - 14, g.top, 28, 28), blocked() ? QStringLiteral("ban") : QStringLiteral("circle-alert"), 28,
                     palette.bad);
        const TextStyle titleStyle = studioSans(700, palette.ink, 15);
        // The 36 is the glyph's 28 plus the gap of 8, the same sum geometry_() uses to find the
        // top of the text.
        ds::drawLine(p, QRectF(24, g.top + 36, width() - 48, ds::lineBoxHeight(titleStyle)), titleStyle, palette.ink, title(),
                     Qt::AlignHCenter);
        const TextStyle body = studioSans(400, palette.inkSoft, 13, {.height = 1.5});
        p.setFont(body.font());
        p.setPen(palette.inkSoft);
        p.drawText(g.text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }

private:
    struct Geometry {
        qreal top;
        QRectF text;
        qreal buttonTop;
    };
    // Stacks the panel for both paintEvent() and relayout(), so the painted parts and the real
    // button line up. With a title 20 high and text 40 high the total is 28 + 8 + 20 + 8 + 40 + 8
    // + 2 + 32 = 146. In a panel 246 high the top is 50, the text starts at 114, the button at
    // 164, and it ends at 196.
    Geometry geometry_() const
    {
        const StudioPalette &palette = StudioPalette::of(this);
        const TextStyle titleStyle = studioSans(700, palette.ink, 15);
        const TextStyle body = studioSans(400, palette.inkSoft, 13, {.height = 1.5});
        // At most 300 wide, with 24 kept free on both sides: a panel 200 wide leaves 152 for the
        // text.
        const qreal textWidth = std::min<qreal>(300, width() - 48);
        const QFontMetricsF fm(body.font());
        // The height of 10000 is just room to wrap in; the height that comes back is what the text
        // needs at this width.
        const QRectF bounds = fm.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::AlignHCenter | Qt::TextWordWrap, text());
        const qreal total = 28 + 8 + ds::lineBoxHeight(titleStyle) + 8 + bounds.height() + 8 + 2 + 32;
        const qreal top = (height() - total) / 2;
        const qreal textTop = top + 28 + 8 + ds::lineBoxHeight(titleStyle) + 8;
        return {top, QRectF((width() - textWidth) / 2, textTop, textWidth, bounds.height() + 2), textTop + bounds.height() + 10};
    }
    void relayout()
    {
        const QSize hint = m_button->sizeHint();
        m_button->setGeometry(QRect(int((width() - hint.width()) / 2), int(geometry_().buttonTop), hint.width(), 32));
    }

    StudioComposerController &m_controller;
    StudioOutlineButton *m_button;
};

// The order matters: the box comes first because the veil and overlays are its children, and both
// animations and overlays must exist before sync() uses them.
StudioStageFrame::StudioStageFrame(StudioComposerController &controller, Props props, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_props(std::move(props))
{
    setObjectName(QStringLiteral("studio-stage-frame"));
    m_box = new StudioFrameBox(this);
    m_veil = new QWidget(m_box);
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_veil->hide();
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(180);
    m_fade->setEasingCurve(frameCurve());
    // Both ends are set before the signal is connected, so setting them does not touch the veil.
    m_fade->setStartValue(0.55);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The art fades in from 0.55: a veil of the box's own fill over it, thinning out.
        const qreal opacity = value.toReal();
        QColor veil = StudioPalette::of(this).hatchBase;
        // An opacity of 0.55 gives the veil an alpha of 0.45, and 0.8 gives 0.2. At 1 it is hidden
        // altogether.
        veil.setAlphaF(float(1 - opacity));
        QPalette pal = m_veil->palette();
        pal.setColor(QPalette::Window, veil);
        m_veil->setPalette(pal);
        m_veil->setAutoFillBackground(true);
        m_veil->setVisible(opacity < 1);
    });
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(180);
    m_grow->setEasingCurve(frameCurve());
    // Steps of the animation resize the whole frame, chrome included, and report it through
    // resized(). A size applied at once by sync() does not emit that signal.
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        applySize(value.toSizeF().toSize());
        emit resized();
    });
    m_overlay = new StudioFrameOverlay(this, false, m_box);
    m_overlayOver = new StudioFrameOverlay(this, true, m_box);
    m_overlayOver->setObjectName(QStringLiteral("studio-frame-over"));
    ds::repaintOnThemeChange(this);
    sync();
}

StudioStageFrame::~StudioStageFrame() = default;

void StudioStageFrame::setProps(Props props)
{
    m_props = std::move(props);
    sync();
}

// Follows the size now shown, not the target, so the hint grows along with the animation.
QSize StudioStageFrame::sizeHint() const
{
    return QSize(m_shown.width(), m_shown.height() + (m_props.chrome ? chromeHeight : 0));
}

// m_shown is set first because sizeHint() reads it. The children are laid out again here after the
// box has moved, since the resize event of the frame can arrive while the box still has its old
// size. The text is synced next, and the hint goes last because its place depends on the text's
// handle.
void StudioStageFrame::applySize(QSize box)
{
    m_shown = box;
    setFixedSize(sizeHint());
    m_box->setGeometry(0, m_props.chrome ? chromeHeaderHeight : 0, box.width(), box.height());
    layoutChildren();
    if (m_text)
        m_text->sync();
    if (m_hint) // clear of the text's handle where it now stands
        m_hint->setGeometry(hintPlace(m_box->rect()));
}

// The master ratio is native by definition and needs no quote. Other ratios look for their
// rendition in the quote, and one the quote does not list counts as a crop.
AdaptMethod StudioStageFrame::method() const
{
    const StudioRatio r = m_controller.shownRatio();
    if (r == m_controller.master())
        return AdaptMethod::native;
    for (const StudioRendition &rendition : m_controller.quote().renditions)
        if (rendition.ratio == r)
            return rendition.method;
    return AdaptMethod::crop;
}

// Brings everything in line with the props and the controller, and may be called as often as
// needed: widgets that still apply are kept and updated, others are deleted. Size and art come
// first, the optional layers next, and the layout last, when it is known which layers exist.
void StudioStageFrame::sync()
{
    // A new size moves there over 180 ms (at once the first time, hidden, or with motion reduced).
    const QSize target = m_props.frameSize;
    // Before the first call the animation has no end value, which reads as the size (-1, -1), so
    // the first valid target takes this branch.
    if (m_grow->endValue().toSize() != target) {
        m_grow->stop();
        const bool animate = m_shown.isValid() && isVisible() && !studio_motion::reduced();
        {
            // Setting the ends reports a value at once; the first time that would be the
            // unsized frame's (-1, -1).
            const QSignalBlocker quiet(m_grow);
            // Starts from the size on screen, not the previous target. If a frame growing from 300
            // to 400 gets a new target while at 350, it carries on from 350 without a jump.
            m_grow->setStartValue(QSizeF(animate ? m_shown : target));
            m_grow->setEndValue(QSizeF(target));
        }
        if (animate)
            m_grow->start();
        else
            applySize(target);
    } else if (m_grow->state() != QAbstractAnimation::Running) {
        // The target is the same, but the chrome may have been switched on or off, which changes
        // the outer size and moves the box. A running animation is left to do this in its own
        // steps.
        applySize(target);
    }
    const StudioJobStatus status = m_controller.status();
    const bool completed = status == StudioJobStatus::completed;
    const StudioRatio r = m_controller.shownRatio();

    syncArt();

    // The shimmer over a run that is generating.
    if (status == StudioJobStatus::generating) {
        if (!m_shimmer)
            m_shimmer = new GeneratingShimmer(m_box);
        m_shimmer->show();
    } else if (m_shimmer) {
        // The member is not reset by hand. It has to clear itself when the widget dies, as a
        // QPointer does, or the next sync() would find a dead widget; the text, hint, art and
        // failure panel rely on the same.
        delete m_shimmer.data();
    }

    // The text, while the overlay is on, over a finished run.
    if (completed && m_controller.copyOn) {
        if (!m_text)
            m_text = new StudioTextLayerView(m_controller, r, m_props.interactive, StudioPalette::of(this).muted, m_box);
        // Passed on each time, because a layer kept from an earlier sync may have been made for
        // another ratio or for a frame that was not interactive.
        m_text->setRatio(r);
        m_text->setInteractive(m_props.interactive);
        m_text->show();
    } else if (m_text) {
        delete m_text.data();
    }

    // The reframe hint at the top of a reframeable rendition.
    if (m_props.interactive && completed && m_controller.canReframe(m_props.index, r)) {
        if (!m_hint)
            m_hint = new StudioReframeHint(m_controller, m_box);
        m_hint->setTarget(m_props.index, r);
        m_hint->show();
    } else if (m_hint) {
        delete m_hint.data();
    }

    syncFailure();
    syncLogo();
    // Layers created above have no place yet and would lie on top of everything, so geometry and
    // stacking are redone here. Syncing the text can then move its handle, which is why the hint
    // is placed once more afterwards.
    layoutChildren();
    if (m_text)
        m_text->sync();
    if (m_hint) // clear of the text's handle where it now stands
        m_hint->setGeometry(hintPlace(m_box->rect()));
    update();
    m_box->update();
    m_overlay->update();
    m_overlayOver->update();
}

// Handles three cases: no output, a plain art widget with playback and controls, and art inside a
// surface for dragging the focus. The veil's fade is started apart from these, by its own key.
void StudioStageFrame::syncArt()
{
    const StudioJobStatus status = m_controller.status();
    const StudioRatio r = m_controller.shownRatio();
    const std::optional<StudioJobOutput> output = showsArt(status) ? m_controller.outputFor(m_props.index) : std::nullopt;

    // The fade replays whenever the variant, the ratio or the status changes.
    const QString fadeKey = showsArt(status)
        ? QStringLiteral("art-%1-%2-%3").arg(m_props.index).arg(aspectLabel(r)).arg(int(status))
        : QString();
    // The output itself is not part of the key, so one that arrives later under the same variant,
    // ratio and status does not replay the fade.
    if (fadeKey != m_fadeKey) {
        m_fadeKey = fadeKey;
        m_fade->stop();
        if (!fadeKey.isEmpty()) {
            m_fade->start();
        } else {
            // Stopping the animation halfway leaves the veil at its last alpha, so it has to be
            // hidden here.
            m_veil->hide();
        }
    }

    if (!output) {
        // The surface goes before the art it was given. Should it take the art with it, the
        // guarded pointer reads null and the second delete does nothing; the other way round the
        // surface would be left holding a dead widget.
        delete m_surface.data();
        delete m_art.data();
        // Without this, the same output coming back would match the old key and setOutput() would
        // be called on a widget that is gone.
        m_artKey.clear();
        return;
    }
    const bool reframe = m_controller.canReframe(m_props.index, r);
    const qreal radius = m_props.chrome ? 0 : 8;
    // A new address, output status or reframe mode rebuilds the widgets. The mode has to be in the
    // key because it decides whether the art is given to a surface or placed straight in the box.
    const QString key = QStringLiteral("%1|%2|%3").arg(output->url.value_or(QString())).arg(reframe).arg(output->status);
    if (key != m_artKey) {
        delete m_surface.data();
        delete m_art.data();
        m_artKey = key;
        if (reframe) {
            // Playback controls are off so that the pointer is free for dragging, and the art gets
            // no parent here because it is handed to the surface.
            m_art = new StudioOutputArt(*output, {.autoplay = false, .controls = false, .radius = radius});
            m_surface = new StudioReframeSurface(m_art, {}, m_box);
        } else {
            m_art = new StudioOutputArt(*output, {.autoplay = true, .controls = true, .radius = radius}, m_box);
        }
        // Qt does not show a child added to a parent that is already visible, so new widgets need
        // an explicit show().
        m_art->show();
        if (m_surface)
            m_surface->show();
    } else {
        m_art->setOutput(*output);
    }
    if (!reframe) {
        // Needed for art that was kept as well, since the radius follows the chrome, which is not
        // part of the key.
        m_art->setProps({.autoplay = true, .controls = true, .radius = radius});
        return;
    }
    // Asks the server for the rendition's cut once the frame is drawn (when it has no focus yet).
    QTimer::singleShot(0, this, [self = QPointer(this), index = m_props.index, r] {
        if (self)
            self->m_controller.ensureCut(index, r);
    });
    const StudioFraming framing(sourceAspect(*output, m_controller.master()), ratioValue(r));
    // Until the controller has a focus for this variant and ratio, a default one is used for both
    // the art's alignment and the surface, so the two start out in agreement.
    const StudioFocus focus = m_controller.focusFor(m_props.index, r).value_or(StudioFocus{});
    m_art->setProps({.autoplay = false, .controls = false, .alignment = framing.alignment(focus), .radius = radius});
    StudioComposerController *c = &m_controller;
    const qint64 index = m_props.index;
    // The callbacks hold the controller, index and ratio by value, so a drag writes to the
    // rendition these props were made for. Dragging is off while a frame is being saved.
    m_surface->setProps({.framing = framing,
                         .focus = focus,
                         .onChanged = [c, index, r](StudioFocus next) { c->dragFocus(index, r, next); },
                         .onEnd = [c, index, r] { c->commitFocus(index, r); },
                         .enabled = !m_controller.savingFrame()});
}

void StudioStageFrame::syncFailure()
{
    const StudioJobStatus status = m_controller.status();
    if (status == StudioJobStatus::failed || status == StudioJobStatus::blocked) {
        // One panel serves both states. The button pointer is borrowed from it and goes when the
        // panel is deleted.
        if (!m_failure) {
            auto *failure = new StudioFrameFailure(m_controller, m_box);
            m_failure = failure;
            m_failureButton = failure->button();
        }
        // The downcast is valid because the object put in m_failure above is a StudioFrameFailure.
        static_cast<StudioFrameFailure *>(m_failure.data())->sync();
        m_failure->show();
    } else if (m_failure) {
        delete m_failure.data();
    }
}

void StudioStageFrame::syncLogo()
{
    const StudioBrandKit &kit = m_controller.brandKit();
    const bool wanted = m_props.interactive && m_controller.status() == StudioJobStatus::completed && m_controller.brandOn
        && m_controller.logoOn && kit.logo;
    // Updated even when the address stays the same, because paintUnder() places the logo by the
    // asset's width and height.
    m_logoAsset = wanted ? kit.logo : std::nullopt;
    const QString url = m_logoAsset ? m_logoAsset->url : QString();
    // The same address means the image is already here, still loading or could not be had. In the
    // last case it is not asked for again until the address changes.
    if (url == m_logoUrl)
        return;
    // Set before the load starts, as it doubles as the mark of the current request: an answer for
    // an earlier address is dropped when it no longer matches. The old image is cleared so it is
    // not drawn for the new logo.
    m_logoUrl = url;
    m_logo = QImage();
    if (url.isEmpty())
        return;
    // A logo that cannot be had is left out, as the saved composite leaves it out.
    [](QPointer<StudioStageFrame> self, QString address) -> QCoro::Task<> {
        // The frame and address come in as parameters because a coroutine keeps copies of those,
        // while captures would die with the temporary lambda at the first suspension. The frame
        // may be gone when the load ends, hence the check before any member is touched.
        const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(address);
        if (!self || self->m_logoUrl != address || !result.ok())
            co_return;
        self->m_logo = result.image;
        // The logo is drawn by paintUnder(), so the lower overlay is the one to repaint.
        self->m_overlay->update();
    }(QPointer(this), url);
}

void StudioStageFrame::layoutChildren()
{
    const QRect all = m_box->rect();
    // When there is a surface, it takes the art's place here, both for geometry and for stacking.
    if (m_surface)
        m_surface->setGeometry(all);
    else if (m_art)
        m_art->setGeometry(all);
    m_veil->setGeometry(all);
    if (m_shimmer)
        m_shimmer->setGeometry(all);
    m_overlay->setGeometry(all);
    if (m_text)
        m_text->setGeometry(all);
    m_overlayOver->setGeometry(all);
    if (m_failure)
        m_failure->setGeometry(all.adjusted(24, 24, -24, -24));
    if (m_hint)
        m_hint->setGeometry(hintPlace(all));
    // Bottom to top: art, fade veil, shimmer, states, text, tags, hint, failure.
    if (m_surface)
        m_surface->raise();
    else if (m_art)
        m_art->raise();
    // raise() puts a widget above its siblings, so the order of these calls is the stacking order.
    // A new layer needs its call at the right spot, not just a geometry.
    m_veil->raise();
    if (m_shimmer)
        m_shimmer->raise();
    m_overlay->raise();
    if (m_text) {
        m_text->raise();
        if (QWidget *handle = m_text->handle())
            handle->raise();
    }
    m_overlayOver->raise();
    if (m_hint)
        m_hint->raise();
    if (m_failure)
        m_failure->raise();
}

void StudioStageFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

QStringList StudioStageFrame::shownTexts() const
{
    // Repeats the wording and conditions of paintUnder(), paintOver() and paintChrome() without
    // painting, so a change to one of those has to be made here too. The copy in the text layer is
    // not listed.
    QStringList texts;
    const StudioJobStatus status = m_controller.status();
    const StudioRatio r = m_controller.shownRatio();
    const bool completed = status == StudioJobStatus::completed;
    switch (status) {
    case StudioJobStatus::draft:
        texts << QStringLiteral("Your creative appears here") << draftLine(m_controller.master(), m_controller.variants());
        break;
    case StudioJobStatus::queued:
        texts << QStringLiteral("Queued") << QStringLiteral("starts automatically");
        break;
    case StudioJobStatus::generating:
        // Rounded down, so 99.9 still reads 99% and 100% does not appear early.
        texts << QStringLiteral("GENERATING \u00B7 %1%").arg(int(std::floor(m_controller.progress())))
              << QStringLiteral("~%1s left").arg(secondsLeft(m_controller.progress(), m_controller.mode(), m_controller.duration()));
        break;
    case StudioJobStatus::failed:
    case StudioJobStatus::blocked:
        // Before a sync has made the panel there is nothing to list, so the state then adds no
        // text.
        if (auto *failure = static_cast<StudioFrameFailure *>(m_failure.data()))
            texts << failure->title() << failure->text() << failure->button()->props().label;
        break;
    default:
        break;
    }
    if (showsArt(status) && !m_controller.outputFor(m_props.index))
        texts << placeholderText(m_props.index, m_controller.mode(), m_controller.duration(), r);
    if (m_props.interactive && completed && m_controller.safeZones() && r == StudioRatio::vertical)
        texts << QStringLiteral("REELS SAFE ZONE");
    if (m_props.interactive && completed && !m_controller.quote().renditions.isEmpty()) {
        switch (method()) {
        case AdaptMethod::native: texts << QStringLiteral("NATIVE"); break;
        case AdaptMethod::crop: texts << QStringLiteral("CROP"); break;
        case AdaptMethod::extend: texts << QStringLiteral("AI EXTEND \u00B7 SOON"); break;
        }
    }
    if (!m_props.label.isEmpty())
        texts << m_props.label;
    if (m_hint)
        texts << m_hint->text();
    if (m_props.chrome)
        texts << feedHandle(m_props.brandName) << QStringLiteral("Sponsored") << m_controller.cta;
    return texts;
}

//   draft:      glyph 32 · "Your creative appears here" · the master line   (gap 10)
//   queued:     glyph 24 · "Queued" · "starts automatically"                 (gap 8)
//   generating: ┌───────────────────────────────────┐
//               │ [GENERATING · 40%]  ~26s left     │ 10 from the sides, 12 above the bottom
//               └▀▀▀▀▀▀▀▀▀▀▀▀▀▀────────────────────┘ progress bar, 2 high
void StudioStageFrame::paintUnder(QPainter &p, const QRectF &box)
{
    // Draft, queued and generating each draw their own picture and return. What follows them is
    // for a finished run in an interactive frame.
    const StudioPalette &palette = StudioPalette::of(this);
    const StudioJobStatus status = m_controller.status();
    const bool completed = status == StudioJobStatus::completed;
    const StudioRatio r = m_controller.shownRatio();
    const QSizeF size = box.size();

    if (status == StudioJobStatus::draft) {
        paintCenterStack(p, box.adjusted(16, 16, -16, -16), QStringLiteral("image"), 32, palette.muted,
                         {{studioSans(600, palette.inkSoft, 13.5), QStringLiteral("Your creative appears here")},
                          {studioMono(palette.muted, 10.5), draftLine(m_controller.master(), m_controller.variants())}},
                         10);
        return;
    }
    if (status == StudioJobStatus::queued) {
        paintCenterStack(p, box, QStringLiteral("clock"), 24, palette.muted,
                         {{studioSans(600, palette.ink, 13.5), QStringLiteral("Queued")},
                          {studioMono(palette.muted, 10.5), QStringLiteral("starts automatically")}},
                         8);
        return;
    }
    if (status == StudioJobStatus::generating) {
        const double progress = m_controller.progress();
        const QString tag = QStringLiteral("GENERATING \u00B7 %1%").arg(int(std::floor(progress)));
        const TextStyle tagStyle = studioMono(palette.ink, 10.5, {.w = 600});
        // Same sum as in tagRect(), needed beforehand because the tag is placed by its bottom
        // edge. In a box 400 high a tag of 19 starts at 400 - 12 - 19 = 369 and ends at 388.
        const qreal tagHeight = std::ceil(ds::textSize(tagStyle, tag).height()) + 6;
        const QRectF tagBox = paintTag(p, QPointF(10, box.bottom() - 12 - tagHeight), tag, palette.surface, palette.ink, 10.5);
        const TextStyle left = studioMono(palette.inkSoft, 10.5);
        // The 18 is the gap of 8 after the tag plus the margin of 10 at the right. In a box 300
        // wide with the tag ending at 130, the line runs from 138 to 290.
        ds::drawLine(p, QRectF(tagBox.right() + 8, tagBox.top(), box.width() - tagBox.right() - 18, tagBox.height()), left,
                     palette.inkSoft,
                     QStringLiteral("~%1s left").arg(secondsLeft(progress, m_controller.mode(), m_controller.duration())));
        p.fillRect(QRectF(0, box.bottom() - 2, box.width(), 2), palette.divider);
        // The clamp keeps the bar inside the box whatever progress is reported; 40 in a box 300
        // wide fills 120.
        p.fillRect(QRectF(0, box.bottom() - 2, box.width() * std::clamp(progress, 0.0, 100.0) / 100, 2), palette.ink);
        return;
    }
    if (!completed || !m_props.interactive)
        return;
    if (method() == AdaptMethod::extend)
        paintStudioDashedRect(p, extendOutline(size, m_controller.master(), r), palette.muted, 0, 1, 4);
    if (m_controller.safeZones() && r == StudioRatio::vertical) {
        const SafeZones zones = safeZones(size);
        // fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would
        // ignore; the stripes would then hide the art.
        const HatchPainter strong = HatchPainter::evenlySpaced(Qt::transparent, QColor::fromRgba(0x29C77700), 5);
        const HatchPainter light = HatchPainter::evenlySpaced(Qt::transparent, QColor::fromRgba(0x1AC77700), 5);
        strong.paint(p, zones.top);
        strong.paint(p, zones.bottom);
        light.paint(p, zones.left);
        light.paint(p, zones.right);
        // The lines sit on the inner edges of the zones: the last pixel row of the top one and the
        // first of the bottom one.
        p.fillRect(QRectF(0, zones.top.bottom() - 1, size.width(), 1), palette.warnLine);
        p.fillRect(QRectF(0, zones.bottom.top(), size.width(), 1), palette.warnLine);
        paintTag(p, QPointF(6, 6), QStringLiteral("REELS SAFE ZONE"), palette.warnSoft, palette.warn, 9.5);
    }
    // The asset is known before its image has loaded, so both are checked.
    if (m_logoAsset && !m_logo.isNull()) {
        // Contained in the place the saved composite burns it, never cropped or stretched.
        const QRectF place = logoRect(size, m_logoAsset->width, m_logoAsset->height);
        // The place comes from the asset's stated size, which may differ from the loaded image, so
        // the image is fitted again. One of 200 × 100 in a place of 80 × 80 becomes 80 × 40, with
        // 20 free above and below.
        QSizeF fitted = QSizeF(m_logo.size()).scaled(place.size(), Qt::KeepAspectRatio);
        const QRectF target(place.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_logo);
    }
}

//   ┌──────────────────────────────────────┐
//   │ [REELS SAFE ZONE] (hint)       [CROP] │  the hint, centred 8 below the top, where it
//   │ TEXT · DRAG                           │  clears the tags and the text's handle; else
//   │          (hint)                       │  under the tags, else 8 above the bottom
QList<QRectF> StudioStageFrame::tagBoxes() const
{
    // Each entry has to match the text, size, corner and condition used where the tag is painted,
    // or the hint would avoid the wrong spot.
    QList<QRectF> tags;
    const bool completed = m_controller.status() == StudioJobStatus::completed;
    if (m_props.interactive && completed && m_controller.safeZones() && m_controller.shownRatio() == StudioRatio::vertical)
        tags << tagRect(QPointF(6, 6), QStringLiteral("REELS SAFE ZONE"), 9.5);
    if (!m_props.label.isEmpty())
        tags << tagRect(QPointF(8, 8), m_props.label, 10);
    if (m_props.interactive && completed && !m_controller.quote().renditions.isEmpty())
        tags << tagRect(QPointF(m_box->width() - 8, 8), methodTag(), 10, true);
    return tags;
}

// Needs m_hint to exist, which the callers check. Tries three rows, all centred across the box,
// and takes the first that touches neither a tag nor the text's handle.
QRect StudioStageFrame::hintPlace(const QRect &all) const
{
    const QSize size = m_hint->sizeHint();
    QList<QRectF> taken = tagBoxes();
    // Worked out before the handle is added to `taken`, so the second row depends on the tags
    // alone.
    qreal underTags = 8;
    for (const QRectF &tag : std::as_const(taken))
        underTags = std::max(underTags, tag.bottom() + 6);
    if (m_text)
        if (QWidget *handle = m_text->handle()) // shown (also in a frame not on screen yet)
            taken << QRectF(handle->mapTo(m_box, QPoint(0, 0)), handle->size()).adjusted(-4, -24, 4, 4); // and its tag, 20 above
    const int x = (all.width() - size.width()) / 2;
    // With tags ending at 27, a box 400 high and a hint 28 high, the rows start at 8, 27 + 6 = 33
    // and 400 - 8 - 28 = 364.
    const QList<int> rows{8, int(std::ceil(underTags)), all.height() - 8 - size.height()};
    for (const int y : rows) {
        const QRectF place(x, y, size.width(), size.height());
        if (std::none_of(taken.cbegin(), taken.cend(), [&](const QRectF &t) { return t.intersects(place); }))
            return place.toRect();
    }
    // With no row free, the hint goes under the tags, where it may overlap the text's handle but
    // not a tag.
    return QRect(QPoint(x, rows[1]), size);
}

// tagBoxes() measures this text, so it has to stay the same as what paintOver() draws.
QString StudioStageFrame::methodTag() const
{
    switch (method()) {
    case AdaptMethod::native: return QStringLiteral("NATIVE");
    case AdaptMethod::crop: return QStringLiteral("CROP");
    case AdaptMethod::extend: return QStringLiteral("AI EXTEND \u00B7 SOON");
    }
    return {};
}

void StudioStageFrame::paintOver(QPainter &p, const QRectF &box)
{
    const StudioPalette &palette = StudioPalette::of(this);
    if (m_props.interactive && m_controller.status() == StudioJobStatus::completed && !m_controller.quote().renditions.isEmpty()) {
        // This is the tag's right edge, as the calls below align right. It leaves 8 at the side,
        // like the label at the left.
        const QPointF at(box.right() - 8, 8);
        switch (method()) {
        case AdaptMethod::native: paintTag(p, at, QStringLiteral("NATIVE"), palette.sunken, palette.inkSoft, 10, true); break;
        case AdaptMethod::crop: paintTag(p, at, QStringLiteral("CROP"), palette.sunken, palette.inkSoft, 10, true); break;
        case AdaptMethod::extend:
            paintTag(p, at, QStringLiteral("AI EXTEND \u00B7 SOON"), palette.infoSoft, palette.info, 10, true);
            break;
        }
    }
    if (!m_props.label.isEmpty())
        paintTag(p, QPointF(8, 8), m_props.label, palette.surface, palette.ink, 10);
}

//   ┌──────────────────────────────────────┐  header 44: avatar 26 · handle over "Sponsored" · glyph
//   │ (A) acmeco2                       …  │
//   │     Sponsored                        │
//   ├──────────────────────────────────────┤
//   │               the frame               │
//   ├──────────────────────────────────────┤
//   │ Shop now                           > │  CTA bar 36, divider below
//   │ ♡  ◯  ➤                          ▭  │  action row 40
//   └──────────────────────────────────────┘
void StudioStageFrame::paintChrome(QPainter &p)
{
    const StudioPalette &palette = StudioPalette::of(this);
    const qreal w = width();
    // Taken from the size now shown, so the footer moves with the box while it grows.
    const qreal h = m_shown.height();
    const QRectF header(0, 0, w, chromeHeaderHeight);
    // The 77 is the CTA bar of 36, the action row of 40 and one pixel for the bottom border.
    // sizeHint() adds chromeHeight, which has to equal the header plus this for the footer to fit.
    const QRectF footer(0, chromeHeaderHeight + h, w, 77);

    paintOpenBox(p, header, true, palette);

    const QColor avatar = palette.dark ? QColor::fromRgba(0xFF242422) : QColor::fromRgba(0xFF3A4874);
    const QPointF centre(10 + 13, header.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(avatar);
    p.drawEllipse(centre, 13, 13);
    const TextStyle initial = studioSans(800, Qt::white, 10);
    ds::drawLine(p, QRectF(centre.x() - 13, centre.y() - 8, 26, 16), initial, Qt::white, feedInitial(m_props.brandName),
                 Qt::AlignHCenter);
    const TextStyle handle = studioSans(700, palette.ink, 12);
    const TextStyle sponsored = studioSans(400, palette.muted, 10.5);
    const qreal textLeft = 10 + 26 + 8;
    // Leaves room at the right for the margin of 10, the glyph of 14 and a gap of 8. At a width of
    // 300 the text runs from 44 to 268 and the glyph starts at 276.
    const qreal textWidth = w - textLeft - 10 - 14 - 8;
    const qreal lh = ds::lineBoxHeight(handle);
    const qreal ls = ds::lineBoxHeight(sponsored);
    // The two lines are centred in the header as one block, so their line heights are added first.
    const qreal textTop = header.center().y() - (lh + ls) / 2;
    ds::drawLine(p, QRectF(textLeft, textTop, textWidth, lh), handle, palette.ink, feedHandle(m_props.brandName));
    ds::drawLine(p, QRectF(textLeft, textTop + lh, textWidth, ls), sponsored, palette.muted, QStringLiteral("Sponsored"));
    ds::drawIcon(p, QRectF(w - 10 - 14, header.center().y() - 7, 14, 14), QStringLiteral("ellipsis"), 14, palette.inkSoft);

    paintOpenBox(p, footer, false, palette);

    const QRectF cta(10, footer.top(), w - 20, 36);
    const TextStyle ctaStyle = studioSans(700, palette.ink, 12);
    // The 20 keeps a long label clear of the chevron: 14 for the glyph and 6 between.
    ds::drawLine(p, cta.adjusted(0, 0, -20, 0), ctaStyle, palette.ink, m_controller.cta);
    ds::drawIcon(p, QRectF(cta.right() - 14, cta.center().y() - 7, 14, 14), QStringLiteral("chevron-right"), 14, palette.ink);
    // Starts and ends one pixel in, so the divider does not paint over the side borders.
    p.fillRect(QRectF(1, footer.top() + 36 - 1, w - 2, 1), palette.divider);
    // The middle of the action row, half of its 40 below the CTA bar. The glyphs are 18 high and
    // so start 9 above it.
    const qreal rowY = footer.top() + 36 + 20;
    qreal x = 10;
    for (const char *glyph : {"heart", "message-circle", "send"}) {
        ds::drawIcon(p, QRectF(x, rowY - 9, 18, 18), QLatin1String(glyph), 18, palette.ink);
        // The glyph's width plus a gap of 14, which puts the three at 10, 42 and 74.
        x += 18 + 14;
    }
    ds::drawIcon(p, QRectF(w - 10 - 18, rowY - 9, 18, 18), QStringLiteral("bookmark"), 18, palette.ink);
}

void StudioStageFrame::paintEvent(QPaintEvent *)
{
    // Without chrome the frame paints nothing itself; the box and the layers inside it cover its
    // whole area.
    if (!m_props.chrome)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChrome(p);
}
