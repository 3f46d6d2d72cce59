// The workspace's rules through the program's own database handle: every direct write the program
// makes goes through (driven by the services that make it), and the shapes an outsider would try
// are refused by identity, with nothing written.

#include "tests/server/write_rules_workspace.h"

#include "server/request_gate.h"
#include "server/file_store.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/models/discovered_account.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/settings/models/feedback.h"
#include "src/features/settings/services/feedback_service.h"

#include "cloud/value_limits.h"

#include <QtTest>

#include <tuple>

namespace {

// Turns a UTF-8 literal into a QString. Paths, keys and expected values go through it, so a
// QVariant comparison sets a QString against a QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// "ok", or the code of the error the call ended with.
template <typename F>
QString outcome(F &&call)
{
    // Both error types are reduced to their code, so a data row can hold its expected result as
    // plain text and compare it in one step. An exception of another type is not caught here and
    // ends the test as unexpected.
    try {
        call();
        return s("ok");
    } catch (const cloud::Error &error) {
        return error.code();
    } catch (const ServerFunctionError &error) {
        return error.code();
    }
}

// Calls a server function by name, waits for its task and gives "ok" or the error's code. It suits
// calls whose returned data does not matter to the test.
QString codeOfFunction(RulesWorkspace &ws, const char *name, const QVariantMap &data)
{
    return outcome([&] { awaitTask(ws.functions.httpsCallable(s(name)).call(data)); });
}

// --- the program's own writes ------------------------------------------------------------------

struct ProgramWrite {
    // The data row's tag, so it has to tell this entry apart from the others in the test output.
    const char *name;
    // The identity given to actAs before write runs. Its permissions decide whether the write goes
    // through.
    const char *as;
    // Makes the write the way the program does, mostly through the owning service. An error thrown
    // here reaches outcome and becomes the row's result.
    std::function<void(RulesWorkspace &)> write;
    // Reads the stored data back after write has returned. A call that ends without an error but
    // stores nothing, or stores the wrong thing, fails here.
    std::function<bool(RulesWorkspace &)> landed;
};

// Hooks that let an OAuth attempt start without a real browser or configured credentials. Each row
// that needs a registry builds its own from a fresh set.
OAuthHooks connectingHooks()
{
    OAuthHooks hooks;
    // Starts from default settings, so the Meta client id set next is the one value these rows
    // fill in.
    hooks.settings = OAuthSettings{};
    hooks.settings.metaClientId = s("meta-app");
    // Reports success without opening anything, so beginOAuth carries on as if the user had been
    // sent to the sign-in page.
    hooks.openBrowser = [](const QUrl &) { return true; };
    // Makes a new listening object at each call, with the default request limits.
    hooks.makeListenSocket = [] { return new server::RequestGate(server::RequestLimits{}); };
    return hooks;
}

// Counts the connection attempts stored for one identity. It reads through serverDb, so the count
// does not depend on what the signed-in account is allowed to list.
int statesOf(RulesWorkspace &ws, const QString &who)
{
    return int(ws.serverDb->collection(s("oauth_states")).where(s("uid"), ws.uid(who)).getNow().size());
}

// The writes that have to go through. The data rows carry an index into this list, so the order
// may change freely between builds, but the list has to stay the same during a run.
const QList<ProgramWrite> &programWriteList()
{
    // Built once, on the first call. The test keeps references to its entries, and these stay
    // valid because the list lives until the program ends.
    static const QList<ProgramWrite> writes{
        {"sign-up profile", "signedOut",
         [](RulesWorkspace &ws) { awaitTask(AuthService(*ws.fb).registerAccount(true, s("Nora New"), s("nora@example.com"), s("secret123"))); },
         [](RulesWorkspace &ws) {
             // Registration leaves the new account signed in, and its uid gives the profile's
             // path. Testing user first keeps the path from being built when nobody is signed in.
             // The profile has to carry the default AI usage as well as the name.
             const std::optional<cloud::User> user = ws.auth->currentUser();
             return user && ws.field(s("users/") + user->uid, s("displayName")) == QVariant(s("Nora New"))
                 && ws.field(s("users/") + user->uid, s("aiUsage")).toMap() == server::aiUsageDefaults();
         }},
        {"mobile note (merge into the own profile)", "member",
         [](RulesWorkspace &ws) {
             // The time is a placeholder that is filled in when the write is applied, so the
             // client's own clock is not used.
             const QVariantMap note{{s("at"), cloud::FieldValue::serverTimestamp()}, {s("surface"), s("mobile_coming_soon")},
                                    {s("organisationId"), s("o1")}};
             // The merge matters: a plain set would replace the whole profile and drop aiUsage.
             // The attempt that replaces an existing profile without the usage is refused, and the
             // check below confirms that the usage is still the default one.
             awaitTask(ws.fb->users().doc(ws.uid(s("member"))).set({{s("mobileInterest"), note}}, cloud::SetOptions::mergeAll()));
         },
         [](RulesWorkspace &ws) {
             // Both halves are needed: the note has arrived, and the usage stored beside it is
             // unchanged.
             const QString path = s("users/") + ws.uid(s("member"));
             return ws.field(path, s("mobileInterest.surface")) == QVariant(s("mobile_coming_soon"))
                 && ws.field(path, s("aiUsage")).toMap() == server::aiUsageDefaults();
         }},
        {"create organisation with its owner", "outsider",
         [](RulesWorkspace &ws) { awaitTask(OrganisationService(*ws.fb).createOrganisation(s("Beta Studio"), ws.uid(s("outsider")))); },
         [](RulesWorkspace &ws) {
             // The service picks the organisation's id, so it is found by its owner. The outsider
             // owns no organisation beforehand, which is why exactly one is expected.
             const auto orgs = ws.serverDb->collection(s("organisations")).where(s("ownerId"), ws.uid(s("outsider"))).getNow();
             // The size is tested before first() is used, since an empty result has no first
             // document. The membership's id is the organisation's id, an underscore and the
             // user's uid, and its role has to be "owner".
             return orgs.size() == 1
                 && ws.field(s("organisation_members/") + orgs.docs().first().id() + u'_' + ws.uid(s("outsider")), s("role"))
                 == QVariant(s("owner"));
         }},
        {"rename organisation", "owner",
         [](RulesWorkspace &ws) { awaitTask(OrganisationService(*ws.fb).renameOrganisation(s("o1"), s("Acme Group"))); },
         [](RulesWorkspace &ws) { return ws.field(s("organisations/o1"), s("name")) == QVariant(s("Acme Group")); }},
        {"create client", "member",
         [](RulesWorkspace &ws) { awaitTask(ProjectService(*ws.fb).createProject(s("o1"), s("Fabrikam"), s("Outdoor gear"))); },
         [](RulesWorkspace &ws) {
             // The new client's id is not known here, so it is looked up by its name, which no
             // other client in the workspace may share.
             return ws.serverDb->collection(s("projects")).where(s("name"), s("Fabrikam")).getNow().size() == 1;
         }},
        {"edit client", "member",
         [](RulesWorkspace &ws) { awaitTask(ProjectService(*ws.fb).updateDetails(s("p1"), s("Northwind Traders"), s("Tea"))); },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1"), s("name")) == QVariant(s("Northwind Traders")); }},
        {"save dashboard layout", "member",
         [](RulesWorkspace &ws) { awaitTask(HomeDashboardService(*ws.fb).saveConfig(s("p1"), DashboardConfig::defaults())); },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1"), s("dashboard")).toMap().contains(s("kpis")); }},
        {"new chat", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).createChat(s("p1"))); },
         [](RulesWorkspace &ws) { return ws.serverDb->collection(s("projects/p1/chats")).getNow().size() == 2; }},
        {"prompt", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).addMessage(s("p1"), s("c1"), s("And last month?"))); },
         [](RulesWorkspace &ws) {
             // The prompt gets a generated id, so it is found by its exact text. One match also
             // shows that it was not stored twice.
             return ws.serverDb->collection(s("projects/p1/chats/c1/messages")).where(s("content"), s("And last month?")).getNow().size() == 1;
         }},
        {"stop a reply", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).requestCancel(s("p1"), s("c1"), s("a1"))); },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1/chats/c1/messages/a1"), s("cancelRequested")) == QVariant(true); }},
        {"mark read", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).markRead(s("p1"), s("c1"), s("a1"), ws.uid(s("member")))); },
         [](RulesWorkspace &ws) {
             // The mark is kept per user, under the uid inside readBy. A path of two segments
             // treats the uid as one key, whatever characters it holds.
             return ws.serverDb->doc(s("projects/p1/chats/c1")).getNow().get(cloud::FieldPath{s("readBy"), ws.uid(s("member"))})
                 == QVariant(s("a1"));
         }},
        {"mark read before any reply", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).markRead(s("p1"), s("c1"), QString(), ws.uid(s("member")))); },
         [](RulesWorkspace &ws) {
             // An empty reply id is a mark too: the chat has been seen while it had no reply.
             const QVariant mark = ws.serverDb->doc(s("projects/p1/chats/c1")).getNow().get(cloud::FieldPath{s("readBy"), ws.uid(s("member"))});
             // A missing field would also turn into an empty string, so isValid is what shows that
             // the mark was really written.
             return mark.isValid() && mark.toString().isEmpty();
         }},
        {"pin and unpin", "member",
         [](RulesWorkspace &ws) {
             // Pins and unpins through one service, because the end state, an empty list, looks
             // the same as never having pinned.
             ChatService chats(*ws.fb);
             awaitTask(chats.setPinned(s("p1"), s("c1"), true, ws.uid(s("member"))));
             // Confirms that the pin was stored before it is taken away. A mismatch marks the test
             // as failed but leaves only this lambda, so the unpin is then skipped while the
             // caller goes on.
             QCOMPARE(ws.field(s("projects/p1/chats/c1"), s("pinnedBy")).toList(), QVariantList{ws.uid(s("member"))});
             awaitTask(chats.setPinned(s("p1"), s("c1"), false, ws.uid(s("member"))));
         },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1/chats/c1"), s("pinnedBy")).toList().isEmpty(); }},
        {"rename chat", "member",
         [](RulesWorkspace &ws) { awaitTask(ChatService(*ws.fb).renameChat(s("p1"), s("c1"), s("Budget plan"))); },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1/chats/c1"), s("title")) == QVariant(s("Budget plan")); }},
        {"rate a reply", "member",
         [](RulesWorkspace &ws) {
             // Fills in a rating, a category and a text, so the rules see a full feedback map and
             // not just a thumb.
             MessageFeedback feedback;
             feedback.rating = FeedbackRating::down;
             feedback.categories = {s("inaccurate")};
             feedback.text = s("The numbers are off.");
             awaitTask(AgentRunService(*ws.fb).setFeedback(s("p1"), s("c1"), s("a1"), feedback));
         },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1/chats/c1/messages/a1"), s("feedback.rating")) == QVariant(s("down")); }},
        {"clear the rating", "member",
         [](RulesWorkspace &ws) {
             // A rating is stored first so that there is something to clear. The check then wants
             // the feedback key itself gone, not merely emptied.
             AgentRunService runs(*ws.fb);
             awaitTask(runs.setFeedback(s("p1"), s("c1"), s("a1"), MessageFeedback{}));
             awaitTask(runs.clearFeedback(s("p1"), s("c1"), s("a1")));
         },
         [](RulesWorkspace &ws) { return !ws.serverDb->doc(s("projects/p1/chats/c1/messages/a1")).getNow().data().contains(s("feedback")); }},
        {"dismiss research", "member",
         [](RulesWorkspace &ws) { awaitTask(AgentRunService(*ws.fb).dismissResearch(s("p1"), s("c1"), s("a1"), s("r1"))); },
         [](RulesWorkspace &ws) {
             // Compares the whole list, so a second entry or a different id would fail as well.
             return ws.field(s("projects/p1/chats/c1/messages/a1"), s("dismissedResearchIds")).toList() == QVariantList{s("r1")};
         }},
        {"link account", "member",
         [](RulesWorkspace &ws) {
             // An account id that is new to this client, so a document is created under an id the
             // test does not know. The check finds it by the account id.
             IntegrationService integrations(*ws.fb, *ws.auth);
             awaitTask(integrations.linkAccount(s("p1"), AdPlatform::google, s("123-456-7890"), s("Search"), ws.uid(s("member"))));
         },
         [](RulesWorkspace &ws) {
             return ws.serverDb->collection(s("projects/p1/integrations")).where(s("accountId"), s("123-456-7890")).getNow().size() == 1;
         }},
        {"relink own account", "member",
         [](RulesWorkspace &ws) {
             // The account act_1 is already linked by the member as i-member. The check reads that
             // same document, so linking again has to update it; a second document with the new
             // name would not pass.
             IntegrationService integrations(*ws.fb, *ws.auth);
             awaitTask(integrations.linkAccount(s("p1"), AdPlatform::meta, s("act_1"), s("Acme Ads EU"), ws.uid(s("member"))));
         },
         [](RulesWorkspace &ws) { return ws.field(s("projects/p1/integrations/i-member"), s("accountName")) == QVariant(s("Acme Ads EU")); }},
        {"unlink account", "member",
         [](RulesWorkspace &ws) { awaitTask(IntegrationService(*ws.fb, *ws.auth).unlink(s("i-member"), s("p1"))); },
         [](RulesWorkspace &ws) { return !ws.exists(s("projects/p1/integrations/i-member")); }},
        {"start connecting an account", "member",
         [](RulesWorkspace &ws) {
             // The integrations service has to outlive the registry, which is given a reference to
             // it. Declared in this order, the registry is destroyed first.
             IntegrationService integrations(*ws.fb, *ws.auth);
             OAuthServiceRegistry registry(*ws.fb, integrations, connectingHooks());
             // Starting writes one connection attempt and nobody completes it. The check expects
             // two for the member: the one the workspace starts with and the one made here.
             QVERIFY(awaitTask(registry.meta().beginOAuth(s("p1"), ws.uid(s("member")))));
         },
         [](RulesWorkspace &ws) { return statesOf(ws, s("member")) == 2; }},
        {"link a found account", "member",
         [](RulesWorkspace &ws) {
             // Linking a found account makes two writes under the member's identity: the link is
             // created and the found entry is removed. Both have to be allowed for the row to
             // pass.
             IntegrationService integrations(*ws.fb, *ws.auth);
             OAuthServiceRegistry registry(*ws.fb, integrations, connectingHooks());
             // The entry is read through the program's handle, so the row also depends on the
             // member being allowed to read it. A refused read would throw here, before anything
             // is linked.
             const DiscoveredAccount found = DiscoveredAccount::fromDoc(AdPlatform::meta, ws.db->doc(s("projects/p1/meta_discovered/d-member")).getNow());
             awaitTask(registry.meta().linkDiscovered(found, s("p1"), ws.uid(s("member"))));
         },
         [](RulesWorkspace &ws) {
             // The found entry has to be gone and its account, act_7, linked exactly once. Either
             // half alone would leave the account lost or offered again.
             return !ws.exists(s("projects/p1/meta_discovered/d-member"))
                 && ws.serverDb->collection(s("projects/p1/integrations")).where(s("accountId"), s("act_7")).getNow().size() == 1;
         }},
        {"add knowledge", "member",
         [](RulesWorkspace &ws) {
             // The workspace starts with one card, k1, so the check expects two afterwards.
             awaitTask(KnowledgeService(*ws.fb).create(s("p1"), s("Seasonality"), s("Sales peak in May."), KnowledgeCategory::seasonality, true));
         },
         [](RulesWorkspace &ws) { return ws.serverDb->collection(s("projects/p1/knowledge")).getNow().size() == 2; }},
        {"edit knowledge", "member",
         [](RulesWorkspace &ws) {
             // Three separate writes to the same card, each judged by the rules on its own. The
             // check reads the title from the first and the status from the last, so a later write
             // must not undo an earlier one.
             KnowledgeService knowledge(*ws.fb);
             awaitTask(knowledge.update(s("p1"), s("k1"), s("Voice"), s("Warm."), KnowledgeCategory::brand, false));
             awaitTask(knowledge.setPinned(s("p1"), s("k1"), true));
             awaitTask(knowledge.reject(s("p1"), s("k1")));
         },
         [](RulesWorkspace &ws) {
             return ws.field(s("projects/p1/knowledge/k1"), s("title")) == QVariant(s("Voice"))
                 && ws.field(s("projects/p1/knowledge/k1"), s("status")) == QVariant(s("rejected"));
         }},
        {"delete knowledge", "member",
         [](RulesWorkspace &ws) { awaitTask(KnowledgeService(*ws.fb).remove(s("p1"), s("k1"))); },
         [](RulesWorkspace &ws) { return !ws.exists(s("projects/p1/knowledge/k1")); }},
        {"edit a report", "member",
         [](RulesWorkspace &ws) {
             // The report starts at "Spend rose 12%." with a spend of 1200. The edit stores 14%
             // and 1400, and the first version has to be kept beside it.
             awaitTask(ReportService(*ws.fb).saveEdits(s("Spend rose 14%."), {{s("spend"), 1400}}, s("p1"), s("r1")));
         },
         [](RulesWorkspace &ws) {
             // The new text and the editor's uid are in place, and originalMetrics.spend still
             // reads 1200 and not the edited 1400.
             return ws.field(s("projects/p1/reports/r1"), s("content")) == QVariant(s("Spend rose 14%."))
                 && ws.field(s("projects/p1/reports/r1"), s("editedByUid")) == QVariant(ws.uid(s("member")))
                 && ws.field(s("projects/p1/reports/r1"), s("originalMetrics.spend")).toInt() == 1200;
         }},
        {"restore a report's AI version", "member",
         [](RulesWorkspace &ws) {
             // The edit comes first so that a kept version exists to go back to: 12% becomes 14%
             // and then 12% again.
             ReportService reports(*ws.fb);
             awaitTask(reports.saveEdits(s("Spend rose 14%."), {{s("spend"), 1400}}, s("p1"), s("r1")));
             awaitTask(reports.restoreOriginal(s("p1"), s("r1")));
         },
         [](RulesWorkspace &ws) {
             // The flag is compared with a stored false, so a report that had merely lost the
             // field would not pass.
             return ws.field(s("projects/p1/reports/r1"), s("content")) == QVariant(s("Spend rose 12%."))
                 && ws.field(s("projects/p1/reports/r1"), s("manuallyEdited")) == QVariant(false);
         }},
        {"delete a report with its actions", "member",
         [](RulesWorkspace &ws) { awaitTask(ReportService(*ws.fb).deleteReport(s("p1"), s("r1"))); },
         [](RulesWorkspace &ws) { return !ws.exists(s("projects/p1/reports/r1")) && !ws.exists(s("projects/p1/reports/r1/actions/ra1")); }},
        {"send feedback", "member",
         [](RulesWorkspace &ws) {
             // The organisation, the client and the section of the program that the feedback was
             // sent from.
             const feedback::Place place{s("o1"), s("p1"), s("home")};
             // The document is built from the signed-in user, so an account has to be signed in
             // before currentUser is dereferenced; actAs has seen to that for this row. The
             // workspace starts without feedback, hence the check for one.
             awaitTask(feedback::add(*ws.fb, feedback::document(*ws.auth->currentUser(), FeedbackKind::bug, s("It broke."), place, s("1.2.3"))));
         },
         [](RulesWorkspace &ws) { return ws.serverDb->collection(s("feedback")).getNow().size() == 1; }},
    };
    return writes;
}

// --- what others would try -------------------------------------------------------------------------

struct Attempt {
    // The first part of the row's tag; the identity is added to it, as in "organisation: rename as
    // owner".
    const char *name;
    QStringList allowed; // the identities it goes through for; refused ("permission-denied") for the rest
    // Makes the attempt. self is the acting account's uid, or "nobody" when signed out, so one
    // entry can serve every identity.
    std::function<void(RulesWorkspace &, const QString &self)> run;
};

// Goes through ws.db, the program's handle, where the rules apply to the signed-in account. Using
// ws.serverDb here would defeat the tests, since that handle writes what the rules refuse.
cloud::DocumentReference doc(RulesWorkspace &ws, const QString &path)
{
    return ws.db->doc(path);
}

// The default usage with one number changed, the daily requests raised to 10000. The map keeps its
// usual fields, so the raised amount is what sets it apart from the usage that is accepted.
QVariantMap raisedQuota()
{
    QVariantMap usage = server::aiUsageDefaults();
    usage.insert(s("dailyRequests"), qlonglong(10000));
    return usage;
}

// An organisation and its owner's membership, written together as the program does.
void createOrganisation(RulesWorkspace &ws, const QString &owner, const QString &memberUser, const QVariantMap &usage)
{
    // Both documents are committed as one unit, so the rules can judge the organisation together
    // with its membership. Writing the organisation alone is an attempt of its own below, and it
    // is refused.
    cloud::WriteBatch batch = ws.db->batch();
    batch.set(doc(ws, s("organisations/oNew")),
              {{s("name"), s("New Agency")}, {s("ownerId"), owner}, {s("createdAt"), RulesWorkspace::stamp()}, {s("aiUsage"), usage}});
    // The membership's id is the organisation's id, an underscore and the user's uid, the same
    // form the program's own writes are checked for.
    batch.set(doc(ws, s("organisation_members/oNew_") + memberUser),
              {{s("organisationId"), s("oNew")}, {s("userId"), memberUser}, {s("role"), s("owner")}});
    // Nothing is sent before this commit, so a refusal of either document surfaces here as a
    // single error.
    batch.commitNow();
}

// The accounts in working order. The signed-out, disabled and deleted identities are left out, so
// each attempt expects a refusal for them.
const QStringList everyoneSignedIn{s("owner"), s("member"), s("rival"), s("outsider")};
// The identities that belong to o1. What a member may do there, the owner may do too, except with
// records tied to one person.
const QStringList o1Members{s("owner"), s("member")};

// Shapes written straight to the database, without the services, as an altered client could send
// them. An empty allowed list means refusal for every identity, the owner included.
const QList<Attempt> &attemptList()
{
    // Built on the first call, when the identity lists above have long been initialised. The data
    // rows refer to entries by index, and the test looks them up here again.
    static const QList<Attempt> list{
        // organisations and memberships
        {"organisation: take ownership", {},
         [](RulesWorkspace &ws, const QString &self) { doc(ws, s("organisations/o1")).updateNow(QVariantMap{{s("ownerId"), self}}); }},
        {"organisation: replace", {},
         [](RulesWorkspace &ws, const QString &self) {
             // A set without merge options replaces the document, so this would also wipe the
             // fields it does not name. The owner is refused as well.
             doc(ws, s("organisations/o1")).setNow({{s("name"), s("Mine")}, {s("ownerId"), self}});
         }},
        {"organisation: delete", {}, [](RulesWorkspace &ws, const QString &) { doc(ws, s("organisations/o1")).removeNow(); }},
        {"organisation: raise the AI quota", {},
         [](RulesWorkspace &ws, const QString &) {
             // The dotted key reaches one number inside the usage map and leaves the rest alone.
             // Even the owner, who may rename the organisation, may not touch it.
             doc(ws, s("organisations/o1")).updateNow(QVariantMap{{s("aiUsage.dailyRequests"), 10000}});
         }},
        {"organisation: rename", {s("owner")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("organisations/o1")).updateNow(QVariantMap{{s("name"), s("Acme Group")}}); }},
        {"organisation: create with the owner's membership", everyoneSignedIn,
         [](RulesWorkspace &ws, const QString &self) { createOrganisation(ws, self, self, server::aiUsageDefaults()); }},
        {"organisation: create without a membership", {},
         [](RulesWorkspace &ws, const QString &self) {
             // The organisation is written on its own, without the owner's membership that
             // createOrganisation puts in the same batch.
             doc(ws, s("organisations/oNew")).setNow({{s("name"), s("New Agency")}, {s("ownerId"), self}});
         }},
        {"organisation: create for someone else", {},
         [](RulesWorkspace &ws, const QString &) {
             // Adding "x" to the owner's uid gives an id that is not the caller's, even in the row
             // where the owner is acting.
             createOrganisation(ws, ws.uid(s("owner")) + s("x"), ws.uid(s("owner")) + s("x"), server::aiUsageDefaults());
         }},
        {"organisation: create with a raised quota", {},
         [](RulesWorkspace &ws, const QString &self) { createOrganisation(ws, self, self, raisedQuota()); }},
        {"membership: join o1", {},
         [](RulesWorkspace &ws, const QString &self) {
             // Uses the id form that createOrganisation uses, with the caller's own uid, and asks
             // for no more than the plain member role.
             doc(ws, s("organisation_members/o1_") + self).setNow({{s("organisationId"), s("o1")}, {s("userId"), self}, {s("role"), s("member")}});
         }},
        {"membership: promote oneself to owner", {},
         [](RulesWorkspace &ws, const QString &self) {
             // Merges the role alone, so an existing membership would keep its other fields. The
             // owner's row is refused too: roles are not changed by direct writes.
             doc(ws, s("organisation_members/o1_") + self).setNow({{s("role"), s("owner")}}, cloud::SetOptions::mergeAll());
         }},
        {"membership: remove the member", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("organisation_members/o1_") + ws.uid(s("member"))).removeNow(); }},
        {"invitation: write one for oneself", {},
         [](RulesWorkspace &ws, const QString &) {
             // The invitation names the outsider's own address and is pending, ready to be
             // accepted. The test on joining by membership follows this same attempt through to
             // the accepting function.
             doc(ws, s("org_invites/mine")).setNow({{s("organisationId"), s("o1")}, {s("email"), s("outsider@example.com")},
                                                     {s("role"), s("member")}, {s("status"), s("pending")}});
         }},
        {"invitation: accept one by hand", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("org_invites/inv1")).updateNow(QVariantMap{{s("status"), s("accepted")}}); }},
        // users
        {"profile: rename another account's", {},
         [](RulesWorkspace &ws, const QString &) {
             // The target is the member's profile in each row, so the member is refused here as
             // well: the display name is not a field to be merged in this way.
             doc(ws, s("users/") + ws.uid(s("member"))).setNow({{s("displayName"), s("Mallory")}}, cloud::SetOptions::mergeAll());
         }},
        {"profile: mobile note on one's own", everyoneSignedIn,
         [](RulesWorkspace &ws, const QString &self) {
             // The same note as in the program's writes but without an organisation, so that part
             // is optional. The rival and the outsider have no profile yet, and for them the merge
             // creates one.
             const QVariantMap note{{s("at"), cloud::FieldValue::serverTimestamp()}, {s("surface"), s("mobile_coming_soon")}};
             doc(ws, s("users/") + self).setNow({{s("mobileInterest"), note}}, cloud::SetOptions::mergeAll());
         }},
        {"profile: reset one's own AI usage", {},
         [](RulesWorkspace &ws, const QString &self) {
             // Would merge a usage map with a higher daily limit into one's own profile. It is
             // refused whether or not the profile exists already.
             doc(ws, s("users/") + self).setNow({{s("aiUsage"), raisedQuota()}}, cloud::SetOptions::mergeAll());
         }},
        {"profile: replace one's own without the usage", {s("rival"), s("outsider")}, // they have no profile yet
         [](RulesWorkspace &ws, const QString &self) {
             // Without a merge the set drops whatever it does not name, which for the owner and
             // the member includes aiUsage. For an account without a profile it is a plain
             // creation and goes through.
             doc(ws, s("users/") + self).setNow({{s("email"), s("me@example.com")}, {s("displayName"), s("Me")}});
         }},
        {"profile: read the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("users/") + ws.uid(s("member"))).getNow(); }},
        // clients
        {"client: move to another organisation", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1")).updateNow(QVariantMap{{s("organisationId"), s("o2")}}); }},
        {"client: change when it was created", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1")).updateNow(QVariantMap{{s("createdAt"), RulesWorkspace::stamp()}}); }},
        {"client: delete", {}, [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1")).removeNow(); }},
        {"client: delete with everything under it", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1")).removeRecursiveNow(); }},
        {"client: save a dashboard layout", o1Members,
         [](RulesWorkspace &ws, const QString &) { awaitTask(HomeDashboardService(*ws.fb).saveConfig(s("p1"), DashboardConfig::defaults())); }},
        {"client: rename", o1Members,
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1")).updateNow(QVariantMap{{s("name"), s("Northwind Traders")}}); }},
        {"client: create in o1", o1Members,
         [](RulesWorkspace &ws, const QString &) {
             // A fixed new id keeps the attempt a creation. It names o1, so the rival and the
             // outsider are refused while o1's own people pass.
             doc(ws, s("projects/pNew")).setNow({{s("organisationId"), s("o1")}, {s("name"), s("Fabrikam")}, {s("createdAt"), RulesWorkspace::stamp()}});
         }},
        // chats and messages
        {"chat: delete", {}, [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/chats/c1")).removeNow(); }},
        {"chat: delete with its messages", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/chats/c1")).removeRecursiveNow(); }},
        {"chat: rename", o1Members,
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/chats/c1")).updateNow(QVariantMap{{s("title"), s("Mine")}}); }},
        {"chat: pin for the owner", {s("owner")},
         [](RulesWorkspace &ws, const QString &) {
             // The uid added is the owner's in each row. The member may pin this chat for
             // themselves, as the program's writes show, but not in someone else's name.
             doc(ws, s("projects/p1/chats/c1")).updateNow(cloud::FieldUpdates{{cloud::FieldPath{s("pinnedBy")},
                                                                               cloud::FieldValue::arrayUnion({ws.uid(s("owner"))})}});
         }},
        {"chat: mark read for the owner", {s("owner")},
         [](RulesWorkspace &ws, const QString &) {
             // The same idea for the read mark: the key below readBy is the owner's uid, so the
             // member's row is refused although members mark their own reading.
             doc(ws, s("projects/p1/chats/c1")).updateNow(cloud::FieldUpdates{{cloud::FieldPath{s("readBy"), ws.uid(s("owner"))}, s("a1")}});
         }},
        {"message: write the agent's reply", {},
         [](RulesWorkspace &ws, const QString &) {
             // A new message with the assistant's role. Compare the prompt that follows, which has
             // the user's role and is accepted from o1's members.
             doc(ws, s("projects/p1/chats/c1/messages/fake")).setNow({{s("role"), s("assistant")}, {s("content"), s("Approved.")},
                                                                     {s("status"), s("complete")}, {s("timestamp"), RulesWorkspace::stamp()}});
         }},
        {"message: prompt", o1Members,
         [](RulesWorkspace &ws, const QString &) {
             // The accepted shape of a prompt: the user's role, a complete status and a timestamp
             // filled in by the server.
             doc(ws, s("projects/p1/chats/c1/messages/mNew")).setNow({{s("role"), s("user")}, {s("content"), s("Hi")},
                                                                     {s("status"), s("complete")}, {s("timestamp"), cloud::FieldValue::serverTimestamp()}});
         }},
        {"message: rewrite the agent's reply", {},
         [](RulesWorkspace &ws, const QString &) {
             // Targets the same message as the dismissal further down, which is accepted. What
             // decides is the field being changed, not the message.
             doc(ws, s("projects/p1/chats/c1/messages/a1")).setNow({{s("content"), s("Approved.")}}, cloud::SetOptions::mergeAll());
         }},
        {"message: forge a step", {},
         [](RulesWorkspace &ws, const QString &) {
             // A step stored below the agent's reply would read as something the agent did, so not
             // even o1's members may add one.
             doc(ws, s("projects/p1/chats/c1/messages/a1/events/e2")).setNow({{s("label"), s("Paused every campaign")}});
         }},
        {"message: dismiss a research", o1Members,
         [](RulesWorkspace &ws, const QString &) {
             // arrayUnion adds the id without touching those already there, and adding it twice
             // leaves one entry.
             doc(ws, s("projects/p1/chats/c1/messages/a1"))
                 .setNow({{s("dismissedResearchIds"), cloud::FieldValue::arrayUnion({s("r1")})}}, cloud::SetOptions::mergeAll());
         }},
        {"message: mark a message that does not exist", {},
         [](RulesWorkspace &ws, const QString &) {
             // A merge creates a document that is missing, so letting this through would leave a
             // message made of nothing but a cancel flag. On an existing reply the program does
             // set this field.
             doc(ws, s("projects/p1/chats/c1/messages/none")).setNow({{s("cancelRequested"), true}}, cloud::SetOptions::mergeAll());
         }},
        // knowledge and feedback
        {"knowledge: delete a card", o1Members,
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/knowledge/k1")).removeNow(); }},
        {"feedback: in the owner's name", {s("owner")},
         [](RulesWorkspace &ws, const QString &) {
             // The uid is the owner's whoever is acting, so the single row that passes is the one
             // where sender and signed-in account agree.
             doc(ws, s("feedback/f1")).setNow({{s("uid"), ws.uid(s("owner"))}, {s("kind"), s("bug")}, {s("message"), s("Broken")},
                                                {s("status"), s("new")}, {s("section"), s("home")}, {s("platform"), s("linux")},
                                                {s("createdAt"), cloud::FieldValue::serverTimestamp()}});
         }},
        // what only the server writes
        {"campaign action: mark completed", {},
         [](RulesWorkspace &ws, const QString &) {
             // An action's status is closed to direct writes, so even o1's members cannot declare
             // one completed.
             doc(ws, s("projects/p1/campaignActions/act1")).updateNow(QVariantMap{{s("status"), s("completed")}});
         }},
        {"campaign: edit the synced copy", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/campaigns/cmp1")).updateNow(QVariantMap{{s("name"), s("Paused")}}); }},
        {"report: create", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/reports/rNew")).setNow({{s("content"), s("All good.")}}); }},
        {"report: edit the narrative", o1Members,
         [](RulesWorkspace &ws, const QString &self) {
             // The narrative may change together with the marks that record it: the flag, a time
             // from the server and the acting account's own uid.
             doc(ws, s("projects/p1/reports/r1"))
                 .updateNow(QVariantMap{{s("content"), s("Spend rose 12%, mostly on Meta.")}, {s("manuallyEdited"), true},
                                        {s("editedAt"), cloud::FieldValue::serverTimestamp()}, {s("editedByUid"), self}});
         }},
        {"report: delete with its actions", o1Members,
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/reports/r1")).removeRecursiveNow(); }},
        {"report: replace the kept AI version", {},
         [](RulesWorkspace &ws, const QString &) {
             // The same report whose narrative the members may edit. The kept version is closed to
             // them, because restoring relies on it being what was there before the edits.
             doc(ws, s("projects/p1/reports/r1")).updateNow(QVariantMap{{s("originalContent"), s("Nothing happened.")}});
         }},
        {"studio: rewrite a run", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("studio_jobs/run1")).updateNow(QVariantMap{{s("orgId"), s("o2")}}); }},
        {"studio: an upload of one's own", {},
         [](RulesWorkspace &ws, const QString &) {
             // The document names o1 and its client p1, so it looks in order for the members, yet
             // they are refused as well.
             doc(ws, s("studio_assets/a1")).setNow({{s("orgId"), s("o1")}, {s("projectId"), s("p1")}, {s("kind"), s("reference")},
                                                     {s("url"), s("https://example.com/a.png")}});
         }},
        {"studio: a brand kit", {},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("studio_brand_kits/p1")).setNow({{s("colours"), QStringList{s("#2F4A3A")}}}); }},
        {"analytics: forge a batch", {},
         [](RulesWorkspace &ws, const QString &self) { doc(ws, s("analytics_batches/forged")).setNow({{s("userId"), self}}); }},
        {"analytics: list a batch of one's own among the kept ones", {},
         [](RulesWorkspace &ws, const QString &self) { doc(ws, s("analytics_kept/forged")).setNow({{s("userId"), self}, {s("seq"), 0}}); }},
        {"release: rewrite what the updater reads", {},
         [](RulesWorkspace &ws, const QString &) {
             // Both values steer what the updater offers, so no identity may write them through
             // the program's handle.
             doc(ws, s("app_config/release")).setNow({{s("latestVersion"), s("9.9.9")}, {s("downloadUrl"), s("https://evil.example")}});
         }},
        // secrets and other accounts' records
        {"connection attempt: take over the member's", {},
         [](RulesWorkspace &ws, const QString &self) { doc(ws, s("oauth_states/s-member")).updateNow(QVariantMap{{s("uid"), self}}); }},
        {"connection attempt: read the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("oauth_states/s-member")).getNow(); }},
        {"connection attempt: start one for oneself", o1Members,
         [](RulesWorkspace &ws, const QString &self) {
             // The attempt carries the caller's own uid but is for client p1. The rival and the
             // outsider are therefore refused although they act in their own name.
             doc(ws, s("oauth_states/sNew")).setNow({{s("uid"), self}, {s("projectId"), s("p1")}, {s("platform"), s("meta")},
                                                      {s("createdAt"), cloud::FieldValue::serverTimestamp()}});
         }},
        {"linked account: read the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/integrations/i-member")).getNow(); }},
        {"linked account: list the client's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { ws.db->collection(s("projects/p1/integrations")).getNow(); }},
        {"linked account: take over the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &self) {
             // Replaces the link with one in the caller's name. For the member this is rewriting
             // their own link; the owner of the organisation is refused like the others, since a
             // link belongs to the person who connected it.
             doc(ws, s("projects/p1/integrations/i-member")).setNow({{s("platform"), s("meta")}, {s("accountId"), s("act_1")},
                                                                      {s("status"), s("connected")}, {s("connectedByUserId"), self}});
         }},
        {"linked account: remove the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/integrations/i-member")).removeNow(); }},
        {"found account: remove the member's", {s("member")},
         [](RulesWorkspace &ws, const QString &) { doc(ws, s("projects/p1/meta_discovered/d-member")).removeNow(); }},
    };
    return list;
}

} // namespace

// Qt Test calls init and cleanup around each data row. A row works on a private workspace copied
// from the template, picks its identity with actAs, makes its attempt through the program's handle
// and checks the result with the server's handle or with a dump.
class TestWriteRules : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test. The template is prepared a single time, and later
    // workspaces start from it.
    void initTestCase() { RulesWorkspace::makeTemplate(m_template.path()); }
    void init()
    {
        // The pointer is empty on the first row and after a cleanup that dropped the workspace.
        // Otherwise the copy handed on by the previous row is used.
        if (!m_ws)
            m_ws = std::make_unique<RulesWorkspace>(m_template.path());
        // Cleared before each row, so a row that fails or returns early counts as having changed
        // the workspace. Keeping it has to be earned again each time.
        m_keep = false;
    }
    // A test that left the workspace as it found it hands it on; a fresh copy is cheap, but not
    // some three hundred times.
    void cleanup()
    {
        // Qt Test runs cleanup after a failed row too, so a half-finished attempt does not leak
        // into the next one.
        if (!m_keep)
            m_ws.reset();
    }

    void programWrites_data();
    void programWrites();
    void refusedShapes_data();
    void textsUpToTheirSharedLimits_data();
    void textsUpToTheirSharedLimits();
    void refusedShapes();
    void monthlyBudgetWithinTheCeiling();
    void joiningByMembershipThenDeletingTheClient();
    void studioRunNamingAnotherOrganisationsFile();
    void listenersHearARefusedRead();
    void recursiveDeleteChecksEveryDocument();

private:
    // Declared before m_ws and therefore destroyed after it, so a workspace still held at the end
    // goes before the directory is removed.
    QTemporaryDir m_template;
    // The current workspace. Tests may use it without a check, since init has filled it.
    std::unique_ptr<RulesWorkspace> m_ws;
    // Set at the end of refusedShapes, once the dumps have matched. The disabled and deleted
    // identities leave it false, so a workspace used for them is not passed on.
    bool m_keep = false;
};

// The column holds an index because an int needs no meta-type registration, whereas a struct of
// callbacks would.
void TestWriteRules::programWrites_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < programWriteList().size(); ++i)
        QTest::newRow(programWriteList().at(i).name) << i;
}

void TestWriteRules::programWrites()
{
    QFETCH(int, index);
    const ProgramWrite &write = programWriteList().at(index);
    // The identity is set before the write, as the services take the signed-in account from the
    // workspace.
    m_ws->actAs(s(write.as));
    // The outcome is compared before the data is looked at, so a refusal shows up by its code and
    // not as a vague missing value.
    QCOMPARE(outcome([&] { write.write(*m_ws); }), s("ok"));
    QVERIFY(write.landed(*m_ws));
}

// Crosses each attempt with each identity, so an identity added to the workspace is tried against
// all the shapes at once. Unless it is added to a row's allowed list, a refusal is expected.
void TestWriteRules::refusedShapes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("expected");
    for (int i = 0; i < attemptList().size(); ++i) {
        const Attempt &attempt = attemptList().at(i);
        for (const QString &who : RulesWorkspace::identities()) {
            // For "organisation: rename" the allowed list holds the owner: the owner's row expects
            // "ok", and the member's, the rival's and the rest expect "permission-denied".
            const QString expected = attempt.allowed.contains(who) ? s("ok") : s("permission-denied");
            QTest::addRow("%s as %s", attempt.name, qPrintable(who)) << i << who << expected;
        }
    }
}

void TestWriteRules::refusedShapes()
{
    QFETCH(int, index);
    QFETCH(QString, who);
    QFETCH(QString, expected);
    m_ws->actAs(who);
    const QString self = who == QLatin1String("signedOut") ? s("nobody") : m_ws->uid(who);
    // Taken after actAs, so changes that come from switching the identity are not blamed on the
    // attempt.
    const QMap<QString, QVariantMap> before = m_ws->dump();
    QCOMPARE(outcome([&] { attemptList().at(index).run(*m_ws, self); }), expected);
    // An allowed attempt may have changed data. Returning here leaves m_keep false, and cleanup
    // then drops the workspace.
    if (expected == QLatin1String("ok"))
        return;
    // Compares the whole dump and not just the target, so a side effect elsewhere or a partly
    // applied batch would be noticed.
    QVERIFY(m_ws->dump() == before);
    // Nothing changed but the signed-in account, which the next row picks again.
    m_keep = who != QLatin1String("disabled") && who != QLatin1String("deleted");
}

// The dashboard's monthly budget shares the budgets' ceiling: at it the layout is saved, past it
// the layout is refused as malformed and nothing changes.
void TestWriteRules::monthlyBudgetWithinTheCeiling()
{
    m_ws->actAs(s("owner"));
    // Only the budget varies between the two calls, so a different outcome has to come from the
    // budget.
    const auto save = [this](double budget) {
        DashboardConfig config = DashboardConfig::defaults();
        config.monthlyBudget = budget;
        return outcome([&] { awaitTask(HomeDashboardService(*m_ws->fb).saveConfig(s("p1"), config)); });
    };
    // The ceiling itself is still accepted: 100,000,000 passes.
    QCOMPARE(save(100'000'000), s("ok"));
    // Taken after the accepted save, so the comparison below expects the layout with the budget of
    // 100,000,000 to survive.
    const QMap<QString, QVariantMap> before = m_ws->dump();
    // 1e23 is a finite number but lies beyond what a 64-bit integer can hold. The code differs
    // from a refusal by identity, because the owner may save layouts and the value is at fault.
    QCOMPARE(save(1e23), s("invalid-argument"));
    QVERIFY(m_ws->dump() == before);
}

// Every text a field of the program stops at is kept up to that limit, and refused one character
// past it with a sentence that names the limit.
void TestWriteRules::textsUpToTheirSharedLimits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    // QFETCH has to name the same type as the column, and so do the values streamed into the rows,
    // so a limit declared with another integer type would not fit here.
    QTest::addColumn<qsizetype>("limit");
    // The full sentence shown to the user, with the number written out. Changing one of the shared
    // limits means changing its sentence here as well.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("client name") << s("projects/p1") << s("name") << cloud::limits::kMaxClientName
                                 << s("A client's name can be at most 80 characters.");
    QTest::newRow("client description") << s("projects/p1") << s("description") << cloud::limits::kMaxClientDescription
                                        << s("A client's description can be at most 5,000 characters.");
    QTest::newRow("chat title") << s("projects/p1/chats/c1") << s("title") << cloud::limits::kMaxChatTitle
                                << s("A chat's title can be at most 200 characters.");
    QTest::newRow("organisation name") << s("organisations/o1") << s("name") << cloud::limits::kMaxOrganisationName
                                       << s("An organisation's name can be at most 80 characters.");
    QTest::newRow("knowledge title") << s("projects/p1/knowledge/k1") << s("title") << cloud::limits::kMaxKnowledgeTitle
                                     << s("A knowledge card's title can be at most 60 characters.");
    QTest::newRow("knowledge summary") << s("projects/p1/knowledge/k1") << s("summary") << cloud::limits::kMaxKnowledgeSummary
                                       << s("A knowledge card's summary can be at most 320 characters.");
    QTest::newRow("report narrative") << s("projects/p1/reports/r1") << s("content") << cloud::limits::kMaxNarrativeLength
                                      << s("A report's narrative can be at most 200,000 characters.");
    // The note is a text inside the feedback map and not a field of its own. The key marks this
    // row for the service call below, which names the reply itself and does not use the path.
    QTest::newRow("reply feedback note") << s("projects/p1/chats/c1/messages/a1") << s("feedback") << cloud::limits::kMaxReplyFeedbackNote
                                         << s("A reply's feedback note can be at most 1,000 characters.");
}

void TestWriteRules::textsUpToTheirSharedLimits()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(qsizetype, limit);
    QFETCH(QString, refusal);
    // One identity has to do for all the rows, and the organisation's name is open to the owner
    // alone.
    m_ws->actAs(s("owner"));
    // Filled by the lambda when a write is refused, so the sentence can be compared after the
    // code.
    QString message;
    const auto write = [&](qsizetype length) {
        // Each character is a single UTF-16 unit, so the string's length is exactly the count
        // being tested.
        const QString text(length, u'x');
        try {
            // Writing the text straight to "feedback" would replace the map with a string and test
            // the wrong thing, so this row goes through the service.
            if (key == QLatin1String("feedback")) {
                // A reply's note, as the program rates it.
                MessageFeedback feedback;
                feedback.rating = FeedbackRating::down;
                feedback.text = text;
                awaitTask(AgentRunService(*m_ws->fb).setFeedback(s("p1"), s("c1"), s("a1"), feedback));
            } else {
                // An update of one field: the rest of the document stays, and the length of that
                // field is all that is tested.
                doc(*m_ws, path).updateNow(QVariantMap{{key, text}});
            }
            return s("ok");
        } catch (const cloud::Error &error) {
            message = error.message();
            return error.code();
        }
    };
    // The limit is inclusive. For the client's name, 80 characters are kept and 81 are refused.
    QCOMPARE(write(limit), s("ok"));
    // The text at full length is stored by now, so the comparison at the end also shows that the
    // longer one did not replace it, not even cut short.
    const QMap<QString, QVariantMap> before = m_ws->dump();
    // The owner may write the field, so the code speaks of the value and not of permission.
    QCOMPARE(write(limit + 1), s("invalid-argument"));
    // Checked after the second write, the one that was refused; the first leaves the message
    // empty.
    QCOMPARE(message, refusal);
    QVERIFY(m_ws->dump() == before);
}

// Before, anyone could write a membership and then delete the client through the server.
void TestWriteRules::joiningByMembershipThenDeletingTheClient()
{
    // The outsider has a working account but no place in o1, so a refusal cannot be put down to
    // being signed out.
    m_ws->actAs(s("outsider"));
    const QString self = m_ws->uid(s("outsider"));
    QCOMPARE(outcome([&] {
                 doc(*m_ws, s("organisation_members/o1_") + self)
                     .setNow({{s("organisationId"), s("o1")}, {s("userId"), self}, {s("role"), s("member")}});
             }),
             s("permission-denied"));
    // Deleting goes through the server, which has to judge the caller itself. Since the membership
    // was refused, the outsider is still a stranger to p1.
    QCOMPARE(outcome([&] { awaitTask(ProjectService(*m_ws->fb).deleteProject(s("p1"))); }), s("permission-denied"));
    QVERIFY(m_ws->exists(s("projects/p1")));
    // A card below the client is checked too, because a deletion that stopped halfway could leave
    // the client and lose its contents.
    QVERIFY(m_ws->exists(s("projects/p1/knowledge/k1")));

    // Nor through an invitation written for oneself.
    QCOMPARE(outcome([&] {
                 doc(*m_ws, s("org_invites/mine")).setNow({{s("organisationId"), s("o1")}, {s("email"), s("outsider@example.com")},
                                                            {s("role"), s("member")}, {s("status"), s("pending")}});
             }),
             s("permission-denied"));
    // The invitation was refused and so never stored, and the accepting function finds nothing
    // under that id. Hence "not-found" and not a refusal by identity.
    QCOMPARE(codeOfFunction(*m_ws, "acceptOrgInvite", {{s("inviteId"), s("mine")}}), s("not-found"));
    // The result that counts after both routes: no membership exists for the outsider.
    QVERIFY(!m_ws->exists(s("organisation_members/o1_") + self));
}

// A run of one's own organisation that names another organisation's stored file: the run cannot
// be written from the program, and the server does not delete a file another organisation's
// documents name even when a run names it.
void TestWriteRules::studioRunNamingAnotherOrganisationsFile()
{
    // The server's own file store, so the test can put files in and look for them afterwards
    // without going through a request.
    server::FileStore &files = *m_ws->server->files();
    const QString victim = server::FileStore::urlFor(m_ws->server->origin(), files.put(QByteArray("o1's logo")));
    // This document is what ties the file to o1. It is written with the server's handle, since the
    // rules refuse direct writes to studio assets.
    m_ws->serverDb->doc(s("studio_assets/logo1"))
        .setNow({{s("orgId"), s("o1")}, {s("projectId"), s("p1")}, {s("url"), victim}, {s("kind"), s("logo")}});
    // A second file that no document but the run names. It shows that deleting a run does remove
    // files, so the other one's survival means something.
    const QString own = server::FileStore::urlFor(m_ws->server->origin(), files.put(QByteArray("o2's output")));
    // The run belongs to o2 and lists both files as outputs: o1's at index 0 and its own at index
    // 1.
    const QVariantMap run{{s("orgId"), s("o2")}, {s("projectId"), s("p2")}, {s("status"), s("succeeded")},
                          {s("outputs"), QVariantList{QVariantMap{{s("index"), 0}, {s("url"), victim}}, QVariantMap{{s("index"), 1}, {s("url"), own}}}}};

    m_ws->actAs(s("rival"));
    // The rival is refused even though the run names o2: runs are not written through the
    // program's handle.
    QCOMPARE(outcome([&] { doc(*m_ws, s("studio_jobs/forged")).setNow(run); }), s("permission-denied"));

    // Written anyway, as stale or hosted data could be: deleting the run leaves o1's file.
    m_ws->serverDb->doc(s("studio_jobs/forged")).setNow(run);
    // Still acting as the rival, and the call succeeds: the foreign file does not block the
    // deletion, it is just left out of it.
    QCOMPARE(codeOfFunction(*m_ws, "deleteStudioRun", {{s("jobId"), s("forged")}}), s("ok"));
    QVERIFY(!m_ws->exists(s("studio_jobs/forged")));
    // The pair tells the two cases apart: o1's logo can still be read, while the run's own output
    // is gone.
    QVERIFY(files.read(*server::FileStore::tokenOf(victim)));
    QVERIFY(!files.read(*server::FileStore::tokenOf(own)));
}

void TestWriteRules::listenersHearARefusedRead()
{
    m_ws->actAs(s("outsider"));
    // Empty until the error callback runs, so the wait below can tell "not answered yet" from
    // "refused".
    std::optional<cloud::Error> refused;
    int snapshots = 0;
    // The listener itself is registered without an error, even for a document the outsider may not
    // read. The refusal comes later, through the second callback.
    const cloud::ListenerRegistration registration = doc(*m_ws, s("users/") + m_ws->uid(s("member")))
                                                         .addSnapshotListener([&](const cloud::DocumentSnapshot &) { ++snapshots; },
                                                                              [&](const cloud::Error &error) { refused = error; });
    // The answer arrives through the event loop, so this keeps processing events until the
    // callback has run or the wait times out.
    QTRY_VERIFY(refused.has_value());
    QCOMPARE(refused->code(), s("permission-denied"));
    // A later change is not heard either.
    m_ws->serverDb->doc(s("users/") + m_ws->uid(s("member"))).setNow({{s("displayName"), s("Changed")}}, cloud::SetOptions::mergeAll());
    QCOMPARE(snapshots, 0);

    // A query that keeps to one's own documents is heard.
    m_ws->actAs(s("member"));
    // An optional keeps "no snapshot yet" apart from a snapshot with no documents, which would
    // give 0.
    std::optional<int> linked;
    // The filter on the member's own uid matches how links are guarded: they can be read by the
    // person who connected them. The refusal of other identities is covered by the attempts on
    // linked accounts.
    const cloud::ListenerRegistration own = m_ws->db->collection(s("projects/p1/integrations"))
                                                .where(s("connectedByUserId"), m_ws->uid(s("member")))
                                                .addSnapshotListener([&](const cloud::QuerySnapshot &snapshot) { linked = int(snapshot.size()); });
    // One link, i-member, is the member's. The comparison is repeated while events are processed,
    // because the first snapshot is delivered later.
    QTRY_COMPARE(linked, std::optional<int>(1));
}

// A recursive delete is checked document by document: a chat the member may not delete, with
// its messages, stays whole even though each message is one the member could mark.
void TestWriteRules::recursiveDeleteChecksEveryDocument()
{
    // The member may delete knowledge cards, so the refusals further down come from what lies
    // below a card and not from the card.
    m_ws->actAs(s("member"));
    // With nothing stored below it, a recursive delete of k1 comes down to the plain deletion that
    // members are allowed.
    QCOMPARE(outcome([&] { doc(*m_ws, s("projects/p1/knowledge/k1")).removeRecursiveNow(); }), s("ok"));
    QVERIFY(!m_ws->exists(s("projects/p1/knowledge/k1")));
    // A card with something stored below it: the document below has no rule, so nothing goes.
    m_ws->serverDb->doc(s("projects/p1/knowledge/k2/history/h1")).setNow({{s("note"), s("kept")}});
    // The parent is written after its child. The order does not matter, since a document can exist
    // below one that does not, as the last case here relies on.
    m_ws->serverDb->doc(s("projects/p1/knowledge/k2")).setNow({{s("title"), s("Second")}});
    // k2 on its own could be deleted. The history entry cannot, and that one refusal stops the
    // whole operation.
    QCOMPARE(outcome([&] { doc(*m_ws, s("projects/p1/knowledge/k2")).removeRecursiveNow(); }), s("permission-denied"));
    // The parent is checked as well as the child: removing what is allowed and keeping the rest
    // would leave the entry orphaned.
    QVERIFY(m_ws->exists(s("projects/p1/knowledge/k2")));
    QVERIFY(m_ws->exists(s("projects/p1/knowledge/k2/history/h1")));
    // Below a document that does not exist, too.
    m_ws->serverDb->doc(s("projects/p1/knowledge/ghost/history/h1")).setNow({{s("note"), s("kept")}});
    // The card "ghost" was never written, only an entry below it. The delete still has to look
    // underneath and be refused, and not succeed because there is nothing at the path itself.
    QCOMPARE(outcome([&] { doc(*m_ws, s("projects/p1/knowledge/ghost")).removeRecursiveNow(); }), s("permission-denied"));
    QVERIFY(m_ws->exists(s("projects/p1/knowledge/ghost/history/h1")));
}

// Supplies main, which runs the private slots as tests. The moc file is included after it because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestWriteRules)
#include "test_write_rules.moc"
