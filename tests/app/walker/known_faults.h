#pragma once

// The faults the walker is known to meet in today's program, each with the check that finds it
// and a pattern of its message. A violation matching one is reported as known and fails nothing;
// every other one fails the walk. Once a fault is mended its entry goes, and the walk proves it.

#include <QList>
#include <QString>

namespace walker {

struct KnownFault {
    QString check;   // as Violation::check
    QString pattern; // a regular expression over Violation::what
    QString fault;   // the fault, in a user's words
};

const QList<KnownFault> &knownFaults();

// The fault `what` (found by `check`) is, or empty.
QString knownFaultOf(const QString &check, const QString &what);

} // namespace walker
