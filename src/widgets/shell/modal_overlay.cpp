#include "src/widgets/shell/modal_overlay.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/widgets/ds/window_hold.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace {

// The place of the control the keyboard comes back to as the dialog closes.
class ReturnSpot : public QObject {
public:
    ReturnSpot(QObject *overlay, QWidget *control) : QObject(overlay), spot(control) { spot.fix(); }
    focus_handover::Spot spot;
};

const ReturnSpot *returnSpotOf(const QObject *overlay)
{
    for (QObject *child : overlay->children()) {
        if (const auto *spot = dynamic_cast<const ReturnSpot *>(child))
            return spot;
    }
    return nullptr;
}

} // namespace

ModalOverlay::ModalOverlay(QWidget *anchor, QColor barrier)
    : QWidget(anchor ? anchor->window() : QApplication::activeWindow())
    , m_barrier(barrier)
    , m_returnFocus(QApplication::focusWidget()) // a field of the card may take the keyboard before open()
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    // Beside the anchor's subtree under the window: keep a brightness pinned there, if any.
    if (anchor && parentWidget()) {
        const Brightness brightness = AppTheme::of(anchor).brightness;
        if (brightness != AppTheme::of(parentWidget()).brightness)
            AppTheme::pinBrightness(this, brightness);
    }
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { keepFocusInside(now); });
}

ModalOverlay::~ModalOverlay()
{
    // Cut first: the children's own destructors move the focus.
    disconnect(m_focusWatch);
    window_hold::release(this);
}

void ModalOverlay::open(QWidget *focus)
{
    if (m_open)
        return;
    m_open = true;
    m_focusHome = focus;
    if (QWidget *before = QApplication::focusWidget(); before && !isAncestorOf(before))
        m_returnFocus = before;
    if (QWidget *window = parentWidget()) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    } else if (m_card) {
        resize(m_card->sizeHint().grownBy(QMargins(24, 24, 24, 24)));
    }
    // Where the keyboard comes back to: its control, or the one nearest it should that go while
    // the dialog is open (read before the dialog shows, among what the person saw).
    if (m_returnFocus && m_returnFocus->window() == window())
        new ReturnSpot(this, m_returnFocus);
    window_hold::hold(this);
    QWidget::show();
    raise();
    layoutCard();
    if (!focus)
        return;
    // Never on a control that takes no keys now (a button disabled, or inert, until something is
    // chosen), where the ring would stand on what Return cannot press: on the card's first
    // control that takes them.
    QWidget *target = firstFieldIn(focus);
    const QList<QWidget *> stops = tabStops();
    const bool holdsStops = std::any_of(stops.cbegin(), stops.cend(), [target](QWidget *w) { return target->isAncestorOf(w); });
    const bool takesKeys = (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus || holdsStops;
    if (!target->isEnabled() || !target->isVisibleTo(this) || !takesKeys)
        target = stops.isEmpty() ? (m_card ? m_card : this) : stops.first();
    // A card that keeps the keyboard itself (no field to type in, and no button for Return to
    // press at once) shows the kit's ring while it does: no bare container.
    if (target == m_card && !m_card->property("kitRingWhileFocused").toBool())
        item_keys::ringWhileFocused(m_card, 12);
    target->setFocus(Qt::OtherFocusReason);
}

QWidget *ModalOverlay::firstFieldIn(QWidget *home) const
{
    // A dialog opened with its card as the keyboard's home starts in its first text field, so
    // what the user types goes somewhere; never on a button, which Return would then press.
    if ((home->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
        return home;
    for (QWidget *stop : tabStops()) {
        if (!home->isAncestorOf(stop))
            continue;
        QWidget *field = stop->focusProxy() ? stop->focusProxy() : stop;
        if (qobject_cast<QLineEdit *>(field) || qobject_cast<QPlainTextEdit *>(field) || qobject_cast<QTextEdit *>(field)
            || qobject_cast<QAbstractSpinBox *>(field))
            return stop;
    }
    return home;
}

QList<QWidget *> ModalOverlay::tabStops() const
{
    return stopsIn(this);
}

namespace {

// Whether `chord` is a shortcut made on the window of `overlay`, outside the overlay.
bool isWindowChord(const QWidget *overlay, const QKeySequence &chord)
{
    const QWidget *window = overlay->parentWidget() ? overlay->window() : nullptr;
    if (!window)
        return false;
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (shortcut->isEnabled() && !overlay->isAncestorOf(qobject_cast<QWidget *>(shortcut->parent())) && shortcut->keys().contains(chord))
            return true;
    }
    return false;
}

// Where a widget reads inside `region`, outermost first: the place of each scroll area on the
// way down, then the widget's place in the innermost area's content. Within a scroll area a
// stop reads by its place in the content, however far the area is scrolled.
QList<QPoint> readingPlace(const QWidget *widget, const QWidget *region)
{
    QList<QPoint> place;
    const QWidget *from = widget;
    for (const QWidget *up = widget->parentWidget(); up && up != region; up = up->parentWidget()) {
        const QWidget *viewport = up->parentWidget();
        auto *area = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
        if (area && area->widget() == up && area->viewport() == viewport && region->isAncestorOf(area)) {
            place.prepend(from->mapTo(up, QPoint(0, 0)));
            from = area;
            up = area;
        }
    }
    place.prepend(from->mapTo(region, QPoint(0, 0)));
    return place;
}

bool readsBefore(const QList<QPoint> &a, const QList<QPoint> &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i).y() != b.at(i).y() ? a.at(i).y() < b.at(i).y() : a.at(i).x() < b.at(i).x();
    }
    return a.size() < b.size();
}

} // namespace

QList<QWidget *> ModalOverlay::stopsIn(const QWidget *region)
{
    // The region's controls in reading order (top to bottom, then left to right), whatever order
    // they were made in and wherever a scroll area holding them is scrolled to.
    QList<std::pair<QList<QPoint>, QWidget *>> stops;
    if (!region)
        return {};
    for (QWidget *w : region->findChildren<QWidget *>()) {
        // A bare scroll area is no control: Tab passes it, and it scrolls to the control Tab
        // reaches inside it.
        if (page_focus::isControl(w))
            stops.append({readingPlace(w, region), w});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const auto &a, const auto &b) { return readsBefore(a.first, b.first); });
    QList<QWidget *> ordered;
    ordered.reserve(stops.size());
    for (const auto &stop : stops)
        ordered.append(stop.second);
    return ordered;
}

void ModalOverlay::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    window_hold::release(this);
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = !focus || focus == this || isAncestorOf(focus) || isInOwnPopover(focus);
    // The keyboard goes back where it was when the dialog opened, unless the dialog's own action
    // put it somewhere else (another dialog, a page it opened); before the overlay hides, so it
    // does not pass through the window's next control on the way (a field would select its text,
    // a scrolled page would jump).
    if (hadFocus && m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled()) {
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    } else if (const ReturnSpot *spot = returnSpotOf(this);
               hadFocus && spot && spot->spot.control() == m_returnFocus.data() && (!m_returnFocus || !m_returnFocus->isVisible())) {
        // Gone or hidden meanwhile (a row the dialog removed, a page rebuilt): its nearest
        // neighbour, never nothing under the window. (One only busy for a moment takes it back
        // itself once it is done.)
        if (QWidget *near = spot->spot.landing(); near && near != this && !isAncestorOf(near))
            near->setFocus(Qt::PopupFocusReason);
    }
    hide();
    emit closed();
    deleteLater();
}

void ModalOverlay::layoutCard()
{
    if (!m_card)
        return;
    const QSize size = m_card->size().isEmpty() ? m_card->sizeHint() : m_card->size();
    m_card->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

bool ModalOverlay::holdsTypedText() const
{
    for (const QLineEdit *line : findChildren<QLineEdit *>()) {
        if (!line->text().trimmed().isEmpty())
            return true;
    }
    for (const QPlainTextEdit *plain : findChildren<QPlainTextEdit *>()) {
        if (!plain->toPlainText().trimmed().isEmpty())
            return true;
    }
    for (const QTextEdit *rich : findChildren<QTextEdit *>()) {
        if (!rich->isReadOnly() && !rich->toPlainText().trimmed().isEmpty())
            return true;
    }
    return false;
}

void ModalOverlay::requestDismissal(Dismissal how)
{
    if (m_keepsTypedText && m_open && dismissible() && holdsEdits()) {
        m_closesWindowAfter = how == Dismissal::windowClose;
        askBeforeDiscarding();
        return;
    }
    switch (how) {
    case Dismissal::clickBeside: barrierClicked(); break;
    case Dismissal::closeIcon: dismiss(); break;
    case Dismissal::escape: escapePressed(); break;
    case Dismissal::windowClose:
        dismiss();
        closeWindow();
        break;
    }
}

void ModalOverlay::closeWindow()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    m_windowClosing = true; // passes the window's close through, whatever the dialog holds
    QPointer self(this);
    window->close();
    if (self)
        m_windowClosing = false;
}

QWidget *ModalOverlay::windowCloseButtonAt(const QPoint &point) const
{
    QWidget *window = parentWidget();
    if (!window)
        return nullptr;
    DsIconButton *button = WindowButtons::at(window, mapTo(window, point), this);
    auto *buttons = button ? qobject_cast<WindowButtons *>(button->parentWidget()) : nullptr;
    return buttons && buttons->closeButton() == button ? button : nullptr;
}

void ModalOverlay::askBeforeDiscarding()
{
    if (m_open && !m_asking)
        runDiscardQuestion();
}

QCoro::Task<> ModalOverlay::runDiscardQuestion()
{
    QPointer self(this);
    m_asking = true;
    const bool discard = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Discard changes?"), QStringLiteral("What you typed in this dialog will be lost."),
        QStringLiteral("Discard"));
    if (!self)
        co_return;
    m_asking = false;
    const bool closesWindow = std::exchange(m_closesWindowAfter, false);
    if (discard) {
        dismiss();
        if (closesWindow && self)
            closeWindow();
    } else if (m_open && !isAncestorOf(QApplication::focusWidget())) {
        // The question gives the keyboard back where it was; only when that is gone does the
        // dialog's first field take it.
        if (QWidget *home = focusHome())
            home->setFocus(Qt::OtherFocusReason);
    }
}

bool ModalOverlay::isInOwnPopover(const QWidget *widget) const
{
    const QWidget *anchor = ComposerPopover::anchorOf(widget);
    return anchor && isAncestorOf(anchor);
}

bool ModalOverlay::isInOverlayAbove(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const auto *other = qobject_cast<const ModalOverlay *>(w);
        if (!other || other == this || !other->isOpen())
            continue;
        // Overlays are siblings under the window, the later one drawn over the earlier.
        const QObjectList &siblings = parentWidget() ? parentWidget()->children() : QObjectList();
        return other->parentWidget() == parentWidget() && siblings.indexOf(other) > siblings.indexOf(this);
    }
    return false;
}

void ModalOverlay::keepFocusInside(QWidget *now)
{
    // Tab and clicks cannot take the keyboard to the window behind while the overlay is open;
    // the question asked over it, or another dialog opened over it, has the keyboard while it
    // is open (taking it back would start a tug of war between the two), and so has a menu the
    // dialog opened (it lives in a layer of the window, not inside the overlay). Only the holder
    // drawn over all others keeps the keyboard.
    if (m_open && !m_asking && window_hold::isTop(this) && now && now != this && !isAncestorOf(now) && now->window() == window()
        && !isInOverlayAbove(now) && !isInOwnPopover(now)) {
        QWidget *home = focusHome();
        if (home && home->isVisible())
            home->setFocus(Qt::TabFocusReason);
        else
            // The card is going (a dialog hides as it finishes, before the overlay closes): the
            // overlay holds the keyboard until close() gives it back where it was.
            setFocus(Qt::OtherFocusReason);
    }
}

bool ModalOverlay::event(QEvent *event)
{
    // The window's shortcuts (Ctrl+K, Ctrl+1 ...) do not act while the overlay is open: every
    // chord with Ctrl or Meta is taken as a key press inside it.
    if (event->type() == QEvent::ShortcutOverride
        && (static_cast<QKeyEvent *>(event)->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // The dialog's own shortcuts (Ctrl+Enter submits) still act.
        const QKeySequence chord(static_cast<QKeyEvent *>(event)->keyCombination());
        for (const QShortcut *shortcut : findChildren<QShortcut *>()) {
            if (shortcut->isEnabled() && shortcut->keys().contains(chord))
                return QWidget::event(event);
        }
        // A chord of the window's own (Ctrl+1 on the keypad too) is left to the shortcut map,
        // where the window's hold drops it: taken as a key press it would type its digit into
        // the dialog's field.
        if (isWindowChord(this, chord))
            return QWidget::event(event);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    QWidget *now = QApplication::focusWidget();
    // The control with the keyboard was just disabled (a button busy with what it started): the
    // overlay holds the keyboard until it takes keys again, rather than handing it on to the next
    // control, where a field would select its text for the next key to replace.
    if (now && !now->isEnabled() && isAncestorOf(now)) {
        holdKeyboardFor(now);
        return true;
    }
    // Tab and Shift+Tab walk the dialog's controls in reading order and wrap around inside it.
    const QList<QWidget *> stops = tabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (stops.at(i) == now || stops.at(i)->isAncestorOf(now))
            at = i;
    }
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget *reached = stops.at(to);
    reached->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // What Tab reaches comes into view in each scroll area of the dialog holding it.
    scroll_area_keys::revealInAreas(reached, this, 8);
    return true;
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    p.fillRect(rect(), m_barrier);
}

void ModalOverlay::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // A click on the barrier dismisses and reaches nothing behind it.
    event->accept();
    const QPoint at = event->position().toPoint();
    if (m_card && m_card->geometry().contains(at))
        return;
    // The window's minimise and maximise stay what they are under the barrier: the window
    // minimises or maximises, and the dialog stays open as it was.
    if (parentWidget() && WindowButtons::pressMinimizeOrMaximize(parentWidget(), mapTo(parentWidget(), at), this))
        return;
    // Over a dialog that keeps typed text, the window's close button stays what it is under the
    // barrier: it closes the window, after asking when that would lose what was typed. Over the
    // others a click there is a click beside the card, as it always was.
    const bool onWindowClose = m_keepsTypedText && windowCloseButtonAt(at);
    requestDismissal(onWindowClose ? Dismissal::windowClose : Dismissal::clickBeside);
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // nothing reaches the window behind
    if (event->key() == Qt::Key_Escape)
        requestDismissal(Dismissal::escape);
}

void ModalOverlay::holdKeyboardFor(QWidget *control)
{
    if (m_heldFor)
        m_heldFor->removeEventFilter(this);
    m_heldFor = control;
    control->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The window's close (its button, the system's, a shortcut) while a dialog holds typed text.
    if (watched == parentWidget() && event->type() == QEvent::Close && m_open && !m_windowClosing && m_keepsTypedText
        && dismissible() && holdsEdits()) {
        event->ignore();
        requestDismissal(Dismissal::windowClose);
        return true;
    }
    if (watched == m_heldFor && event->type() == QEvent::EnabledChange && m_heldFor->isEnabled()) {
        QWidget *control = m_heldFor;
        control->removeEventFilter(this);
        m_heldFor = nullptr;
        // Unless the keyboard went somewhere meanwhile (Tab, a click, another dialog).
        if (m_open && hasFocus() && control->isVisible())
            control->setFocus(Qt::PopupFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}
