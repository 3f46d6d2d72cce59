#pragma once

// A complete local workspace for the campaign tests: the embedded database, accounts, the local
// server with every workspace function and the application's own server-functions client, plus
// one organisation ("o1", owned by owner@example.com, with member@example.com) and its client
// project "p1". outsider@example.com has an account and no membership.

#include "tests/features/accounts/accounts_workspace.h"

#include "server/functions/accounts_store.h"

#include <QCoreApplication>
#include <QEventLoop>

struct CampaignWorkspace : AccountsWorkspace {
    CampaignWorkspace()
    {
        ownerUid = signUp(QStringLiteral("owner@example.com")).uid;
        memberUid = signUp(QStringLiteral("member@example.com")).uid;
        outsiderUid = signUp(QStringLiteral("outsider@example.com")).uid;
        serverDb->doc(QStringLiteral("organisations/o1"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Agency")}, {QStringLiteral("ownerId"), ownerUid}});
        for (const auto &[uid, role] : {std::pair{ownerUid, QStringLiteral("owner")}, std::pair{memberUid, QStringLiteral("member")}}) {
            server::accounts_store::membershipRef(*serverDb, QStringLiteral("o1"), uid)
                .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), uid},
                         {QStringLiteral("role"), role}});
        }
        serverDb->doc(QStringLiteral("projects/p1"))
            .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Acme")}});
        signInAs(QStringLiteral("member@example.com"));
    }

    QString ownerUid;
    QString memberUid;
    QString outsiderUid;
};

// Lets queued events (listener deliveries, zero timers) run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
