#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// A row of decisions that moved under a still pointer (the row above it was decided and went)
// must not take the rest of a double-click, or a click on its way, as a decision of its own. Once
// the list tells the guard that its row arrived, presses and releases on the row and on
// everything in it are dropped for the double-click interval (QApplication::doubleClickInterval())
// after the arrival; a press after that acts. The clock gives milliseconds on a steady clock;
// tests pass their own.
//
// A press counts as within the interval by either of two times. The clock's, read as the press is
// handled. And the input events' own (QInputEvent::timestamp(), ms, as the platform stamps them):
// when the arrival came while a press or key of the same device was being handled, and the later
// press is one too, a press the user made within the interval is within it however late it is
// handled (the first press's work, a list made again, outlasting the interval).
class ArrivalGuard : public QObject {
public:
    using Clock = std::function<qint64()>;

    // When something happened, as the guards and gates compare it: the clock, and the input event
    // being handled at the time, if any (its time and its device: the pointer or the keys).
    struct Moment {
        qint64 clock = 0;
        qint64 stamp = 0; // the event's own time; 0: no event at hand, or one without a time
        int device = 0;   // 0: none, 1: the pointer, 2: the keys
        // The press the event at hand belongs to (its own, or the press of a release): its number
        // among the window's presses of either device, its button or key, and for the pointer
        // where on the screen it was made.
        quint64 press = 0;
        int which = 0;
        QPoint at;
    };
    // Whether `later` came within the double-click interval after `earlier` by either time.
    static bool withinInterval(const Moment &earlier, const Moment &later);
    // Whether `later` is the second press of a double press that `earlier` began, as Qt tells a
    // double click: the very next press the window had, of the same device and button or key,
    // within the double-click interval by the events' own times, and for the pointer within the
    // double-click distance (QStyleHints::mouseDoubleClickDistance()) of the first. Keys are
    // always pressed in the same place. Two clicks on two controls apart are two presses.
    static bool secondOfDouble(const Moment &earlier, const Moment &later);

    explicit ArrivalGuard(QWidget *row, Clock clock = {});

    // The row has just taken its place where another one was, or newly among rows already shown.
    // With a scope, only presses inside the row's widgets of those object names are dropped (the
    // rows of one list on a page that is rebuilt as a whole); the rest of the row takes them.
    void arrived(const QStringList &scope = {});
    // Whether Return, Enter and Space that press a button are dropped with the pointer's presses
    // (a removal list's guard drops them: the keyboard moves on to the next row's remove).
    void guardKeys(bool on) { m_guardsKeys = on; }
    // Whether a press now is dropped.
    bool guarding() const;

    // Before `leaving` is hidden: when the keyboard is inside it, it goes to `neutral` (where
    // Return and Space decide nothing), never on to the next control of the focus chain, which
    // would be another row's button.
    static void parkFocus(QWidget *leaving, QWidget *neutral);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isPressKey(int key);
    void watch(QObject *object);
    bool guardingAt(const Moment &moment) const;
    bool inScope(const QObject *watched) const;

    QWidget *m_row;
    Clock m_clock;
    std::optional<Moment> m_arrivedAt;
    QStringList m_scope;
    bool m_guardsKeys = false;
    QObject *m_keyGate = nullptr;
};

// A list whose rows close up when one is removed (picks, chips, references, a form's rows, a
// dashboard's tiles): the next row's remove cross slides under the still pointer, where the rest
// of a double-click would remove that one too. Each removal through guarded() marks the list,
// which then drops presses of the pointer, and of Return, Enter and Space (the keyboard moves on
// to the next row's remove), anywhere in it for the double-click interval. A list rebuilt with
// its page is guarded through the page, scoped to the object names of its rows (or of the list's
// own widget), so that the page's other controls (its search field) still take a click at once.
namespace removal_guard {

// `remove`, marking the list as it runs.
std::function<void()> guarded(QWidget *list, std::function<void()> remove, const QStringList &scope = {});
// The list's guard, made on first use (tests give it their clock by making it first).
ArrivalGuard *of(QWidget *list, ArrivalGuard::Clock clock = {});

} // namespace removal_guard

// One press, one thing, for an action that removes nothing (a decision, a submission) and may be
// over before the rest of a double press comes (a server that answers at once, a refusal that
// leaves the form as it was): the first press acts, and another on the same owner within the
// double-click interval after it does not, be it the second click, the second Space on a button
// or the second Return in a text field (which takes its keys as its own, past any key filter). A
// control that turns busy ignores presses while the work runs; the gate covers the rest.
//
// The rest of a double press does nothing on any other owner either (ArrivalGuard::secondOfDouble:
// the next press, in the same place): the first decision of a list takes its card away and the
// keyboard, or the pointer, is on the next card by the time the second Return or click comes.
// Only what had the keyboard or the pointer at the first press is acted on. A removal through
// removal_guard::guarded counts as such a first press, and is dropped as such a second one.
namespace press_gate {

// Whether a press on `owner` acts now; when it does, the gate shuts for the double-click
// interval. The clock as ArrivalGuard's (a test makes the gate first with its own). `which` names
// the owner's action where it has several (a proposal's Approve and Reject): the gate then drops
// only a second press of the same action, and another action chosen at once still acts. The
// interval is judged as ArrivalGuard's: by the clock, and by the input events' own times.
bool take(QWidget *owner, ArrivalGuard::Clock clock = {}, const QString &which = {});
// The two halves, for an owner whose press acts only once it passes its own checks (a form that
// refuses a mistyped field keeps taking presses): whether the gate is shut now, and shutting it
// as the action starts.
bool isShut(QWidget *owner, const QString &which = {});
void shut(QWidget *owner, ArrivalGuard::Clock clock = {}, const QString &which = {});
// `act`, through the owner's gate.
std::function<void()> guarded(QWidget *owner, std::function<void()> act, const QString &which = {});

} // namespace press_gate
