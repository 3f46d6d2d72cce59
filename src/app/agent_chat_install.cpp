/*
 * Registers two makers with the shell registry, one for the full-page session section and one for
 * the per-project panel, and each builds a ChatView when the shell asks for it. Services are
 * looked up in the tree at that moment, not at installation. The view reaches the shell only
 * through a port of callbacks, while a separate connection pushes the shell's session id into it
 * on each change. Tree and shell are captured by reference, so both must outlive the views.
 */
#include "src/app/agent_chat_install.h"

#include "src/app/service_tree.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/core/firebase/firebase_services.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/settings/services/ai_usage_service.h"
#include "src/widgets/ds/typed_drafts.h"

namespace {

ChatShellPort shellPort(ShellController &shell)
{
    ChatShellPort port;
    port.sessionId = [&shell] { return shell.sessionId(); };
    port.clearSession = [&shell] { shell.clearSession(); };
    port.retargetSession = [&shell](const QString &chatId, const QString &projectId) {
        shell.retargetSession(chatId, projectId);
    };
    // Reduces the optional to yes or no; the port hands out the prompt itself only through
    // consumePendingPrompt.
    port.hasPendingPrompt = [&shell] { return shell.pendingPrompt().has_value(); };
    port.consumePendingPrompt = [&shell] { return shell.consumePendingPrompt(); };
    port.pendingPromptTakesKeyboard = [&shell] { return shell.pendingPromptTakesKeyboard(); };
    // The connection is bound to the caller's context object, so Qt drops it when that object is
    // destroyed and onChange can't run on a dead view.
    port.subscribe = [&shell](QObject *context, std::function<void()> onChange) {
        return QObject::connect(&shell, &ShellController::changed, context, std::move(onChange));
    };
    port.notice = [](QWidget *anchor, const QString &text) { ToastOverlay::show(anchor, text, 4000); };
    return port;
}

// Runs once per view, so each gets its own port and callbacks over the same services.
ChatViewDeps depsOf(ServiceTree &tree, ShellController &shell)
{
    // The values are matched by position: a change to the order of ChatViewDeps' fields must be
    // repeated here.
    return ChatViewDeps{tree.get<ChatService>(),
                        &tree.get<AgentRunService>(),
                        tree.get<ChatController>(),
                        tree.get<ModelSelectionController>(),
                        tree.get<AccountScopeController>(),
                        &tree.get<IntegrationService>(),
                        [&fb = tree.get<FirebaseServices>()](QString projectId) {
                            // The empty argument is the organisation, which the settings page
                            // fills in instead; here usage is asked for by project.
                            return fetchAiUsage(fb, std::nullopt, std::move(projectId));
                        },
                        shellPort(shell),
                        tree.typedDrafts()};
}

} // namespace

void installAgentChat(ShellRegistry &registry, ServiceTree &tree)
{
    // The chat screens come and go with the section, the dock and the phone layout; what was
    // typed in their composers and on their proposals stays in the program's typed drafts.
    registry.setSectionScreen(ShellSection::session, [&tree](ShellScope &scope, QWidget *parent) -> QWidget * {
        // With no client selected there is nothing to chat about, so the maker returns null
        // instead of a view.
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        ShellController &shell = scope.context().shell;
        auto *view = new ChatView(depsOf(tree, shell), project->id, shell.sessionId(), false, parent);
        // The full page follows the shell's open chat.
        QObject::connect(&shell, &ShellController::changed, view, [view, &shell] { view->setChatId(shell.sessionId()); });
        return view;
    });
    registry.setProjectPanel(ShellRegistry::ProjectPanel::agentChat,
                             [&tree](ShellContext &context, const QString &projectId, QWidget *parent) -> QWidget * {
                                 ShellController &shell = context.shell;
                                 // Here true asks for the compact form; the full page above passes
                                 // false.
                                 auto *view = new ChatView(depsOf(tree, shell), projectId, shell.sessionId(), true, parent);
                                 // A project id of "p1" gives the name "dock-p1", which tells the
                                 // panels of different projects apart.
                                 view->setObjectName(QStringLiteral("dock-") + projectId);
                                 // Only the chat id follows the shell; the project stays the one
                                 // the panel was made for.
                                 QObject::connect(&shell, &ShellController::changed, view,
                                                  [view, &shell] { view->setChatId(shell.sessionId()); });
                                 return view;
                             });
}
