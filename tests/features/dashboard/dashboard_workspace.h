#pragma once

// A local workspace for the dashboard tests: organisation "o1" (owner@example.com, with
// member@example.com), an outsider with no membership, and the client "p1", reached through the
// real local server; the application's direct writes pass the workspace's write rules, as in the
// program. Signed in as the member.

#include "tests/features/accounts/accounts_workspace.h"

#include "server/functions/accounts_store.h"
#include "server/functions/dashboard_functions.h"
#include "server/functions/knowledge_rules.h"

#include "cloud/write_rules_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

struct DashboardWorkspace : AccountsWorkspace {
    DashboardWorkspace()
    {
        outsider = signUp(QStringLiteral("outsider@example.com")).uid;
        owner = signUp(QStringLiteral("owner@example.com")).uid;
        member = signUp(QStringLiteral("member@example.com")).uid;
        serverDb->doc(QStringLiteral("organisations/o1"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Acme Agency")}, {QStringLiteral("ownerId"), owner}});
        for (const auto &[uid, role] : {std::pair{owner, QStringLiteral("owner")}, std::pair{member, QStringLiteral("member")}}) {
            server::accounts_store::membershipRef(*serverDb, QStringLiteral("o1"), uid)
                .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), uid},
                         {QStringLiteral("role"), role}});
        }
        serverDb->doc(QStringLiteral("projects/p1"))
            .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Northwind")}});
        cloud::Firestore *server = serverDb.get();
        cloud::EmbeddedAuth *accounts = auth.get();
        db = std::make_unique<cloud::Firestore>(std::make_shared<cloud::WriteRulesBackend>(
            backend, [server, accounts](const QList<cloud::Write> &writes) {
                const std::optional<cloud::User> user = accounts->currentUser();
                const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
                server::checkKnowledgeWrites(*server, uid, writes);
                server::checkDashboardWrites(*server, uid, writes);
            }));
        fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
    }

    // Signs in as "owner", "member" or "outsider"; anything else signs out.
    void actAs(const QString &who)
    {
        if (auth->currentUser())
            auth->signOut();
        if (who == QLatin1String("owner") || who == QLatin1String("member") || who == QLatin1String("outsider"))
            signInAs(who + QStringLiteral("@example.com"));
    }

    QString owner, member, outsider;
};

// Runs the event loop until `done` holds or a minute passes; returns whether it holds.
template <typename Pred>
bool spinUntil(Pred done)
{
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}
