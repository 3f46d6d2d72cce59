#pragma once

// The desktop shell with its own chrome (chrome bar, agent dock, command palette, phone layout)
// over a workspace with one user, the organisation "Acme Agency" and its client "Northwind".

#include "tests/features/accounts/sign_in/sign_in_fixture.h"

#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_chrome_install.h"
#include "src/app/shell/shell_scope.h"

#include <QTest>

struct ChromeFixture : SignInFixture {
    cloud::User user;
    Organisation organisation;
    Project project;
    QStringList notices;

    explicit ChromeFixture(ShellChromeServices services = {})
    {
        user = workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        organisation = awaitTask(organisationService.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        project = awaitTask(projectService.createProject(organisation.id, QStringLiteral("Northwind"), {}));
        installShellChrome(registry, std::move(services));
        registry.setNoticeShower([this](QWidget *, const QString &text, int) { notices << text; });
        shell.setStage(ShellStage::ready);
    }

    // A desktop shell at 1400 × 800 with the projects delivered.
    std::unique_ptr<AppShell> desktop(int width = 1400)
    {
        auto appShell = std::make_unique<AppShell>(context, QList<Organisation>{organisation});
        appShell->resize(width, 800);
        appShell->show();
        AppShell *raw = appShell.get();
        if (!QTest::qWaitFor([raw] { return !raw->body() || raw->body()->scope().projects().size() == 1; }, 60000))
            qWarning("the shell's projects did not arrive within a minute");
        return appShell;
    }
};
