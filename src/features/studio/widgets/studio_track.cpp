/*
 * Paints a row of equal-width segments in one widget and turns mouse, keyboard and
 * assistive-technology presses into the tap handler of the segment concerned. setSegments swaps in
 * a new list and starts a move when the old and new lists have the same length and the widget is
 * visible; each animation step then repaints, and paintEvent asks selectedAmount how strongly to
 * draw each thumb. Painting, hit testing, the focus ring and the accessible rectangles all take
 * their geometry from segmentRect, so they agree. The selection itself lives in the segments
 * passed in: a tap runs a handler and changes nothing here.
 */
#include "src/features/studio/widgets/studio_track.h"

#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr qreal kInset = 2;
constexpr qreal kGap = 2;
constexpr qreal kSideMargin = 4;
constexpr qreal kIconSize = 13;
constexpr qreal kGlyphBox = 11;
constexpr qreal kPartGap = 5;

// Weight and size don't depend on the colour, so contentWidth can measure with black what
// paintEvent draws in another ink.
TextStyle segmentStyle(const QColor &color)
{
    return studioSans(600, color, 12);
}

// The track is painted, so assistive technology meets its segments here: each is a button named
// by its label, selected when it is the chosen one, pressable when it has a handler.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(StudioTrack *track, int index) : m_track(track), m_index(index) {}

    // An interface can outlive its segment: the track may be destroyed, which clears the QPointer,
    // or get a shorter list. It becomes valid again if the list grows back past its index.
    bool isValid() const override { return m_track && m_index < m_track->segments().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_track ? m_track->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_track ? QAccessible::queryAccessibleInterface(m_track) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        return isValid() && kind == QAccessible::Name ? segment().label : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Segment edges can be fractional; the aligned rectangle is the smallest whole-pixel one
        // that covers them.
        const QRect local = m_track->segmentRect(m_index).toAlignedRect();
        return QRect(m_track->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = segment().selected;
        s.checkable = true;
        s.checked = segment().selected;
        // Dimming plays no part here, since a dimmed segment with a handler still takes taps.
        s.disabled = !m_track->isEnabled() || !segment().onTap;
        s.invisible = !m_track->isVisible();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a bare void pointer, so the cast must first move to the action base;
        // with two base classes, its address differs from that of the object's start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        return isValid() && segment().onTap ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && segment().onTap)
            segment().onTap();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Call only after isValid(): neither the track pointer nor the index is checked here.
    const StudioTrackSegment &segment() const { return m_track->segments().at(m_index); }

    QPointer<StudioTrack> m_track;
    int m_index;
};

class TrackAccessible : public QAccessibleWidget {
public:
    explicit TrackAccessible(StudioTrack *track) : QAccessibleWidget(track, QAccessible::PageTabList) {}
    // The registered segment interfaces belong to Qt's accessibility cache, so they are released
    // through it by id.
    ~TrackAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(track()->segments().size()); }
    // Interfaces are made on demand and in order, which keeps a position in m_children equal to
    // the segment index: asking for child 2 first makes 0, 1 and 2. Those beyond a shortened list
    // stay registered but are no longer handed out.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (m_children.size() <= index)
            m_children.append(QAccessible::registerAccessibleInterface(new SegmentAccessible(track(), int(m_children.size()))));
        return QAccessible::accessibleInterface(m_children.at(index));
    }
    // Finds only interfaces that child() has already made.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            if (QAccessible::accessibleInterface(m_children.at(i)) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Screen coordinates come in; a point in a gap or on the margin belongs to no segment and
        // gives null.
        const int index = track()->segmentAt(track()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    StudioTrack *track() const { return static_cast<StudioTrack *>(widget()); }
    mutable QList<QAccessible::Id> m_children;
};

// Null for any other object lets Qt go on to its other accessibility factories.
QAccessibleInterface *trackAccessible(const QString &, QObject *object)
{
    if (auto *track = qobject_cast<StudioTrack *>(object))
        return new TrackAccessible(track);
    return nullptr;
}

} // namespace

StudioTrack::StudioTrack(QList<StudioTrackSegment> segments, int height, QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments)), m_height(height)
{
    // A function-local static, so the factory is installed once per process, with the first track.
    static const bool accessible = [] {
        QAccessible::installFactory(trackAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    setFixedHeight(height);
    // Without tracking, move events come only while a button is held, and the hover cursor would
    // not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
    // One progress value from 0 to 1 serves all segments; selectedAmount turns it into an amount
    // for each.
    m_move = new QVariantAnimation(this);
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    m_move->setDuration(studio_motion::changeMs);
    m_move->setEasingCurve(studio_motion::changeCurve());
    connect(m_move, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The cursor reads the list through these callbacks, so it needs no telling when the segments
    // change.
    m_keys = new item_keys::SegmentCursor(this, {.count = [this] { return int(m_segments.size()); },
                                                 .chosen = [this] {
                                                     for (int i = 0; i < m_segments.size(); ++i) {
                                                         if (m_segments.at(i).selected)
                                                             return i;
                                                     }
                                                     return -1;
                                                 },
                                                 .choose = [this](int i) {
                                                     // The handler may set new segments: a copy runs.
                                                     if (const auto onTap = m_segments.at(i).onTap)
                                                         onTap();
                                                 }});
    // Applies the focus policy for the initial list. It must come after m_move is made, because
    // setSegments stops or starts it.
    setSegments(m_segments);
}

void StudioTrack::setSegments(QList<StudioTrackSegment> segments)
{
    const QList<StudioTrackSegment> previous = std::exchange(m_segments, std::move(segments));
    const bool tappable = std::any_of(m_segments.cbegin(), m_segments.cend(), [](const StudioTrackSegment &s) {
        return bool(s.onTap);
    });
    // Tab reaches the track only while some segment has a handler; a click does not give it the
    // focus.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    // Amounts are matched by index, so a move needs equal counts. Otherwise the animation stops
    // and selectedAmount gives the final state at once.
    if (previous.size() == m_segments.size() && isVisible())
        startSelectionMove(previous);
    else
        m_move->stop();
    updateGeometry();
    update();
}

int StudioTrack::keyboardSegment() const
{
    return m_keys->segment();
}

// Records how selected each segment looks right now, so a change in the middle of a move continues
// from the painted state instead of jumping. It expects m_segments to hold the new list already,
// with the old one passed in.
void StudioTrack::startSelectionMove(const QList<StudioTrackSegment> &previous)
{
    QList<qreal> from;
    for (qsizetype i = 0; i < previous.size(); ++i)
        from.append(m_move->state() == QAbstractAnimation::Running && i < m_from.size()
                        ? ds::blend(m_from.at(i), previous.at(i).selected ? 1.0 : 0.0, m_move->currentValue().toReal())
                        : (previous.at(i).selected ? 1.0 : 0.0));
    // Replaced only after the loop, which still reads the old starting amounts; the progress also
    // has to be read before the stop below.
    m_from = from;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    m_move->stop();
    m_move->start();
}

// From 0 (no thumb) to 1 (full thumb); outside a move it is exactly one of the two.
qreal StudioTrack::selectedAmount(int index) const
{
    const qreal target = m_segments.at(index).selected ? 1.0 : 0.0;
    if (m_move->state() != QAbstractAnimation::Running || index >= m_from.size())
        return target;
    return ds::blend(m_from.at(index), target, m_move->currentValue().toReal());
}

// Example: width 200 with 3 segments leaves 196 inside the margins, less two gaps of 2, so each is
// 64 wide and they start at 2, 68 and 134. An empty list returns early, before the division by n.
QRectF StudioTrack::segmentRect(int index) const
{
    const qsizetype n = m_segments.size();
    if (n == 0 || index < 0 || index >= n)
        return {};
    const qreal inner = width() - 2 * kInset;
    const qreal w = (inner - kGap * (n - 1)) / n;
    return QRectF(kInset + index * (w + kGap), kInset, w, height() - 2 * kInset);
}

int StudioTrack::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

// The part gap counts only between parts: an icon with a label 30 wide gives 13 + 5 + 30 = 48. The
// steps of x in paintEvent must match this sum, or the content is off centre.
qreal StudioTrack::contentWidth(const StudioTrackSegment &segment) const
{
    qreal w = 0;
    if (!segment.icon.isEmpty())
        w += kIconSize;
    if (segment.glyph)
        w += (w > 0 ? kPartGap : 0) + kGlyphBox;
    if (!segment.label.isEmpty())
        w += (w > 0 ? kPartGap : 0) + ds::textSize(segmentStyle(Qt::black), segment.label).width();
    return w;
}

QSize StudioTrack::sizeHint() const
{
    qreal widest = 0;
    for (const StudioTrackSegment &s : m_segments)
        widest = std::max(widest, contentWidth(s));
    // All segments are as wide as the widest needs. With a widest content of 40 and 3 segments: 3
    // * 48 + 2 * 2 + 4 = 152. Counting at least one keeps the hint positive for an empty track.
    const qsizetype n = std::max<qsizetype>(1, m_segments.size());
    return QSize(int(std::ceil(n * (widest + 2 * kSideMargin) + (n - 1) * kGap + 2 * kInset)), m_height);
}

void StudioTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.trackFill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    for (int i = 0; i < m_segments.size(); ++i) {
        const StudioTrackSegment &segment = m_segments.at(i);
        const QRectF box = segmentRect(i);
        const qreal amount = selectedAmount(i);
        if (amount > 0) {
            QColor fill = palette.trackThumb;
            QColor border = palette.line;
            // Multiplying keeps the palette colour's own transparency, which is reached in full at
            // amount 1.
            fill.setAlphaF(fill.alphaF() * amount);
            border.setAlphaF(border.alphaF() * amount);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // The half-pixel inset keeps the 1 px outline inside the segment's box.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }

        // The content at its natural size, scaled down (never up) to fit.
        const qreal natural = contentWidth(segment);
        // At least 1, so that the scale stays above zero in a very narrow track; the height below
        // is divided by it.
        const qreal room = std::max<qreal>(1, box.width() - 2 * kSideMargin);
        const qreal scale = natural > room ? room / natural : 1.0;
        p.save();
        p.setOpacity(segment.dimmed ? 0.4 : 1.0);
        // With the origin at the centre of the box, scaling keeps the content centred and x starts
        // at minus half the natural width.
        p.translate(box.center());
        p.scale(scale, scale);
        // The ink changes at once with the selection; only the thumb fades.
        const QColor ink = segment.selected ? palette.ink : palette.inkSoft;
        qreal x = -natural / 2;
        // The box height in scaled units: content 80 in room 60 gives scale 0.75, so a box 24 high
        // becomes 32 here and is painted as 24.
        const qreal h = box.height() / scale;
        if (!segment.icon.isEmpty()) {
            ds::drawIcon(p, QRectF(x, -h / 2, kIconSize, h), segment.icon, kIconSize, ink);
            x += kIconSize + kPartGap;
        }
        if (segment.glyph) {
            RatioGlyph::paint(p, QPointF(x + kGlyphBox / 2, 0), *segment.glyph, kGlyphBox, ink);
            x += kGlyphBox + kPartGap;
        }
        if (!segment.label.isEmpty()) {
            const qreal tw = ds::textSize(segmentStyle(ink), segment.label).width();
            ds::drawLine(p, QRectF(x, -h / 2, tw + 1, h), segmentStyle(ink), ink, segment.label);
        }
        p.restore();
    }
    // Drawn after the loop, so the ring lies over the segments and is neither dimmed nor scaled.
    if (const int ringed = keyboardSegment(); ringed >= 0)
        item_keys::paintFocusRing(p, segmentRect(ringed).adjusted(1, 1, -1, -1), 7, this);
}

void StudioTrack::mouseMoveEvent(QMouseEvent *event)
{
    const int i = segmentAt(event->position().toPoint());
    setCursor(i >= 0 && m_segments.at(i).onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void StudioTrack::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void StudioTrack::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button stores -1, which also cancels a left press still under way.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
    event->accept();
}

void StudioTrack::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    event->accept();
    // A tap must end on the segment where it began. The match also proves the index is in range if
    // the list changed between press and release.
    if (pressed < 0 || event->button() != Qt::LeftButton || segmentAt(event->position().toPoint()) != pressed)
        return;
    // A dimmed segment still takes the tap when it has a handler.
    const auto onTap = m_segments.at(pressed).onTap;
    // A copy runs because the handler may call setSegments, which replaces the list that holds the
    // original.
    if (onTap)
        onTap();
}
