#pragma once

// Ana's workspace, as the whole-program shell tests start from it: the organisation
// "Acme Agency" with its client "Northwind".

#include "tests/features/accounts/accounts_workspace.h"

#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"

struct AcmeWorkspace {
    AccountsWorkspace ws;
    cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    Organisation organisation = awaitTask(OrganisationService(*ws.fb).createOrganisation(QStringLiteral("Acme Agency"), user.uid));
    Project northwind = awaitTask(ProjectService(*ws.fb).createProject(organisation.id, QStringLiteral("Northwind"), {}));
};
