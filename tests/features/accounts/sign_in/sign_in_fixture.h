/*
 * Builds a workspace and, on top of it, the services, controllers and shell context that a sign-in
 * test passes to its screen, all sharing the workspace's one database handle.
 */
#pragma once

// The services, controllers and registry the gates and sign-in screens use, over a complete
// local workspace (embedded database and accounts, local server).

#include "tests/features/accounts/accounts_workspace.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/services/chat_service.h"

// The order of the members matters: controllers hold services, and the context is built last from
// everything above it. Destruction runs the other way round.
struct SignInFixture {
    AccountsWorkspace workspace;
    AuthService authService{*workspace.fb};
    AuthController authController{authService};
    OrganisationService organisationService{*workspace.fb};
    OrganisationController organisationController{organisationService};
    ProjectService projectService{*workspace.fb};
    ChatService chatService{*workspace.fb};
    ShellController shell;
    // The function given to the theme controller answers false every time, so it does not depend
    // on the machine the tests run on.
    ThemeController theme{[] { return false; }};
    ShellRegistry registry;
    ShellContext context{*workspace.fb, authService, authController, organisationService, organisationController,
                         projectService, chatService, shell, theme, registry};
};
