#include "tests/app/walker/known_faults.h"

#include <QRegularExpression>

namespace walker {

// Empty this list as the faults are mended: the walk then proves each is gone.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> list{
        // Seen once in ten walks of 800 steps (seed 1, step 140): a Tab in the agent dock as it
        // slides shut after "Hide agent" left the keyboard on the shell's container; not looked
        // into yet.
        {QStringLiteral("keyboard"), QStringLiteral("^after Tab the keyboard is on a bare container: QWidget \"QWidget\" in ShellBody$"),
         QStringLiteral("a Tab in the agent dock as it slides shut leaves the keyboard on the shell's container")},
        // Seen again on a loaded machine at this round's end: the first Reject's decision takes the
        // card away and the keyboard to the next card's Reject before the second Return of a double
        // one is handled; the gate is the proposal's own, so the next card decides too. Gating by
        // the list breaks deciding two cards at once by two clicks; to be mended.
        {QStringLiteral("one press"),
         QStringLiteral("^a double (Return|Space) on AgentQuietButton \"Reject\" in AgentCardFooter called executeReportAction 2 times$"),
         QStringLiteral("a double Return (or Space) on a report recommendation's Reject can decide the next card too, on a loaded machine")},
        // Found by the walk beyond the faults listed when it was built; to be looked into.
        {QStringLiteral("typed text"), QStringLiteral("^maximise did not maximise the window$"),
         QStringLiteral("beyond the list, not seen again: maximise with no dialog, popup or popover open left the window as it was once. "
                        "Nine later walks (3 100 steps, 35 maximise presses) did not repeat it; the one other maximise that "
                        "failed, under the New campaign sheet, was the sheet covering the window's buttons and is mended. It is not "
                        "the virtual display's: the walk runs on the offscreen platform, where maximise always takes effect")},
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
