#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace focus_handover {

// Marks a widget that takes the keys itself while it holds the keyboard (a menu's layer driving a
// cursor over its rows): the window's guard takes it for a control, not a bare container.
void holdsKeysItself(QWidget *widget);
// Marks a widget that holds the keyboard only while what it shows changes (a host between two
// pages) and places it itself once that is done: the guard leaves it there meanwhile.
void holdsForAMoment(QWidget *widget);

// Marks a panel that stays laid over other controls while it is open (a tray of jobs over a
// toolbar): a Tab passes the controls under it by, on to the next one a person can see. (What
// lies over controls only for a moment, a notice or a page going, is no such panel.)
void coversControls(QWidget *widget);

// A panel sliding shut (a dock, a rail) is out of the keyboard's way from the moment it starts to
// close, not only once it is hidden at the end: the keyboard inside it (or nowhere) goes at once
// back to `backTo` (where it was before the panel took it) when that is still there, else to the
// control nearest it on the screen; the rest of the double press that shut the panel presses
// nothing there; a Tab passes the panel's controls by, and nothing lands in it. `shut` false as it
// opens again.
void slidingShut(QWidget *panel, bool shut, QWidget *backTo = nullptr);

// Where a control stands: to give the keyboard back to it later (once a dialog over it closes),
// or to the control nearest its place once it has gone. Taking a spot is cheap; fix() reads its
// neighbours, which is done while they are as they were (before the control goes, or as it goes).
class Spot {
public:
    Spot() = default;
    // The control's place below `within` (its window when none is given).
    explicit Spot(QWidget *control, QWidget *within = nullptr);

    QWidget *control() const { return m_control; }
    bool isEmpty() const { return m_parents.isEmpty(); }
    // Reads the control's neighbours among the Tab stops of `within` as they are now; only those
    // shown count as seen.
    void fix();
    bool isFixed() const { return m_fixed; }
    // The control when it can still take the keyboard; else its like made again in its place;
    // else the control nearest its place (the one after it where two are as near) in the nearest
    // area around it that still has controls; null when there is none.
    QWidget *landing() const;

private:
    friend class SpotAccess;
    QPointer<QWidget> m_control;
    QPointer<QWidget> m_within;
    QList<QPointer<QWidget>> m_parents; // nearest first, up to `within`
    QStringList m_path;                 // below `within`, as pathOf names it
    QList<QPointer<QWidget>> m_stops;   // `within`'s Tab stops in reading order, null for those unseen
    qsizetype m_at = -1;                // -1: no place among them
    QPoint m_middle;                    // its middle in `within` as it took the keyboard
    bool m_fixed = false;
};

} // namespace focus_handover
