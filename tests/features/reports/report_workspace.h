/*
 * Seeding and inspection go through serverDb, while the application's own writes go through a
 * second Firestore, db, that checks each batch against the signed-in user. The constructor signs
 * up three accounts, stores both organisations and their projects through serverDb, then replaces
 * db and fb with ones that carry the check. A test then picks the user with actAs, works through
 * fb, and reads the stored result with report, serverReport or actionCount.
 */
#pragma once

// A local workspace for the report tests: organisation "o1" (its owner and a member) with the
// client "p1" "Harbor Goods", an outsider with a client "p2" of their own, the real local server
// and the application's writes behind the workspace's report rules, as in the program.

#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/reports/hosted_reports.h"

#include "server/functions/accounts_store.h"
#include "server/functions/report_rules.h"

#include "cloud/write_rules_backend.h"

struct ReportWorkspace : AccountsWorkspace {
    ReportWorkspace()
    {
        outsider = signUp(QStringLiteral("outsider@example.com")).uid;
        member = signUp(QStringLiteral("member@example.com")).uid;
        owner = signUp(QStringLiteral("owner@example.com")).uid;
        addOrganisation(QStringLiteral("o1"), owner, member);
        addOrganisation(QStringLiteral("o2"), outsider, {});
        serverDb->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")},
                                                              {QStringLiteral("name"), QStringLiteral("Harbor Goods")}});
        serverDb->doc(QStringLiteral("projects/p2")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o2")},
                                                              {QStringLiteral("name"), QStringLiteral("Elsewhere")}});
        cloud::Firestore *server = serverDb.get();
        cloud::EmbeddedAuth *accounts = auth.get();
        // The user is looked up inside the callback, at each batch, so a later actAs changes who
        // the next write is judged as; with nobody signed in the rules get nullopt. The callback
        // holds plain pointers, so serverDb and auth must not be replaced while db is in use.
        db = std::make_unique<cloud::Firestore>(std::make_shared<cloud::WriteRulesBackend>(
            backend, [server, accounts](const QList<cloud::Write> &writes) {
                const std::optional<cloud::User> user = accounts->currentUser();
                server::checkReportWrites(*server, user ? std::optional<QString>(user->uid) : std::nullopt, writes);
            }));
        // Built after db is replaced, so that the services write through the checked database.
        fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
    }

    void addOrganisation(const QString &id, const QString &ownerUid, const QString &memberUid)
    {
        serverDb->doc(QStringLiteral("organisations/") + id).setNow({{QStringLiteral("name"), id}, {QStringLiteral("ownerId"), ownerUid}});
        const auto add = [&](const QString &uid, const char *role) {
            server::accounts_store::membershipRef(*serverDb, id, uid)
                .setNow({{QStringLiteral("organisationId"), id}, {QStringLiteral("userId"), uid}, {QStringLiteral("role"), QLatin1String(role)}});
        };
        add(ownerUid, "owner");
        // An empty uid adds no member: "o2" is passed {} and so has its owner alone.
        if (!memberUid.isEmpty())
            add(memberUid, "member");
    }

    // Signs in as "owner", "member" or "outsider"; anything else signs out.
    void actAs(const QString &who)
    {
        if (auth->currentUser())
            auth->signOut();
        if (who == QLatin1String("owner") || who == QLatin1String("member") || who == QLatin1String("outsider"))
            signInAs(who + QStringLiteral("@example.com"));
    }

    QString uidOf(const QString &who) const
    {
        // Any other name, even an empty one, gives the outsider's uid, whereas actAs leaves nobody
        // signed in for it.
        return who == QLatin1String("owner") ? owner : who == QLatin1String("member") ? member : outsider;
    }

    QVariantMap report(const QString &id, const QString &project = QStringLiteral("p1")) const
    {
        return serverDb->doc(QStringLiteral("projects/%1/reports/%2").arg(project, id)).getNow().data();
    }
    cloud::DocumentReference serverReport(const QString &id, const QString &project = QStringLiteral("p1")) const
    {
        return serverDb->doc(QStringLiteral("projects/%1/reports/%2").arg(project, id));
    }
    // Looks under "p1" only, unlike report and serverReport, which take a project.
    int actionCount(const QString &id) const
    {
        return int(serverDb->collection(QStringLiteral("projects/p1/reports/%1/actions").arg(id)).getNow().size());
    }

    // Initialised before the constructor's body runs, so serverDb must already be set by the base.
    HostedReports hosted{*serverDb};
    QString owner, member, outsider;
};
