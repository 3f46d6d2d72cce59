#include "tests/app/walker/known_faults.h"

#include <QRegularExpression>

namespace walker {

// Empty this list as the faults are mended: the walk then proves each is gone.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> list{
        // Found by the walk beyond the faults listed when it was built; to be looked into.
        {QStringLiteral("typed text"), QStringLiteral("^close closed .* without asking$"),
         QStringLiteral("beyond the list: the window's close throws away what was typed in Send feedback without asking")},
        {QStringLiteral("keyboard"),
         QStringLiteral("^after a double (Space|Return) the keyboard is thrown to the rail toggle \\(it was on DsRowAction \"Reset\" in DsRow\\)$"),
         QStringLiteral("beyond the list: a settings row's Reset hides itself on the first press; Qt passes the keyboard on to the "
                        "rail toggle at once, and the second press of a double Space reaches the toggle before the guard lands it")},
        {QStringLiteral("typed text"), QStringLiteral("^maximise did not maximise the window$"),
         QStringLiteral("beyond the list, cause not found: maximise with no dialog, popup or popover open left the window as it was")},
    };
    return list;
}

QString knownFaultOf(const QString &check, const QString &what)
{
    for (const KnownFault &known : knownFaults()) {
        if (known.check == check && QRegularExpression(known.pattern).match(what).hasMatch())
            return known.fault;
    }
    return {};
}

} // namespace walker
