#include "tests/app/walker/known_faults.h"

#include <QRegularExpression>

namespace walker {

// Empty this list as the faults are mended: the walk then proves each is gone.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> list{
        // The studio's own popovers (its model menu, its jobs tray) place the keyboard by their own
        // code as they close or choose: on the panel's view behind them, or on a stage tool under
        // the jobs tray. Seen only there in ten walks of 800 steps, before the studio's popovers
        // became the kit's popover; the window's guard leaves a view given the keyboard by code as
        // a reading place. To be walked again.
        {QStringLiteral("keyboard"),
         QStringLiteral("^after .* the keyboard is (on a bare container: QScrollArea \"studio-(output|brief)-scroll\" in Studio(Output|Brief)Panel"
                        "|on StudioTap \"[^\"]*\" in StudioStageToolbar, covered by StudioJobsTray \"studio-jobs-tray\" in StudioPopoverCard)$"),
         QStringLiteral("the studio's own popover leaves the keyboard on its panel's view, or on a stage tool under the jobs tray, as it closes")},
        // Found by the wider walk once it reached the file dialogs more often: the name field of
        // Qt's own file dialog (opened by an export or an upload) drops a paste past its length
        // whole; the program sets no limit of its own there. Not looked into yet.
        {QStringLiteral("limits"), QStringLiteral("^QLineEdit \"fileNameEdit\" in BriskoApp dropped a paste of \\d+ characters whole$"),
         QStringLiteral("beyond the list: the file dialog's name field drops a long paste whole")},
        // Found by the sanitized walk in CI once the walk stopped counting late second presses as
        // presses of their own: the walk's Tab put the keyboard on a control outside an open popover
        // (the chat's model menu) or under the agent dock's tabs, and Return left it under them.
        // A person's Tab stays inside the popover; to be looked into.
        {QStringLiteral("keyboard"),
         QStringLiteral("^after Return the keyboard is on (ComposerInput \"Ask anything\" in ChatComposer, covered by PopoverFooter \"PopoverFooter\" in ModelMenu"
                        "|.*, covered by DockTabButton \"[^\"]*\" in AgentDock)$"),
         QStringLiteral("after the walk put the keyboard outside an open popover or under the dock's tabs, Return leaves it covered there")},
        // Found by the walk beyond the faults listed when it was built; to be looked into.
        {QStringLiteral("typed text"), QStringLiteral("^maximise did not maximise the window$"),
         QStringLiteral("beyond the list, not seen again: maximise with no dialog, popup or popover open left the window as it was once. "
                        "Nine later walks (3 100 steps, 35 maximise presses) did not repeat it, nor did about 540 more (two "
                        "walks replayed with a maximise after every second step, three new walks, and a maximise right after "
                        "a minimise, the window's close, the dock's and the rail's toggles, a double click on the bar, Send "
                        "feedback and the palette); the one other maximise that "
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
