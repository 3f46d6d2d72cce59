#pragma once

// A local workspace with one organisation ("o1": its owner and a member), an outsider, and the
// organisation's client "p1", reached through the real local server.

#include "tests/features/accounts/accounts_workspace.h"

#include "server/functions/accounts_store.h"
#include "server/functions/knowledge_rules.h"

#include "cloud/write_rules_backend.h"

struct KnowledgeWorkspace : AccountsWorkspace {
    KnowledgeWorkspace()
    {
        outsider = signUp(QStringLiteral("outsider@example.com")).uid;
        member = signUp(QStringLiteral("member@example.com")).uid;
        owner = signUp(QStringLiteral("owner@example.com")).uid;
        serverDb->doc(QStringLiteral("organisations/o1")).setNow({{QStringLiteral("name"), QStringLiteral("Acme")}, {QStringLiteral("ownerId"), owner}});
        for (const auto &[uid, role] : {std::pair{owner, QStringLiteral("owner")}, std::pair{member, QStringLiteral("member")}}) {
            server::accounts_store::membershipRef(*serverDb, QStringLiteral("o1"), uid)
                .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), uid},
                         {QStringLiteral("role"), role}});
        }
        serverDb->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Northwind")}});
        // The application's writes pass the workspace's rules, as in the program.
        cloud::Firestore *server = serverDb.get();
        cloud::EmbeddedAuth *accounts = auth.get();
        db = std::make_unique<cloud::Firestore>(std::make_shared<cloud::WriteRulesBackend>(
            backend, [server, accounts](const QList<cloud::Write> &writes) {
                const std::optional<cloud::User> user = accounts->currentUser();
                server::checkKnowledgeWrites(*server, user ? std::optional<QString>(user->uid) : std::nullopt, writes);
            }));
        fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
    }

    // Signs in as one of "owner", "member", "outsider"; anything else signs out.
    void actAs(const QString &who)
    {
        if (auth->currentUser())
            auth->signOut();
        if (who == QLatin1String("owner") || who == QLatin1String("member") || who == QLatin1String("outsider"))
            signInAs(who + QStringLiteral("@example.com"));
    }

    QVariantMap card(const QString &id) const
    {
        return serverDb->doc(QStringLiteral("projects/p1/knowledge/") + id).getNow().data();
    }
    // The client's cards, read now (an owned list: safe to loop over).
    QList<cloud::DocumentSnapshot> cards() const
    {
        return serverDb->collection(QStringLiteral("projects/p1/knowledge")).getNow().docs();
    }
    int cardCount() const { return int(serverDb->collection(QStringLiteral("projects/p1/knowledge")).getNow().size()); }

    QString owner, member, outsider;
};
