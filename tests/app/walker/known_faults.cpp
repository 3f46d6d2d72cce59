#include "tests/app/walker/known_faults.h"

#include <QRegularExpression>

namespace walker {

// Empty this list as the faults are mended: the walk then proves each is gone.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> list{
        // Known faults, each a kind the kit has a mechanism for, not yet used everywhere.
        {QStringLiteral("keyboard"), QStringLiteral("the keyboard is (nowhere|thrown to the rail toggle|on a bare container)"),
         QStringLiteral("after an action the keyboard goes to the rail toggle, nowhere, or onto a bare container")},
        {QStringLiteral("keyboard"), QStringLiteral("the keyboard is on .*(, covered by |, out of sight$)"),
         QStringLiteral("the keyboard lands on a control hidden under a header or a panel")},
        // Found by the walk beyond the faults above; to be looked into.
        {QStringLiteral("typed text"), QStringLiteral("^maximise did not maximise the window$"),
         QStringLiteral("beyond the list, not seen again: maximise with no dialog, popup or popover open left the window as it was once. "
                        "Nine later walks (3 100 steps, 35 maximise presses) did not repeat it; the one other maximise that "
                        "failed, under the New campaign sheet, was the sheet covering the window's buttons and is mended. It is not "
                        "the virtual display's: the walk runs on the offscreen platform, where maximise always takes effect")},
        // Found once the walk tried each kind of action on each kind of control; to be mended.
        {QStringLiteral("limits"), QStringLiteral("^QPlainTextEdit \"Describe the shot.* dropped a paste of \\d+ characters whole$"),
         QStringLiteral("beyond the list: the studio's brief drops a paste past its limit whole instead of stopping it at the limit")},
        {QStringLiteral("typed text"), QStringLiteral("dropped \".*\" from QLineEdit \"https://example\\.com\" in BriskoTextField$"),
         QStringLiteral("beyond the list: a section shortcut under the website import empties its typed address")},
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
