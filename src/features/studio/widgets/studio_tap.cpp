/*
 * Handles pointer, keyboard, focus and accessibility for the studio's clickable surfaces, and
 * paints them. Click, key press and assistive action all end in StudioTap::activate(), which runs
 * the callback only while takesTaps() allows it, so a subclass changes when a surface responds by
 * overriding that one method. Hover, base fill and border are animated values that paintEvent()
 * draws through currentFill() before paintContent() adds a subclass's icon and label on top.
 * StudioFocusRing watches its control through an event filter and draws on a separate overlay
 * widget. The accessibility adapters keep no state of their own and read the live widget at each
 * query.
 */
#include "src/features/studio/widgets/studio_tap.h"

#include "src/design/icon_font.h"
#include "src/design/theme/active_theme.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Black with alpha 0 stands for "no fill" or "no border" in the animated colours; painting tests
// alpha, not the optional, to decide whether to draw.
QColor transparent() { return QColor(0, 0, 0, 0); }

// An overlay that paints just the ring. As a child widget raised by place(), it lies above the
// control's own painting without the control having to know about it.
class RingView : public QWidget {
public:
    RingView(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
    {
        // The ring lies over the control, so without this it would take the clicks meant for the
        // control underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The box is inset by 1 px on each side and the radius shrinks by the same 1, so the ring
        // keeps the control's curve: radius 8 is drawn as 7. The floor of 0 covers square
        // controls.
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), std::max<qreal>(m_radius - 1, 0), this);
    }

private:
    qreal m_radius;
};

// Studio surfaces are painted, so assistive technology learns what they are from here: a tap
// surface with a callback is a button (named by its accessible name, else its tooltip or
// label), a switch is a check box with its state.
class StudioTapAccessible : public QAccessibleWidget {
public:
    explicit StudioTapAccessible(StudioTap *tap) : QAccessibleWidget(tap, QAccessible::Button) {}
    // The cast holds because studioAccessible() builds this adapter only after a qobject_cast to
    // StudioTap has succeeded.
    StudioTap *tap() const { return static_cast<StudioTap *>(widget()); }

    QAccessible::Role role() const override
    {
        // Tests whether there is a tick state at all, not its value: a surface holding false is
        // still a check box, just an unticked one.
        if (tap()->checked())
            return tap()->checkKind() == StudioTap::CheckKind::radio ? QAccessible::RadioButton : QAccessible::CheckBox;
        return tap()->hasTap() ? QAccessible::Button : QAccessible::Client;
    }
    QAccessible::State state() const override
    {
        // A surface with a callback that refuses taps, such as a busy StudioInkButton, is reported
        // as disabled too. One with neither a callback nor a tick state keeps what Qt reports.
        QAccessible::State s = QAccessibleWidget::state();
        // A check box that takes no taps (a placement the mode cannot use) is there but off.
        s.disabled = s.disabled || (tap()->hasTap() && !tap()->isActive()) || (tap()->checked() && !tap()->hasTap());
        if (const std::optional<bool> checked = tap()->checked()) {
            s.checkable = true;
            s.checked = *checked;
        }
        return s;
    }
    QString text(QAccessible::Text kind) const override
    {
        // Without an accessible name, a button's label comes before its tooltip. The labels are
        // read from the props at each query, so setLabel() and setProps() need not update anything
        // here.
        if (kind == QAccessible::Name && tap()->accessibleName().isEmpty()) {
            if (auto *outline = qobject_cast<StudioOutlineButton *>(tap()); outline && !outline->props().label.isEmpty())
                return outline->props().label;
            if (auto *ink = qobject_cast<StudioInkButton *>(tap()); ink && !ink->props().label.isEmpty())
                return ink->props().label;
            return tap()->toolTip();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override
    {
        // An inactive surface offers no action, which matches activate() doing nothing in that
        // state.
        if (!tap()->isActive())
            return {};
        return {tap()->checked() ? toggleAction() : pressAction()};
    }
    void doAction(const QString &name) override
    {
        // Both names lead to the same place, since ticking is simply what the callback does.
        // activate() checks takesTaps() again, so an action arriving after the surface became busy
        // has no effect.
        if (name == pressAction() || name == toggleAction())
            tap()->activate();
    }
};

// Presents a StudioSwitch as a check box whose state is read from value() at query time. Toggling
// goes through requestToggle() instead of writing the value here.
class StudioSwitchAccessible : public QAccessibleWidget {
public:
    explicit StudioSwitchAccessible(StudioSwitch *toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    StudioSwitch *toggle() const { return static_cast<StudioSwitch *>(widget()); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = toggle()->value();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name == toggleAction())
            toggle()->requestToggle();
    }
};

// The key is ignored and the object's type decides, so subclasses of StudioTap are covered as
// well. Null for any other object lets Qt go on to its other factories. Qt owns the returned
// adapter.
QAccessibleInterface *studioAccessible(const QString &, QObject *object)
{
    if (auto *tap = qobject_cast<StudioTap *>(object))
        return new StudioTapAccessible(tap);
    if (auto *toggle = qobject_cast<StudioSwitch *>(object))
        return new StudioSwitchAccessible(toggle);
    return nullptr;
}

} // namespace

void installStudioAccessibility()
{
    // Each StudioTap constructor calls this, but the static initialiser runs once per process, so
    // the factory is not registered again for every surface.
    static const bool installed = [] {
        QAccessible::installFactory(studioAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

// ---- StudioFocusRing --------------------------------------------------------------------------

StudioFocusRing::StudioFocusRing(QWidget *control, qreal radius, int outset)
    : QObject(control), m_control(control), m_radius(radius), m_outset(outset)
{
    control->installEventFilter(this);
}

// With no outset the ring is a child of the control and Qt deletes it. If the ring's host went
// first, the QPointer is already null and the delete does nothing.
StudioFocusRing::~StudioFocusRing()
{
    // One drawn around the control lives on its parent: it goes with the control.
    if (m_outset > 0)
        delete m_ring.data();
}

bool StudioFocusRing::isShown() const
{
    return m_ring && m_ring->isVisible();
}

void StudioFocusRing::place()
{
    if (!m_ring)
        return;
    QWidget *host = m_ring->parentWidget();
    // A ring around the control is placed in its host's coordinates, one over it in the control's
    // own. For example, a 36 by 20 control at (10, 5) in the host with outset 3 gets a ring at (7,
    // 2), 42 by 26.
    const QRect own = m_outset > 0 ? QRect(m_control->mapTo(host, QPoint(0, 0)), m_control->size()) : m_control->rect();
    m_ring->setGeometry(own.adjusted(-m_outset, -m_outset, m_outset, m_outset));
    // Siblings created or raised after the ring would otherwise cover it.
    m_ring->raise();
}

namespace {

// Where a ring drawn round `control` shows whole: its parent, or the nearest ancestor with room
// for it (a switch at the very edge of a tight row), never past a scroll area's content.
QWidget *ringHost(QWidget *control, int outset)
{
    QWidget *host = control->parentWidget();
    while (host && !host->isWindow() && host->parentWidget()) {
        // The whole ring must fit, not just the control. A 36 by 20 control filling a 36 by 20 row
        // with outset 3 needs 42 by 26 starting at (-3, -3), so the row is refused and its parent
        // is tried next.
        const QRect ring = QRect(control->mapTo(host, QPoint(0, 0)), control->size()).adjusted(-outset, -outset, outset, outset);
        if (host->rect().contains(ring))
            break;
        QWidget *up = host->parentWidget();
        if (qobject_cast<QAbstractScrollArea *>(up) || (up->parentWidget() && qobject_cast<QAbstractScrollArea *>(up->parentWidget())))
            break; // a scroll area's content or viewport: the ring stays with what scrolls
        host = up;
    }
    return host;
}

} // namespace

bool StudioFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    // Every path returns false: the filter only observes, and the control still handles its own
    // focus, move and resize events.
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // The host is looked up on each keyboard focus, because the control may have been moved to
        // another parent or its row resized since the ring was last shown.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason) {
            QWidget *host = m_outset > 0 ? ringHost(m_control, m_outset) : m_control;
            // Deleting clears the QPointer, so the next check builds a new ring on the new host.
            if (m_ring && m_ring->parentWidget() != host)
                delete m_ring.data();
            // The outer ring's radius grows with the outset to stay concentric with the control:
            // radius 8 with outset 3 gives 11.
            if (!m_ring && host)
                m_ring = new RingView(m_radius + m_outset, host);
            place();
            if (m_ring)
                m_ring->show();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (m_ring)
            m_ring->hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A hidden ring is left where it is; place() runs again before it is next shown.
        if (isShown())
            place();
        break;
    default:
        break;
    }
    return false;
}

// ---- StudioTap --------------------------------------------------------------------------------

void StudioTap::setChecked(std::optional<bool> checked, CheckKind kind)
{
    // Stored before the early return, so a change of kind takes effect even when the tick state
    // stays the same.
    m_checkKind = kind;
    if (m_checked == checked)
        return;
    m_checked = checked;
    if (!QAccessible::isActive())
        return;
    // The state sent with this event marks which flags changed, not their new values. So `checked`
    // is set even when the box was just unticked; the listener reads the value from
    // StudioTapAccessible::state().
    QAccessible::State state;
    state.checked = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

StudioTap::StudioTap(QWidget *content, Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_content(content)
{
    setAttribute(Qt::WA_Hover);
    installStudioAccessibility();
    ds::repaintOnThemeChange(this);
    m_focusRing = new StudioFocusRing(this, m_options.radius);
    // The starting values are set without animation, so a new surface does not fade in from
    // nothing.
    m_hoverT.jumpTo(0);
    m_base.jumpTo(m_options.base.value_or(transparent()));
    m_border.jumpTo(m_options.border.value_or(transparent()));
    if (m_options.height)
        setFixedHeight(*m_options.height);
    if (m_options.width)
        setFixedWidth(*m_options.width);
    setToolTip(m_options.tooltip);
    if (m_content) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(m_options.padding);
        layout->setSpacing(0);
        // The layout makes the content a child of this surface, which deletes it along with
        // itself.
        layout->addWidget(m_content);
        // The whole box takes the click, its content included.
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    refreshCursor();
}

void StudioTap::setOnTap(std::function<void()> onTap)
{
    // The callback can change while the pointer rests on the surface, with no enter or leave event
    // to follow. Losing it drops the hover fill at once; gaining it starts the fade from
    // m_hovered.
    m_options.onTap = std::move(onTap);
    if (!takesTaps())
        m_hoverT.jumpTo(0);
    else if (m_hovered)
        m_hoverT.setTarget(1);
    refreshCursor();
    update();
}

// The option holds the target at once while m_base is still moving towards it. If a look is set,
// the next applyLook() replaces this colour.
void StudioTap::setBase(std::optional<QColor> base)
{
    m_options.base = base;
    m_base.setTarget(base.value_or(transparent()));
}

void StudioTap::setBorder(std::optional<QColor> border)
{
    m_options.border = border;
    m_border.setTarget(border.value_or(transparent()));
}

void StudioTap::setLook(LookFn look)
{
    // Connected only when no look was set before, so replacing one look with another does not add
    // a second theme handler. The handler calls applyLook() and so uses whichever look is current.
    if (!m_look)
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { applyLook(false); });
    m_look = std::move(look);
    applyLook(true);
}

void StudioTap::applyLook(bool animate)
{
    if (!m_look)
        return;
    // The palette depends on where the surface sits in the widget tree, which is why the look is a
    // function evaluated again on polish, show and theme change and not a pair of stored colours.
    const Look look = m_look(StudioPalette::of(this));
    m_options.base = look.base;
    m_options.border = look.border;
    m_base.setTarget(look.base.value_or(transparent()), animate);
    m_border.setTarget(look.border.value_or(transparent()), animate);
}

bool StudioTap::showsFocusRing() const
{
    return m_focusRing->isShown();
}

bool StudioTap::event(QEvent *event)
{
    // Placed at last: the palette of the subtree it is shown in.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        applyLook(false);
    return QWidget::event(event);
}

void StudioTap::setTooltip(const QString &tooltip)
{
    m_options.tooltip = tooltip;
    setToolTip(tooltip);
}

void StudioTap::refreshCursor()
{
    if (m_options.cursor)
        setCursor(*m_options.cursor);
    else
        setCursor(takesTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A surface that takes no taps also leaves the Tab order. TabFocus keeps clicks from moving
    // the keyboard here, so this must be refreshed whenever takesTaps() may have changed.
    setFocusPolicy(takesTaps() ? Qt::TabFocus : Qt::NoFocus);
}

QColor StudioTap::hoverFill() const
{
    return m_options.hover.value_or(StudioPalette::of(this).sunken);
}

QColor StudioTap::currentFill() const
{
    // Uses the animated base, not m_options.base, so a hover that starts during a base change
    // blends with the colour on screen.
    QColor base = m_base.value();
    const qreal t = m_hoverT.value();
    if (t <= 0)
        return base;
    // From no fill, the hover colour fades in rather than blending from black.
    if (base.alpha() == 0) {
        base = hoverFill();
        base.setAlpha(0);
    }
    return ds::blend(base, hoverFill(), t);
}

void StudioTap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = currentFill();
    const QColor border = m_border.value();
    const qreal r = m_options.radius;
    QRectF box = QRectF(rect());
    // A 1 px pen is centred on its path, so the half-pixel inset lands it on whole pixels. In a
    // 100 px wide box the path runs from 0.5 to 99.5 and the stroke fills the first and last
    // columns instead of blurring and being clipped.
    if (border.alpha() > 0)
        box = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill.alpha() > 0 ? QBrush(fill) : Qt::NoBrush);
    if (fill.alpha() > 0 || border.alpha() > 0)
        p.drawRoundedRect(box, r, r);
    paintContent(p, QRectF(rect()).marginsRemoved(QMarginsF(m_options.padding)));
}

void StudioTap::enterEvent(QEnterEvent *event)
{
    // Recorded even when no taps are taken, so that setOnTap() can start the hover later.
    m_hovered = true;
    if (takesTaps())
        m_hoverT.setTarget(1);
    QWidget::enterEvent(event);
}

void StudioTap::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Forgets the press, so a release that arrives after the pointer has left does not count as a
    // click.
    m_pressed = false;
    m_hoverT.setTarget(0);
    QWidget::leaveEvent(event);
}

void StudioTap::mousePressEvent(QMouseEvent *event)
{
    // Only arms the click; the callback waits for a release inside the box. A press that is not
    // taken goes to QWidget, which lets it pass to the parent.
    if (event->button() == Qt::LeftButton && takesTaps()) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StudioTap::activate()
{
    if (!takesTaps())
        return;
    // The callback may delete this surface (a rebuilt panel): copy it first.
    const auto onTap = m_options.onTap;
    onTap();
}

void StudioTap::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    // Cleared before activate(), because the callback may delete this surface and no member may be
    // touched after it. For the same reason the event is accepted first and the method returns
    // straight afterwards.
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())
        && takesTaps()) {
        event->accept();
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StudioTap::keyPressEvent(QKeyEvent *event)
{
    if (takesTaps() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- StudioOutlineButton ------------------------------------------------------------------------

namespace {

constexpr qreal kLabelGap = 6;

TextStyle outlineLabelStyle(const StudioPalette &palette, qreal fontSize)
{
    return studioSans(500, palette.ink, fontSize);
}

} // namespace

// The base class is initialised before m_props, so it reads from `props` while that is still
// intact; only then is it moved. No border option is passed, since paintContent() draws the border
// itself.
StudioOutlineButton::StudioOutlineButton(Props props, QWidget *parent)
    : StudioTap(Options{.onTap = props.onTap,
                        .radius = 8,
                        .padding = QMargins(paddingFor(props.height), 0, paddingFor(props.height), 0),
                        .height = props.height,
                        .tooltip = props.tooltip},
                parent),
      m_props(std::move(props))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StudioOutlineButton::setLabel(const QString &label)
{
    // The new label changes contentWidth() and with it the size hint. As the size policy is fixed,
    // the layout must be told through updateGeometry() or the button keeps its old width.
    m_props.label = label;
    updateGeometry();
    update();
}

// Must add up the same sizes and gaps that paintContent() steps through, or the row is no longer
// centred. At font size 12.5, a leading image, an icon and a 40 px label give 15.5 + 4 + 13.5 + 6
// + 40 = 79.
qreal StudioOutlineButton::contentWidth() const
{
    qreal w = 0;
    const qreal iconSize = m_props.fontSize + 1;
    if (!m_props.leading.isNull())
        w += m_props.fontSize + 3;
    if (!m_props.icon.isEmpty())
        w += (w > 0 ? 4 : 0) + iconSize;
    // The gap is counted even when the label stands alone, as it is in paintContent(). The palette
    // supplies just the text colour, so measuring with the light one gives the same width in
    // either theme.
    if (!m_props.label.isEmpty())
        w += kLabelGap + ds::textSize(outlineLabelStyle(StudioPalette::light(), m_props.fontSize), m_props.label).width();
    // Rounded up because sizeHint() truncates to int, which would otherwise cut a fraction of a
    // pixel off the label.
    return std::ceil(w);
}

QSize StudioOutlineButton::sizeHint() const
{
    return QSize(int(contentWidth()) + 2 * paddingFor(m_props.height), m_props.height);
}

void StudioOutlineButton::paintContent(QPainter &p, const QRectF &contentRect)
{
    const StudioPalette &palette = StudioPalette::of(this);
    // The border is drawn here so that it follows the palette at once.
    p.save();
    p.setPen(QPen(palette.lineStrong, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.restore();

    const qreal total = contentWidth();
    // The row is centred when there is room to spare; in a narrower button it starts at the left
    // padding and not before it.
    qreal x = contentRect.left() + std::max<qreal>(0, (contentRect.width() - total) / 2);
    const qreal cy = contentRect.center().y();
    if (!m_props.leading.isNull()) {
        const qreal s = m_props.fontSize + 3;
        p.drawImage(QRectF(x, cy - s / 2, s, s), m_props.leading);
        x += s;
    }
    if (!m_props.icon.isEmpty()) {
        const qreal s = m_props.fontSize + 1;
        if (!m_props.leading.isNull())
            x += 4;
        ds::drawIcon(p, QRectF(x, cy - s / 2 - 1, s, s + 2), m_props.icon, s, palette.inkSoft);
        x += s;
    }
    if (!m_props.label.isEmpty()) {
        x += kLabelGap;
        ds::drawLine(p, QRectF(x, contentRect.top(), contentRect.right() - x, contentRect.height()),
                     outlineLabelStyle(palette, m_props.fontSize), palette.ink, m_props.label);
    }
}

// ---- StudioInkButton ----------------------------------------------------------------------------

namespace {

constexpr qreal kInkLabelSize = 13;

} // namespace

StudioInkButton::StudioInkButton(Props props, QWidget *parent)
    : StudioTap(Options{.onTap = props.onTap, .radius = 8, .padding = QMargins(12, 0, 12, 0), .height = props.height,
                        .tooltip = props.tooltip},
                parent),
      m_props(std::move(props))
{
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(800);
    // Loops until syncSpinner() stops it. Every step repaints the button, so it must not run while
    // the button is not busy.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    syncSpinner();
    // While the base constructor runs, takesTaps() resolves to StudioTap's version, which knows
    // nothing of `busy`. Calling this again here gives a button created busy the plain cursor and
    // no Tab focus.
    refreshCursor();
}

void StudioInkButton::setProps(Props props)
{
    // The props go first: setOnTap() refreshes hover, cursor and focus through takesTaps(), which
    // reads m_props.busy.
    m_props = std::move(props);
    setTooltip(m_props.tooltip);
    setFixedHeight(m_props.height);
    setOnTap(m_props.onTap);
    syncSpinner();
    updateGeometry();
    update();
}

void StudioInkButton::syncSpinner()
{
    // An already running animation is left alone, so setting the props again while busy does not
    // jump the ring back to its start.
    if (m_props.busy && m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    else if (!m_props.busy)
        m_spin->stop();
}

QSize StudioInkButton::sizeHint() const
{
    // Both 12 px paddings and the 14 px icon box, which is counted even without an icon, so
    // switching to busy does not resize the button. A 50 px label gives 24 + 14 + 6 + 50 = 94.
    qreal w = 24 + 14;
    if (!m_props.label.isEmpty())
        w += 6 + ds::textSize(studioSans(500, Qt::white, kInkLabelSize), m_props.label).width();
    return QSize(int(std::ceil(w)), m_props.height);
}

// Used for the fill and the foreground alike. Dimming replaces the alpha and keeps the colour.
QColor StudioInkButton::fillFor(bool dark, const QColor &colour, bool dimmed)
{
    QColor c = colour;
    if (dimmed)
        c.setAlphaF(dark ? 0.4 : 0.45);
    return c;
}

QColor StudioInkButton::hoverFill() const
{
    return StudioPalette::of(this).dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1D2A52);
}

void StudioInkButton::paintContent(QPainter &p, const QRectF &contentRect)
{
    const StudioPalette &palette = StudioPalette::of(this);
    const bool dimmed = isDimmed();
    // The fill under the hover blend: `inverse`, dimmed when disabled.
    p.save();
    p.setPen(Qt::NoPen);
    QColor fill = fillFor(palette.dark, palette.inverse, dimmed);
    // The button is built without a base fill, so the alpha of currentFill() follows the hover
    // progress and serves as the blend weight: half way through the fade, the fill is half way to
    // hoverFill().
    const QColor hover = currentFill();
    if (hover.alpha() > 0 && takesTaps())
        fill = ds::blend(fill, hoverFill(), hover.alphaF());
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.restore();

    const QColor fg = fillFor(palette.dark, palette.onInverse, dimmed);
    const TextStyle label = studioSans(500, fg, kInkLabelSize);
    const qreal iconBox = m_props.busy ? 12 : 14;
    qreal labelWidth = 0;
    // A long label is cut to what the padding and icon box leave. In a 100 px wide button with an
    // icon, 100 - 24 - 14 - 6 leaves 56, so a 70 px label gets 56.
    if (!m_props.label.isEmpty())
        labelWidth = std::min(ds::textSize(label, m_props.label).width(), contentRect.width() - iconBox - 6);
    const bool hasIcon = m_props.busy || !m_props.icon.isEmpty();
    const qreal total = (hasIcon ? iconBox : 0) + (m_props.label.isEmpty() ? 0 : (hasIcon ? 6 : 0) + labelWidth);
    qreal x = contentRect.left() + std::max<qreal>(0, (contentRect.width() - total) / 2);
    const qreal cy = contentRect.center().y();
    if (m_props.busy) {
        // The animated value runs from 0 to 1 once per 800 ms loop and sets the spinner's phase
        // for this frame.
        paintStudioSpinner(p, QRectF(x, cy - 6, 12, 12), 1.5, fg, Qt::transparent, m_spin->currentValue().toReal());
        x += 12;
    } else if (!m_props.icon.isEmpty()) {
        ds::drawIcon(p, QRectF(x, cy - 8, 14, 16), m_props.icon, 14, fg);
        x += 14;
    }
    if (!m_props.label.isEmpty()) {
        if (hasIcon)
            x += 6;
        ds::drawLine(p, QRectF(x, contentRect.top(), labelWidth, contentRect.height()), label, fg, m_props.label);
    }
}
