#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLayout;
class QWidget;

// The keyboard across a rebuild. A control that holds the keyboard and is deleted, hidden or made
// again would leave it nowhere (the next Tab starting at the window's top-left) or hand it to the
// next control of the focus chain, wherever that is. A rebuild that may drop the control with the
// keyboard runs inside a handover instead:
//
//   focus_handover::Handover handover(this); // before the old controls go
//   ...the controls made again...
//   handover.land();                         // or when it goes out of scope
//
// While the rebuild runs the keyboard is held by the holder given, or by the scope from the
// moment its control is hidden, so that nothing else takes it on the way. Then it lands, the first
// that fits:
//   1. on the control that had it, when that is still shown and enabled;
//   2. on the control of the same key in the new build: its path below the scope, each level
//      named by its focus key (setKey) or else by its class, name and place among its like;
//   3. on the control nearest its place among the controls of its group (setGroup; a scope with
//      no groups is one group);
//   4. on the control now where its group started in the scope (the group gone as a whole);
//   5. on the holder, which shows the kit's ring while it has the keyboard (a card whose controls
//      have all gone);
//   6. on the Tab stop before the scope, else the one after it; the scope itself at the last.
// The control it lands on is scrolled into view on the next turn, once it is laid out. What the
// rebuild drops it retires (retire, clearLayout below): a control only deleted later would still
// look like the one that had the keyboard.
namespace focus_handover {

// Names a control or a container across rebuilds, where its class and place would not (a tile
// that moves, a row by its record's id).
void setKey(QWidget *widget, const QString &key);
// Puts a control, or every control inside a container, in a group: the controls of a group stand
// in for each other when one goes (the chips of a bar).
void setGroup(QWidget *widget, const QString &group);

// A widget's path below `scope`, each level named as in step 2 above, and the widget at such a
// path in a new build (null when the build has none). What else must find its like after a
// rebuild (the place a reader had scrolled to) names it the same way.
QStringList pathOf(const QWidget *scope, const QWidget *widget);
QWidget *findPath(QWidget *scope, const QStringList &path);

// Hides `widget` and deletes it later: what a rebuild drops is out of the keyboard's way and off
// the screen at once, not only after the next turn.
void retire(QWidget *widget);
// Retires every widget of `layout` (and of its inner layouts) and empties it.
void clearLayout(QLayout *layout);

// Gives the keyboard held by `from` (a list, a card: no control itself) to the Tab stop nearest
// it, before it in reading order, else after it; `from` keeps it only where there is none. Where
// it went.
QWidget *passOn(QWidget *from);

// Gives the keyboard back as something laid over the window closes (a popover): to `had`, where
// the keyboard was as it opened, when that is a control a person can see and reach; else to
// `opener`, the control that opened it; else to the control nearest the opener's place (or
// had's) that no panel lies over. Called once what closes takes no point of the window (it covers
// nothing any more). Where it went; null when none of them is left.
QWidget *giveBack(QWidget *had, QWidget *opener);

// Whether `widget` is shown, or will be once its parents' layouts show it, and takes the keyboard
// from Tab: a place for the keyboard to land. Retired widgets are not, nor shown ones out of
// sight (see inSight).
bool canLand(const QWidget *widget, const QWidget *scope);
// Whether any of a shown widget is in sight, or comes into sight as its scroll areas scroll: not
// clipped away whole by a parent (a panel sliding shut, a strip narrower than what it holds).
bool inSight(const QWidget *widget);

// Keeps the keyboard of `window` on a control when the control that has it is hidden
// or deleted outside any handover (a bar that hides, a panel made again while it works, a card
// removed). Qt would pass the keyboard on to the next control of the focus chain, wherever that
// is (the rail's toggle), or to nothing; here it lands, two turns later, on the control made
// again in its place, else the one nearest its place, in the nearest area that still has
// controls: the lost control's parent, else its parent's parent, and so on. What something chose
// meanwhile (a dialog, a page shown, a handover's landing, a row holding it with its ring) keeps
// it, and so does a page shown in the area's place. Lives as long as the window.
void guardWindow(QWidget *window);

class Handover {
public:
    // After steps 1 and 2: on to the nearest control (3 and on), or straight to the holder (where
    // another control of the scope would act on a second press: a proposal's Reject after its
    // Approve went busy).
    // inPlace, for a scope whose layout holds parts that stand for each other in their order (a
    // shelf's cards): the first control of the part now in the place of the one that had the
    // keyboard, else of each part before it in turn, else the way on given (setBeyond), else the
    // holder or the Tab stops around the scope (5 and 6).
    enum class Otherwise { nearest, hold, inPlace };
    explicit Handover(QWidget *scope, QWidget *holder = nullptr, Otherwise otherwise = Otherwise::nearest);
    ~Handover();
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

    // Whether the keyboard was inside the scope when the rebuild began (and is held for it).
    bool active() const { return m_active; }
    // Where the keyboard goes when no control of the scope can take it (what follows the area on
    // the screen, which the scope does not know); for inPlace.
    void setBeyond(std::function<void()> beyond) { m_beyond = std::move(beyond); }
    // Gives the keyboard to its place in the new build (see above); where it went, or null when
    // the keyboard was not in the scope. Once only.
    QWidget *land();

private:
    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_holder;
    QPointer<QWidget> m_had;
    std::unique_ptr<QObject> m_watch;
    QStringList m_path;
    QString m_group;
    int m_groupIndex = 0;
    int m_scopeIndex = 0;
    int m_partIndex = -1;
    std::function<void()> m_beyond;
    Otherwise m_otherwise;
    bool m_active = false;
};

} // namespace focus_handover
