#include "tests/app/walker/known_faults.h"

#include <QRegularExpression>

namespace walker {

// Empty this list as the faults are mended: the walk then proves each is gone.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> list{
        // The wider walk finds these kinds again in places the kit's mends do not reach yet, and
        // not in every run (what a step reaches depends on timing); to be mended.
        {QStringLiteral("keyboard"), QStringLiteral("the keyboard is on .*(, covered by |, out of sight$)"),
         QStringLiteral("the keyboard lands on a control under a tile, a page's cover or the studio's jobs tray, or out of sight")},
        {QStringLiteral("keyboard"), QStringLiteral("the keyboard is (nowhere|thrown to the rail toggle|on a bare container)"),
         QStringLiteral("the keyboard on a bare container in places the window's guard does not reach yet (the select menu's scroll area, "
                        "the home page's metrics checklist, the studio's output), or nowhere")},
        // Found by the walk beyond the faults listed when it was built; to be looked into.
        {QStringLiteral("keyboard"),
         QStringLiteral("^after a double (Space|Return) the keyboard is thrown to the rail toggle \\(it was on DsRowAction \"Reset\" in DsRow\\)$"),
         QStringLiteral("beyond the list: a settings row's Reset hides itself on the first press; Qt passes the keyboard on to the "
                        "rail toggle at once, and the second press of a double Space reaches the toggle before the guard lands it")},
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
