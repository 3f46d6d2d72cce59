#include "src/app/shell/shell_chrome_install.h"

#include "src/app/service_tree.h"
#include "src/app/shell/agent_dock.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/command_palette.h"
#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_scope.h"

ShellChromeServices shellChromeServices(ServiceTree &services)
{
    Q_UNUSED(services);
    return {};
}

void installShellChrome(ShellRegistry &registry, ShellChromeServices services)
{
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
    if (services.campaigns)
        registry.setPaletteSource(ShellRegistry::PaletteGroup::campaigns, services.campaigns);
}
