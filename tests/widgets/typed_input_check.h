#pragma once

// The check shared by the screens that must keep what a person typed: type into the screen, do
// the disruptive things one after the other (scroll the row away and back, resize through a
// breakpoint, leave the section and come back, reopen), and after each read every field back.
//
//     const QStringList lost = typed_input::lostAfter(fields, {{"scrolled away", [&] { ... }}});
//     QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
//
// A field reads the screen as it is at that moment (a disruption may have made new widgets), and
// reads none while the screen shows no such field.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>
#include <utility>

namespace typed_input {

struct Field {
    QString name;
    QString value;                                 // what is typed
    std::function<void(const QString &)> type;     // types it into the screen as it is now
    std::function<std::optional<QString>()> read;  // what the screen shows now
};

using Step = std::pair<QString, std::function<void()>>; // what is done, and doing it

inline QStringList mismatches(const QList<Field> &fields, const QString &when)
{
    QStringList out;
    for (const Field &field : fields) {
        const std::optional<QString> shown = field.read();
        if (shown != field.value)
            out << QStringLiteral("%1, %2: reads %3, typed \"%4\"")
                       .arg(when, field.name, shown ? QLatin1Char('"') + *shown + QLatin1Char('"') : QStringLiteral("no field"),
                            field.value);
    }
    return out;
}

// Types every field, then runs the steps in order; after each one waits (up to `waitMs`) for every
// field to read what was typed. Gives the fields that did not, after the first step that lost
// any; empty when everything survived.
inline QStringList lostAfter(const QList<Field> &fields, const QList<Step> &steps, int waitMs = 5000)
{
    for (const Field &field : fields)
        field.type(field.value);
    // A screen that never took the typing would make every later reading prove nothing.
    if (QStringList before = mismatches(fields, QStringLiteral("as typed")); !before.isEmpty())
        return before;
    for (const auto &[what, run] : steps) {
        run();
        // Whether the wait ran out is read from the fields themselves, just below.
        static_cast<void>(QTest::qWaitFor([&] { return mismatches(fields, what).isEmpty(); }, waitMs));
        if (QStringList lost = mismatches(fields, QStringLiteral("after ") + what); !lost.isEmpty())
            return lost;
    }
    return {};
}

} // namespace typed_input
