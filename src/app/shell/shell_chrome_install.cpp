/*
 * Supplies the shell's chrome with data and registers the widgets that make it up. One function
 * wraps two service streams in plain callbacks, so the chrome bar, dock and palette receive counts
 * and rows instead of service types. The other stores factories and callbacks in the registry, and
 * these build a widget or open the palette only when called. The service tree is held by pointer,
 * so it must outlive the returned functions.
 */
#include "src/app/shell/shell_chrome_install.h"

#include "src/app/service_tree.h"
#include "src/app/shell/agent_dock.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/command_palette.h"
#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"

ShellChromeServices shellChromeServices(ServiceTree &services)
{
    // The services are looked up when a stream first opens, not while the root is built.
    ServiceTree *tree = &services;
    ShellChromeServices out;
    // Turns each pending list into its size; the error's details are dropped, so the caller learns
    // only that the stream failed.
    out.pending = [tree](const QString &projectId, std::function<void(int)> onCount, std::function<void()> onError) {
        return tree->get<CampaignActionService>().watchPending(
            projectId, [onCount](const QList<AgentAction> &pending) { onCount(int(pending.size())); },
            [onError](const cloud::Error &) { onError(); });
    };
    out.campaigns = [tree](ShellContext &, const QString &projectId,
                           std::function<void(QList<ShellRegistry::PaletteRow>)> onRows) {
        return tree->get<CampaignService>().watchCampaigns(
            projectId,
            [onRows](const QList<Campaign> &campaigns) {
                // Each update hands over a complete new list, so rows never pile up between
                // updates.
                QList<ShellRegistry::PaletteRow> rows;
                rows.reserve(campaigns.size());
                for (const Campaign &campaign : campaigns)
                    rows.append({campaign.name, label(campaign.platform)});
                onRows(rows);
            },
            [projectId](const cloud::Error &error) {
                // The group stays as it was (empty until a list arrives).
                qWarning().noquote() << QStringLiteral("[shell] campaigns of ") + projectId
                                            + QStringLiteral(" unavailable to the palette: ") + error.code();
            });
    };
    return out;
}

void installShellChrome(ShellRegistry &registry, ShellChromeServices services)
{
    // Both factories below capture their own copy, so neither depends on the services argument
    // after this function returns.
    const PendingCountWatch pending = services.pending;
    registry.setSlot(ShellRegistry::Slot::chromeBar, [pending](ShellScope &scope, QWidget *parent) -> QWidget * {
        return new ChromeBar(scope, pending, parent);
    });
    registry.setSlot(ShellRegistry::Slot::agentDock, [pending](ShellScope &scope, QWidget *parent) -> QWidget * {
        return new AgentDock(scope, pending, parent);
    });
    registry.setPaletteOpener([](ShellScope &scope, QWidget *anchor, std::optional<QString> projectId) {
        GlobalCommandPalette::open(anchor, scope.context(), std::move(projectId), scope.projects());
    });
    registry.setPhoneShell([](ShellContext &context, const Organisation &organisation, QWidget *parent) -> QWidget * {
        return new PhoneShell(context, organisation, parent);
    });
    // An empty source is not registered, which lets a caller install the chrome without campaigns.
    if (services.campaigns)
        registry.setPaletteSource(ShellRegistry::PaletteGroup::campaigns, services.campaigns);
}
