/*
 * Builds a workspace on disk once and then works on throwaway copies of it, so that a test can
 * change anything without spoiling the next one. makeTemplate() goes through the private
 * constructor: open the folder, sign the accounts up, seed the documents. The public constructor
 * copies that folder, opens the copy and looks the uids up again. Both share open(), which leaves
 * two handles on one store: serverDb, which seeds and inspects without the rules, and db, which
 * answers as whoever auth has signed in. A test calls actAs(), works through db or fb, and then
 * looks at the result with dump(), exists() or field().
 */
#pragma once

// A workspace for the rules tests: the program's database handle checked by the workspace's rules
// exactly as in the program (server::rulesCheckedBackend), and seven identities. The accounts and
// documents are written once into a template folder, which each test copies:
//   owner      owns "Acme Agency" (o1)             member     a member of o1
//   rival      owns "Rival Agency" (o2, client p2) outsider   signed in, in no organisation
//   signedOut  nobody signed in
//   disabled   a member of o1 whose account was disabled while signed in
//   deleted    a member of o1 whose account was deleted while signed in
// o1 has the client p1 with a chat c1 (a prompt m1 and a reply a1 by the agent), a knowledge card,
// the member's linked account, connection attempt and found account, a report, a synced campaign,
// an action waiting for approval, a studio run, and an invitation; a release is announced.

#include "tests/features/accounts/accounts_workspace.h"

#include "server/functions/workspace_functions.h"
#include "server/workspace_server.h"
#include "server/functions/direct_write_rules.h"
#include "server/functions/workspace_rules.h"

#include "cloud/field_value.h"
#include "cloud/timestamp.h"
#include "server/functions/ai_usage_counters.h"

#include <QDir>
#include <QTemporaryDir>

struct RulesWorkspace {
    static QStringList identities()
    {
        return {QStringLiteral("owner"),     QStringLiteral("member"),   QStringLiteral("rival"),  QStringLiteral("outsider"),
                QStringLiteral("signedOut"), QStringLiteral("disabled"), QStringLiteral("deleted")};
    }

    // Writes the accounts and the seeded documents into `folder` once and closes them again.
    static void makeTemplate(const QString &folder)
    {
        // The Fresh tag picks the private constructor, which works in `folder` itself; without it
        // this would call the copying one. `ws` is destroyed on return, so its handles are gone
        // before a test copies the files.
        RulesWorkspace ws(folder, Fresh{});
    }

    // A copy of the template's workspace, opened.
    explicit RulesWorkspace(const QString &templateFolder)
    {
        // The copy comes before open(): QFile::copy() does not overwrite, so a file already made
        // by opening the store would stay in place of the template's.
        copyFolder(templateFolder, dir.path());
        open(dir.path());
        // The uids were given at sign-up, in the template, so a copy finds them by e-mail.
        // "signedOut" matches no account and gets no entry.
        for (const QString &who : identities()) {
            if (const std::optional<cloud::User> user = auth->userByEmail(who + QStringLiteral("@example.com")))
                uids.insert(who, user->uid);
        }
    }

    // Gives an empty string for "signedOut" and for a name that is not in identities().
    QString uid(const QString &who) const { return uids.value(who); }

    // Signs in as one of identities(); "disabled" and "deleted" lose their account once signed in.
    void actAs(const QString &who)
    {
        // The last identity's session ends first, so that "signedOut" really leaves nobody signed
        // in.
        if (auth->currentUser())
            auth->signOut();
        if (who == QLatin1String("signedOut"))
            return;
        // Waits until the sign-in is done before the account is disabled or deleted below. The
        // order makes the case: a session that began on a good account and outlives it. The change
        // lands in this workspace's own copy, so the template keeps the account.
        awaitTask(auth->signIn(who + QStringLiteral("@example.com"), QStringLiteral("secret123")));
        if (who == QLatin1String("disabled"))
            auth->setUserDisabled(uid(who), true);
        else if (who == QLatin1String("deleted"))
            auth->deleteUserById(uid(who));
    }

    // Every stored document by path: what a refused commit must leave as it was.
    QMap<QString, QVariantMap> dump() const
    {
        // Sorted by path, so two dumps taken before and after a commit can be compared as a whole.
        // Reads go through serverDb and so do not depend on who is signed in.
        QMap<QString, QVariantMap> all;
        // Top-level collections only; chats, reports and the like are reached below their project.
        // A new top-level collection has to be added here, or changes in it go unnoticed.
        for (const char *collection : {"organisations", "organisation_members", "users", "projects", "oauth_states", "feedback",
                                       "app_config", "org_invites", "studio_jobs", "studio_assets", "studio_brand_kits",
                                       "analytics_batches", "analytics_log", "analytics_kept"}) {
            cloud::QuerySpec everything;
            everything.collection = {QString::fromLatin1(collection)};
            for (const auto &[document, data] : serverDb->backend()->runQuery(everything)) {
                all.insert(document.join(u'/'), data);
                // Subcollections do not come with their parent's query, so each document's
                // descendants are read one by one. A path without data is entered as an empty map,
                // so it still counts in a comparison.
                for (const QStringList &below : server::documentsBelow(*serverDb->backend(), document))
                    all.insert(below.join(u'/'), serverDb->backend()->readDocument(below).data.value_or(QVariantMap()));
            }
        }
        return all;
    }

    bool exists(const QString &path) const { return serverDb->doc(path).getNow().exists(); }
    // `dotted` reaches into nested maps: "metrics.spend" of projects/p1/reports/r1 is 1200 in the
    // seed.
    QVariant field(const QString &path, const QString &dotted) const { return serverDb->doc(path).getNow().get(dotted); }

    // A fixed moment instead of the clock, so seeded documents hold the same times on every run.
    static QVariant stamp() { return QVariant::fromValue(cloud::Timestamp::fromMillis(1'760'000'000'000)); }

    // Declaration order matters here, since members are destroyed in reverse: fb and functions go
    // before the server, db before the serverDb it wraps, auth after everything that refers to it,
    // and the temporary folder last, once nothing has files open in it.
    QTemporaryDir dir;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> appCheck;
    std::unique_ptr<cloud::Firestore> serverDb;
    std::unique_ptr<cloud::Firestore> db;
    std::unique_ptr<server::WorkspaceServer> server;
    HttpFunctionsPlatform functions{std::make_shared<CallableHttpTransport>()};
    std::unique_ptr<FirebaseServices> fb;
    // Identity name to uid, filled by whichever constructor ran.
    QHash<QString, QString> uids;

private:
    struct Fresh {};

    // Accounts come before documents, because seed() writes their uids into ids and fields.
    RulesWorkspace(const QString &folder, Fresh)
    {
        open(folder);
        for (const QString &who : identities()) {
            if (who != QLatin1String("signedOut"))
                uids.insert(who, awaitTask(auth->signUp(who + QStringLiteral("@example.com"), QStringLiteral("secret123"))).uid);
        }
        // Ends the session left by the sign-ups, so the template is stored with nobody signed in.
        auth->signOut();
        seed();
    }

    static void copyFolder(const QString &from, const QString &to)
    {
        QDir source(from);
        // Makes missing parents too, and does not mind a folder that exists, as the temporary one
        // does.
        QDir().mkpath(to);
        // Hidden entries are asked for by name because QDir leaves them out otherwise.
        // NoDotAndDotDot keeps the recursion from entering the folder itself or its parent.
        for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString target = QDir(to).filePath(entry.fileName());
            if (entry.isDir())
                copyFolder(entry.filePath(), target);
            else
                QFile::copy(entry.filePath(), target);
        }
    }

    // The program's pieces on the workspace in `folder`, the database handle checked by the rules.
    void open(const QString &folder)
    {
        // The hashing cost is paid at every sign-up and sign-in, thus six times for the template
        // and once for nearly every actAs(); a high count would slow the whole suite.
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        auth = cloud::openEmbeddedAuth(folder, options);
        appCheck = cloud::openEmbeddedAppCheck(folder);
        // The documents live in "db" and the uploaded files in "files", below the folder that
        // holds the accounts, which is why copyFolder() has to recurse.
        serverDb = cloud::openEmbeddedWorkspace(QDir(folder).filePath(QStringLiteral("db")), server::workspaceOpenOptions());
        server = std::make_unique<server::WorkspaceServer>(*auth, *appCheck);
        // The server gets its database, its file folder and its functions before start() below, so
        // no call can arrive at a half-equipped server.
        server->setFirestore(serverDb.get());
        server->setFileFolder(QDir(folder).filePath(QStringLiteral("files")));
        server::registerWorkspaceFunctions(server->registry());
        functions.setProjectId(QStringLiteral("brisko-test"));
        // start() runs here, and what it returns becomes the region, which ties the functions
        // client to this very server.
        functions.setRegion(server->start());
        cloud::Auth *client = auth.get();
        // The token is fetched at the time of asking, not stored, so a call made after actAs()
        // carries the new identity. The lambda holds a plain pointer, which stays good because
        // auth is declared before functions and outlives it.
        functions.setIdTokenSource([client] { return currentIdToken(client); });
        // Wraps the store that serverDb already has open instead of opening it again, so a write
        // through either handle is seen by the other.
        db = std::make_unique<cloud::Firestore>(server::rulesCheckedBackend(*serverDb, *auth));
        // fb is given db, not serverDb: feature code driven through it meets the rules as it would
        // in the program.
        fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
    }

    // Only queues the write, and only works while seed() runs, since m_seed is null at other
    // times.
    void set(const QString &path, const QVariantMap &data) { m_seed->set(serverDb->doc(path), data); }

    // The document id joins organisation and uid, "o1_" and then the member's uid, so one person
    // has at most one membership in an organisation. The uid must be known by now.
    void member(const QString &organisationId, const QString &who, const QString &role)
    {
        set(QStringLiteral("organisation_members/%1_%2").arg(organisationId, uid(who)),
            {{QStringLiteral("organisationId"), organisationId}, {QStringLiteral("userId"), uid(who)}, {QStringLiteral("role"), role}});
    }

    // One commit: each commit waits for the disk.
    void seed()
    {
        cloud::WriteBatch batch = serverDb->batch();
        // Lends the local batch to set() and member(); the pointer must not outlive this function.
        m_seed = &batch;
        const auto text = [](const char *s) { return QString::fromUtf8(s); };
        set(text("organisations/o1"), {{text("name"), text("Acme Agency")}, {text("ownerId"), uid(text("owner"))},
                                       {text("createdAt"), stamp()}, {text("aiUsage"), server::aiUsageDefaults()}});
        set(text("organisations/o2"), {{text("name"), text("Rival Agency")}, {text("ownerId"), uid(text("rival"))},
                                       {text("createdAt"), stamp()}, {text("aiUsage"), server::aiUsageDefaults()}});
        // The owner is named twice, by ownerId on the organisation and by a membership with the
        // role "owner".
        member(text("o1"), text("owner"), text("owner"));
        // "disabled" and "deleted" get the same membership as "member", so only the state of their
        // accounts tells the three apart. "outsider" gets none.
        for (const char *who : {"member", "disabled", "deleted"})
            member(text("o1"), text(who), text("member"));
        member(text("o2"), text("rival"), text("owner"));
        // Only these two have a users document. A test that needs one for another identity has to
        // write it itself.
        for (const char *who : {"owner", "member"}) {
            set(text("users/") + uid(text(who)),
                {{text("email"), QString(text(who) + text("@example.com"))}, {text("displayName"), text(who)}, {text("createdAt"), stamp()},
                 {text("aiUsage"), server::aiUsageDefaults()}, {text("legalAcceptedVersion"), text("2025-01")},
                 {text("legalAcceptedAt"), stamp()}});
        }
        set(text("projects/p1"), {{text("organisationId"), text("o1")}, {text("name"), text("Northwind")},
                                  {text("description"), QString()}, {text("createdAt"), stamp()}});
        set(text("projects/p2"), {{text("organisationId"), text("o2")}, {text("name"), text("Contoso")}, {text("createdAt"), stamp()}});
        set(text("projects/p1/chats/c1"), {{text("title"), text("Spend review")}, {text("createdAt"), stamp()}});
        set(text("projects/p1/chats/c1/messages/m1"), {{text("role"), text("user")}, {text("content"), text("How did we do?")},
                                                       {text("status"), text("complete")}, {text("timestamp"), stamp()}});
        set(text("projects/p1/chats/c1/messages/a1"), {{text("role"), text("assistant")}, {text("content"), text("Spend rose 12%.")},
                                                       {text("status"), text("complete")}, {text("timestamp"), stamp()}});
        set(text("projects/p1/chats/c1/messages/a1/events/e1"), {{text("label"), text("Reading Meta campaigns")}, {text("seq"), 1}});
        set(text("projects/p1/knowledge/k1"), {{text("title"), text("Brand voice")}, {text("summary"), text("Warm, plain.")},
                                               {text("category"), text("brand")}, {text("status"), text("accepted")},
                                               {text("source"), text("user")}, {text("pinned"), false},
                                               {text("createdAt"), stamp()}, {text("updatedAt"), stamp()}});
        set(text("projects/p1/integrations/i-member"),
            {{text("platform"), text("meta")}, {text("accountName"), text("Acme Ads")}, {text("accountId"), text("act_1")},
             {text("status"), text("connected")}, {text("connectedAt"), stamp()}, {text("connectedByUserId"), uid(text("member"))}});
        set(text("oauth_states/s-member"), {{text("uid"), uid(text("member"))}, {text("projectId"), text("p1")},
                                            {text("platform"), text("meta")}, {text("createdAt"), stamp()},
                                            {text("verifierHash"), text("abc")}});
        set(text("projects/p1/meta_discovered/d-member"),
            {{text("accountId"), text("act_7")}, {text("name"), text("Found Ads")}, {text("currency"), text("EUR")},
             {text("discoveredByUserId"), uid(text("member"))}});
        set(text("projects/p1/campaigns/cmp1"), {{text("name"), text("Spring")}, {text("platform"), text("meta")},
                                                 {text("status"), text("ACTIVE")}});
        set(text("projects/p1/reports/r1"), {{text("content"), text("Spend rose 12%.")}, {text("originalContent"), text("Spend rose 12%.")},
                                             {text("metrics"), QVariantMap{{text("spend"), 1200}}}, {text("createdAt"), stamp()}});
        set(text("projects/p1/reports/r1/actions/ra1"), {{text("status"), text("proposed")}, {text("tool"), text("update_budget")}});
        set(text("projects/p1/campaignActions/act1"), {{text("status"), text("pending_approval")}, {text("tool"), text("update_budget")}});
        set(text("studio_jobs/run1"), {{text("orgId"), text("o1")}, {text("projectId"), text("p1")}, {text("status"), text("succeeded")},
                                       {text("outputs"), QVariantList()}});
        set(text("org_invites/inv1"), {{text("organisationId"), text("o1")}, {text("organisationName"), text("Acme Agency")},
                                       {text("email"), text("invited@example.com")}, {text("role"), text("member")},
                                       {text("status"), text("pending")}});
        set(text("app_config/release"), {{text("latestVersion"), text("1.0.0")}, {text("downloadUrl"), text("https://brisko.app/download")}});
        // Nothing above is stored until this line; everything lands together or not at all.
        batch.commitNow();
        m_seed = nullptr;
    }

    // Not owned. Points at seed()'s batch while it runs and is null otherwise.
    cloud::WriteBatch *m_seed = nullptr;
};
