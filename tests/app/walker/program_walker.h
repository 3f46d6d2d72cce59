#pragma once

// A walk through the whole program, as a person with a keyboard and a mouse would take it: the
// real shell on a workspace, and from a seed a series of steps chosen from what the window shows
// at that moment (every control that takes the keyboard or a click, found in the widget tree),
// each followed by the checks below. Every failure comes with the steps that led to it, which
// play again with `replay`.
//
// The checks after each step:
//   alive        no Qt warning about a deleted or missing object, no nested loop left hanging
//   holds window with a dialog, sheet or question open, a window shortcut changes nothing behind
//   typed text   text typed into a dialog survives every way out but its own buttons, or a
//                "Discard changes?" question comes first; minimise and maximise do their own job
//   one press    a double click or a double Return or Space removes at most one row and calls no
//                function that changes something twice
//   keyboard     after a key the keyboard is on a shown, enabled control a person sees (not
//                covered, not a bare container), never nowhere, never thrown to the rail toggle
//   limits       no refusal reads "Please try again" or "has the wrong form"; a field pasted past
//                its limit keeps its text
//   hold         the longest hold of the window's event loop in each step, every one past
//                holdReportMs named with its step (a failure past holdLimitMs only where asked:
//                a shared machine holds its own)
//   isolates     nothing leaving the program (the clipboard, a document written, a request sent,
//                an address opened) carries a direction isolate, U+2066 to U+2069

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QMetaObject>

namespace walker {

enum class Workspace {
    seeded, // Acme Agency with Northwind (campaigns, reports, a conversation, knowledge), Globex and a right-to-left client
    empty,  // Acme Agency with one client and nothing in it
};

struct Options {
    quint32 seed = 20261218;
    int steps = 100;
    Workspace workspace = Workspace::seeded;
    // Steps to play instead of choosing them, as a report prints them (lines starting with '#'
    // and blank ones are skipped).
    QStringList replay;
    // The by-hand run: a hold of the event loop past holdLimitMs fails; otherwise it is reported.
    bool failOnHolds = false;
    int holdLimitMs = 100;
    // Every hold of at least this many milliseconds is named in the report with its step.
    int holdReportMs = 50;
    // Stops the walk early once this much time has gone (0: no limit), so a slow machine still
    // ends in time; the steps taken stay replayable.
    int timeBudgetMs = 0;
    // Prints each step as it is taken, so a crash leaves the way to it.
    bool echo = true;
};

struct Violation {
    QString check; // "alive", "holds window", "typed text", "one press", "keyboard", "limits", "hold", "isolates"
    QString what;
    int step = 0;  // after which step (1-based) it showed
    QString known; // the known fault it is, when it matches one (see known_faults.h)
};

struct Report {
    QList<Violation> violations;
    QStringList steps;   // as played: each replays
    QStringList reached; // the pages, dialogs, popups and questions seen
    QList<QPair<int, QString>> holds; // the longest holds (ms, step)
    QList<QPair<int, QString>> holdsOver; // every hold of holdReportMs or more (ms, step), in order
    int holdReportMs = 50;
    QStringList notes;   // what was seen but fails nothing (other warnings, nested loops closed)
    // Each kind of action tried (a click, a double Return, a paste past the limit, a way out of
    // typed text) and on which kinds of control or place, how many times.
    QMap<QString, QMap<QString, int>> coverage;
    int stepsTaken = 0;
    quint32 seed = 0;
    Workspace workspace = Workspace::seeded;

    // The violations not known, and the known ones.
    QList<Violation> unknown() const;
    QList<Violation> knownOnes() const;
    // Every violation with the steps to it, the reach and the holds, for a log.
    QString text() const;
    // The steps up to and including `step`, as a replay file.
    QString replayText(int step) const;
};

// The longest hold of the window's thread while it measures: the longest stretch between two
// turns of its event loop (the event dispatcher says when it wakes and when it is about to wait),
// so a hold anywhere counts (an input handled at once, a timer or a posted event on a later turn,
// a loop run in slices by the walk's own waits) while the time the loop sleeps does not, and the
// walk's sleeps between slices (10 ms) reach no hold anyone feels. It adds no event of its own,
// so the walk's timing is the program's.
class HoldMeter {
public:
    HoldMeter();
    ~HoldMeter();
    void start();   // from now
    void stop();    // to now
    qint64 longest() const { return m_longest; }
    qint64 longestAfter() const { return m_longestAfter; } // where the longest hold began, ms after start()

private:
    void turn(bool aboutToWait);
    QList<QMetaObject::Connection> m_connections;
    QElapsedTimer m_sinceTurn;
    QElapsedTimer m_sinceStart;
    qint64 m_longest = 0;
    qint64 m_longestAfter = 0;
    bool m_measuring = false;
    bool m_waiting = false;
};

Report walk(const Options &options);

// Reads options from the command line ("--seed N", "--steps N", "--empty", "--replay FILE",
// "--strict-holds", "--budget SECONDS", "--quiet"), after those from the environment
// (BRISKO_WALK_SEED, BRISKO_WALK_STEPS, BRISKO_WALK_REPLAY, BRISKO_WALK_STRICT_HOLDS).
Options optionsFrom(const QStringList &arguments, Options defaults);

} // namespace walker
