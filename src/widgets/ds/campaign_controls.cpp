/*
 * Implements painted controls that report a tap and wait for the answer: a click or key runs the
 * stored callback, and the selection moves when the owner calls the setter. A setter stores the
 * new state and gives an Animated value its target, and painting reads the value of the moment to
 * slide or fade. The switch and check box mirror their value into the button's checked flag with
 * signals blocked, and leave drawing to CampaignControlPaint. The track computes its segment
 * rectangles in one function, which painting, sizing and hit testing share.
 */
#include "src/widgets/ds/campaign_controls.h"

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/widgets/ds/campaign_control_paint.h"
#include "src/widgets/ds/campaign_palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Multiplies the existing alpha, so a palette colour that is already translucent never ends up
// stronger than the palette has it while t runs from 0 to 1.
QColor withAlpha(QColor color, qreal factor)
{
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

// The controls are painted, so assistive technology learns their real state from here: a switch
// without a callback is disabled, a check box is ticked by its value and mixed only while mixed.
class CampaignToggleAccessible : public QAccessibleWidget {
public:
    explicit CampaignToggleAccessible(CampaignToggle *toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    QAccessible::State state() const override
    {
        auto *toggle = static_cast<CampaignToggle *>(widget());
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle->value();
        // Adds to what the base reports: a switch disabled as a widget stays disabled even when it
        // has a callback.
        s.disabled = s.disabled || !toggle->isInteractive();
        s.focusable = s.focusable && toggle->isInteractive();
        return s;
    }
    QStringList actionNames() const override
    {
        return static_cast<CampaignToggle *>(widget())->isInteractive() ? QStringList{toggleAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // The same condition as in actionNames, checked again because the action may be requested
        // after the callback was removed. click() takes the path of a real tap, so the owner is
        // asked here too and the value is not set directly.
        if (name == toggleAction() && static_cast<CampaignToggle *>(widget())->isInteractive())
            static_cast<CampaignToggle *>(widget())->click();
    }
};

class CampaignCheckAccessible : public QAccessibleWidget {
public:
    explicit CampaignCheckAccessible(CampaignCheck *check) : QAccessibleWidget(check, QAccessible::CheckBox) {}
    QAccessible::State state() const override
    {
        auto *check = static_cast<CampaignCheck *>(widget());
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = check->value();
        s.checkStateMixed = check->mixed();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name == toggleAction())
            static_cast<CampaignCheck *>(widget())->click();
    }
};

// Qt calls this for objects of many classes. The casts also match subclasses, and a null result
// lets Qt go on to its other factories and the standard interfaces.
QAccessibleInterface *controlAccessible(const QString &, QObject *object)
{
    if (auto *toggle = qobject_cast<CampaignToggle *>(object))
        return new CampaignToggleAccessible(toggle);
    if (auto *check = qobject_cast<CampaignCheck *>(object))
        return new CampaignCheckAccessible(check);
    return nullptr;
}

// Both control constructors call this, so the factory is in place before either kind can be
// queried. The static's initializer runs once per process, and later calls do nothing.
void installControlAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(controlAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace

// Toggle ----------------------------------------------------------------------------------------

CampaignToggle::CampaignToggle(bool value, std::function<void(bool)> onChanged, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
{
    installControlAccessibility();
    // Being checkable gives the base button a checked flag, which refreshState keeps equal to
    // m_value.
    setCheckable(true);
    setChecked(value);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    // The argument comes from m_value, not from the checked flag that clicked() carries, since
    // nextCheckState is empty and a click leaves that flag alone. With the value false, a tap
    // calls onChanged(true), and the knob stays left until the owner calls setValue(true).
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
    // The first position is set without motion, so a switch that starts on does not slide there
    // when it appears.
    m_knob.jumpTo(value ? 1 : 0);
    refreshState();
}

void CampaignToggle::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    m_knob.setTarget(value ? 1 : 0);
    refreshState();
}

// Adding or removing the callback changes whether the switch is interactive, so the cursor and the
// faded track have to be refreshed as well.
void CampaignToggle::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    refreshState();
}

void CampaignToggle::refreshState()
{
    {
        // setChecked emits toggled() on a change. Blocking it keeps a value set by the owner from
        // coming back to listeners as if the user had caused it.
        const QSignalBlocker blocker(this);
        setChecked(m_value);
    }
    // A toggle without a callback still shows its tooltip, so it stays a live widget and only
    // refuses taps: clicked() does nothing then.
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    update();
}

void CampaignToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The track fades when either the callback or the widget's enabled state is missing.
    CampaignControlPaint::toggle(painter, QPointF(0, 0), CampaignPalette::of(this), m_knob.value(),
                                 m_onChanged && isEnabled(), hasFocus());
}

// Check -----------------------------------------------------------------------------------------

CampaignCheck::CampaignCheck(bool value, bool mixed, std::function<void()> onTap, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_mixed(mixed)
    , m_onTap(std::move(onTap))
{
    installControlAccessibility();
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // The label is not painted anywhere; it exists as the name assistive technology reads.
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    // No animation here: a box built as ticked or mixed starts out filled.
    refreshState(false);
}

void CampaignCheck::setState(bool value, bool mixed)
{
    if (value == m_value && mixed == m_mixed)
        return;
    m_value = value;
    m_mixed = mixed;
    refreshState(true);
}

QString CampaignCheck::glyphName() const
{
    return CampaignControlPaint::checkGlyph(m_value, m_mixed);
}

void CampaignCheck::refreshState(bool animate)
{
    {
        const QSignalBlocker blocker(this);
        setChecked(m_value);
    }
    // Ticked and mixed share the target 1, so going from one to the other leaves the fill alone
    // and changes the glyph, which the update() below repaints. When the box is cleared the glyph
    // goes at once, because its name follows the new state, while the fill fades out.
    m_filled.setTarget(m_value || m_mixed ? 1 : 0, animate);
    update();
}

void CampaignCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CampaignControlPaint::check(painter, QRectF(rect()), CampaignPalette::of(this), m_filled.value(), glyphName(),
                                hasFocus());
}

// Track -----------------------------------------------------------------------------------------

namespace {

constexpr qreal kTrackInset = 2;   // inside the container
constexpr qreal kTrackGap = 2;     // between segments
constexpr qreal kCountGap = 7;     // between a label and its count

TextStyle trackLabelStyle(bool mono, bool selected)
{
    return mono ? BriskoType::mono(11, {.weight = selected ? 700 : 500}) : BriskoType::sans(selected ? 600 : 500, 12.5);
}

TextStyle trackCountStyle()
{
    return BriskoType::mono(10.5);
}

} // namespace

// Keeps one animation per item, at the same index: m_raised must stay as long as m_items, since
// painting indexes both with one counter.
CampaignTrack::CampaignTrack(QList<CampaignTrackItem> items, QVariant value, std::function<void(const QVariant &)> onChanged,
                             bool mono, qreal height, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
    , m_mono(mono)
    , m_height(height)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_raised.push_back(std::make_unique<Animated<qreal>>(this, ds::hoverMs));
    refreshRaised(false);
}

// A value that matches no item is accepted; it lowers every segment and leaves nothing selected.
void CampaignTrack::setValue(const QVariant &value)
{
    if (value == m_value)
        return;
    m_value = value;
    refreshRaised(true);
}

void CampaignTrack::setItems(QList<CampaignTrackItem> items)
{
    const bool sameCount = items.size() == m_items.size();
    // Comparing the value too matters: with equal labels but different values, a tap would
    // otherwise still report the old ones.
    const bool sameLook = sameCount && std::equal(items.cbegin(), items.cend(), m_items.cbegin(), [](const auto &a, const auto &b) {
        return a.value == b.value && a.label == b.label && a.count == b.count;
    });
    if (sameLook)
        return;
    m_items = std::move(items);
    // With a new number of segments the old animations no longer line up with the items, so they
    // are rebuilt and then set without motion. With an equal number they are kept, and the raised
    // look can glide if the selected value now sits at another index.
    if (!sameCount) {
        m_raised.clear();
        for (qsizetype i = 0; i < m_items.size(); ++i)
            m_raised.push_back(std::make_unique<Animated<qreal>>(this, ds::hoverMs));
    }
    refreshRaised(sameCount);
    // New labels or counts change the widths, and the size policy is fixed, so the layout has to
    // read sizeHint again.
    updateGeometry();
    update();
}

// The first match wins when two items carry an equal value, so a later duplicate can be tapped but
// is never the raised one.
int CampaignTrack::selectedIndex() const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).value == m_value)
            return int(i);
    return -1;
}

void CampaignTrack::refreshRaised(bool animate)
{
    const int selected = selectedIndex();
    // At most one segment gets the target 1. A selected index of -1 equals no i, so all of them go
    // down.
    for (size_t i = 0; i < m_raised.size(); ++i)
        m_raised[i]->setTarget(int(i) == selected ? 1 : 0, animate);
    update();
}

qreal CampaignTrack::segmentWidth(int index) const
{
    // The selected weight is the wider one: measuring with it keeps the row still on a change.
    const CampaignTrackItem &item = m_items.at(index);
    qreal width = QFontMetricsF(trackLabelStyle(m_mono, true).font()).horizontalAdvance(item.label);
    if (item.count)
        width += kCountGap + QFontMetricsF(trackCountStyle().font()).horizontalAdvance(QString::number(*item.count));
    return std::ceil(width) + 2 * (m_mono ? 9 : 10);
}

// Lays the segments out from the left, independent of the widget's actual width. At height 30,
// widths of 60 and 50 give rectangles at x 2 and 64, each 26 high.
QList<QRectF> CampaignTrack::segmentRects() const
{
    QList<QRectF> rects;
    qreal x = kTrackInset;
    for (int i = 0; i < int(m_items.size()); ++i) {
        const qreal w = segmentWidth(i);
        rects.append(QRectF(x, kTrackInset, w, m_height - 2 * kTrackInset));
        x += w + kTrackGap;
    }
    return rects;
}

QSize CampaignTrack::sizeHint() const
{
    const QList<QRectF> rects = segmentRects();
    // QRectF::right() is x plus width, so the example of 60 and 50 ends at 114 and the hint is
    // 116. An empty track has no last rectangle and is just its two insets, 4 wide.
    const qreal width = rects.isEmpty() ? 2 * kTrackInset : rects.last().right() + kTrackInset;
    return {int(std::ceil(width)), int(std::ceil(m_height))};
}

void CampaignTrack::paintEvent(QPaintEvent *)
{
    // ( [ seg ] 2 [ seg ] 2 [ seg ] ) — container radius 9, inset 2, segments radius 7.
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.softFill());
    // Uses the hint, not rect(), so the container still fits its segments if the widget is given
    // more room.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(sizeHint())), 9, 9);
    const QList<QRectF> rects = segmentRects();
    const int selected = selectedIndex();
    for (int i = 0; i < int(rects.size()); ++i) {
        const CampaignTrackItem &item = m_items.at(i);
        const qreal t = m_raised[size_t(i)]->value();
        const QRectF seg = rects.at(i);
        // During a change the old segment fades out while the new one fades in, so two can be
        // drawn as raised at once.
        if (t > 0) {
            painter.setPen(QPen(withAlpha(palette.hairline(), t), 1));
            painter.setBrush(withAlpha(palette.surface(), t));
            painter.drawRoundedRect(seg.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
        // The ring marks where the keys act. With nothing selected that is the first segment, the
        // one keyPressEvent falls back to.
        if (hasFocus() && (i == selected || (selected < 0 && i == 0))) {
            painter.setPen(QPen(palette.accent(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(seg.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
        // The weight switches at once with the selection, while the text colour below follows t.
        // The width reserved for the bold label leaves room for either weight.
        const QFont labelFont = trackLabelStyle(m_mono, i == selected).font();
        const qreal labelWidth = QFontMetricsF(labelFont).horizontalAdvance(item.label);
        qreal contentWidth = labelWidth;
        const QString count = item.count ? QString::number(*item.count) : QString();
        const QFont countFont = trackCountStyle().font();
        if (item.count)
            contentWidth += kCountGap + QFontMetricsF(countFont).horizontalAdvance(count);
        // Label and count are centred as one group, then drawn from its left edge.
        qreal x = seg.center().x() - contentWidth / 2;
        painter.setFont(labelFont);
        painter.setPen(ds::blend(palette.muted(), palette.ink(), t));
        // One pixel more than measured, so that rounding does not cut the last letter.
        painter.drawText(QRectF(x, seg.top(), labelWidth + 1, seg.height()), Qt::AlignVCenter | Qt::AlignLeft, item.label);
        if (item.count) {
            x += labelWidth + kCountGap;
            painter.setFont(countFont);
            painter.setPen(palette.muted());
            painter.drawText(QRectF(x, seg.top(), seg.right() - x, seg.height()), Qt::AlignVCenter | Qt::AlignLeft, count);
        }
    }
}

void CampaignTrack::tap(int index)
{
    // Also covers an empty track, for which the key handler passes 0.
    if (index < 0 || index >= int(m_items.size()))
        return;
    // The owner sets the value; tapping the selected segment asks again all the same.
    const QVariant value = m_items.at(index).value;
    if (m_onChanged)
        m_onChanged(value);
}

// The release point alone decides: pressing on one segment and letting go over another asks for
// the second. The insets and the gaps between segments belong to no rectangle and do nothing.
void CampaignTrack::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRectF> rects = segmentRects();
    for (int i = 0; i < int(rects.size()); ++i) {
        if (rects.at(i).contains(event->position())) {
            tap(i);
            return;
        }
    }
}

// The arrows stop at the ends instead of wrapping. With three segments, Right on the last gives
// min(2, 3) = 2 and asks for that one again. Since the value moves only when the owner sets it,
// each key press counts from the current selection. Other keys go to the base class, which lets
// the parent have them.
void CampaignTrack::keyPressEvent(QKeyEvent *event)
{
    const int selected = selectedIndex();
    const int last = int(m_items.size()) - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        tap(selected < 0 ? 0 : std::max(0, selected - 1));
        return;
    case Qt::Key_Right:
        tap(selected < 0 ? 0 : std::min(last, selected + 1));
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        tap(selected < 0 ? 0 : selected);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Hover button ----------------------------------------------------------------------------------

CampaignHoverButton::CampaignHoverButton(QWidget *child, std::function<void()> onTap, const Options &options, QWidget *parent)
    : QAbstractButton(parent)
    , m_child(child)
    , m_onTap(std::move(onTap))
    , m_options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!m_options.tooltip.isEmpty())
        setToolTip(m_options.tooltip);
    if (m_child) {
        // Makes the child part of the button's object tree, so it is deleted along with the
        // button. A null child is allowed, and the code using it checks for that.
        m_child->setParent(this);
        // The pointer belongs to the button: its hover and taps, not the child's.
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The child's name is read once, here, so it should be set before the child is handed
        // over.
        if (!m_child->accessibleName().isEmpty())
            setAccessibleName(m_child->accessibleName());
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    m_lit.jumpTo(0);
    // Places the child for the size the button has now; resizeEvent does it again when a layout
    // sets the real one.
    placeChild();
}

QColor CampaignHoverButton::hoverFill() const
{
    // The palette is looked up on each call and not stored, so the default fill follows the
    // palette in use at that moment.
    return m_options.hoverColor.value_or(CampaignPalette::of(this).hover());
}

QSize CampaignHoverButton::sizeHint() const
{
    const QSize child = m_child ? m_child->sizeHint() : QSize();
    // The width comes from the child and the height from the options alone. A child 67 wide with
    // padding 8 gives 83.
    return {child.width() + 2 * m_options.padding, int(std::ceil(m_options.height))};
}

void CampaignHoverButton::placeChild()
{
    if (!m_child)
        return;
    // The child keeps its preferred size unless the button is smaller, then shrinks to fit. In a
    // button of 83 × 26, a child of 67 × 16 lands at (8, 5).
    const QSize hint = m_child->sizeHint().boundedTo(size());
    m_child->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
}

void CampaignHoverButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeChild();
}

void CampaignHoverButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // The flag changes at once for isHovered(), while the fill takes its time through m_lit.
    m_hovered = true;
    m_lit.setTarget(1);
}

void CampaignHoverButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    m_lit.setTarget(0);
}

void CampaignHoverButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own (pressed on key down, clicked on key up); Enter taps at once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through clicked() like a pointer tap, so onTap is called from a single place.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Draws just the fill and the focus ring. Qt paints child widgets after their parent, so the
// child's content appears on top of both.
void CampaignHoverButton::paintEvent(QPaintEvent *)
{
    const qreal t = m_lit.value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the 1-pixel pen keeps the ring sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (t > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(hoverFill(), t));
        painter.drawRoundedRect(box, m_options.radius, m_options.radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(CampaignPalette::of(this).accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_options.radius, m_options.radius);
    }
}

// Icon label ------------------------------------------------------------------------------------

namespace {
constexpr int kIconSize = 13;
constexpr int kIconGap = 6;

// Shared by sizeHint and paintEvent: measuring with one font and drawing with another would cut
// the label or leave a gap.
TextStyle iconLabelStyle()
{
    return BriskoType::sans(500, 12.5);
}
} // namespace

CampaignIconLabel::CampaignIconLabel(const QString &iconName, const QString &label, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
    , m_icon(iconName)
    , m_label(label)
    , m_color(color)
{
    // The text is painted, not held by a child label, so the name is what assistive technology can
    // read. setLabel keeps it in step.
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CampaignIconLabel::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize CampaignIconLabel::sizeHint() const
{
    const QFontMetricsF metrics(iconLabelStyle().font());
    // Without a label the gap goes too, leaving 13. A label measuring 47.2 gives 13 + 6 + 47.2 =
    // 66.2, rounded up to 67.
    const qreal width = kIconSize + (m_label.isEmpty() ? 0 : kIconGap + metrics.horizontalAdvance(m_label));
    return {int(std::ceil(width)), int(std::ceil(std::max<qreal>(kIconSize, metrics.height())))};
}

void CampaignIconLabel::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_color.value_or(palette.muted()));
    painter.setFont(IconFont::font(kIconSize));
    // The icon's box has the full height, so it is centred on the same line as the label.
    painter.drawText(QRectF(0, 0, kIconSize, height()), Qt::AlignCenter, IconFont::glyph(m_icon));
    if (m_label.isEmpty())
        return;
    painter.setPen(m_color.value_or(palette.ink()));
    painter.setFont(iconLabelStyle().font());
    // Starts at 13 + 6 = 19 and takes the rest of the width, matching the sum in sizeHint.
    painter.drawText(QRectF(kIconSize + kIconGap, 0, width() - kIconSize - kIconGap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_label);
}
