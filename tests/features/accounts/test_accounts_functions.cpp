/*
 * Runs the server's account, organisation and project functions against an embedded auth store and
 * workspace in a temporary folder, and checks both what they return and what they leave stored.
 * The fixture signs up three accounts, seeds organisations, projects and invitations, and calls a
 * function's registered handler directly as a chosen account. codeOf() turns the outcome into an
 * error code, so that refusals compare as plain strings. Each test builds its own fixture and so
 * starts from the same data; within a test the calls share one store, and their order matters.
 */
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_functions.h"
#include "server/functions/analytics_functions.h"
#include "server/functions/analytics_log.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The workspace every case starts from: organisation o1 owned by `owner` with `member` as a
// member, its project p1 with nested data, a second project p2, an invitation for the outsider
// and one for a stranger; organisation o2 owned by the outsider with `owner` as a member.
class AccountsFunctionsFixture {
public:
    // Accounts are signed up before the documents are written, because their generated user ids go
    // into document ids and fields.
    AccountsFunctionsFixture()
    {
        cloud::EmbeddedAuthOptions options;
        // The work per password grows with this count, and each fixture signs up three accounts.
        options.passwordIterations = 1000;
        auth = cloud::openEmbeddedAuth(dir.path(), options);
        db = cloud::openEmbeddedWorkspace(dir.path());
        server::registerAccountsFunctions(registry);
        // The short name is both the key in uid and the part of the address before the "@".
        // Waiting for each sign-up means uid is complete before the batch below reads it.
        for (const QString &who : {QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("outsider")})
            uid[who] = QCoro::waitFor(auth->signUp(who + QStringLiteral("@example.com"), QStringLiteral("secret123"))).uid;

        // One commit: every committed write is synced to disk, so seeding write by write is slow.
        cloud::WriteBatch batch = db->batch();
        // Only queues the write; nothing is stored until commitNow() at the end.
        const auto put = [&](const QString &path, const QVariantMap &data) { batch.set(db->doc(path), data); };
        put(QStringLiteral("organisations/o1"), {{"name", "Acme"}, {"ownerId", uid["owner"]}});
        put(QStringLiteral("organisations/o2"), {{"name", "Other"}, {"ownerId", uid["outsider"]}});
        // Owners get a membership document as well, with the role "owner", besides being named in
        // the organisation's ownerId.
        for (const auto &[org, who, role] : {std::tuple{"o1", "owner", "owner"}, {"o1", "member", "member"},
                                             {"o2", "outsider", "owner"}, {"o2", "owner", "member"}}) {
            // A membership's id joins both ids with an underscore: "o1_" followed by the user id.
            // The checks in the tests build the same path.
            put(QStringLiteral("organisation_members/%1_%2").arg(QLatin1StringView(org), uid[QLatin1StringView(who)]),
                {{"organisationId", QLatin1StringView(org)}, {"userId", uid[QLatin1StringView(who)]}, {"role", QLatin1StringView(role)}});
        }
        for (const QString &who : {QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("outsider")})
            put(QStringLiteral("users/") + uid[who], {{"email", QString(who + QStringLiteral("@example.com"))}, {"displayName", who}});
        put(QStringLiteral("projects/p1"), {{"organisationId", "o1"}, {"name", "Shop"}});
        put(QStringLiteral("projects/p1/chats/c1"), {{"title", "Hi"}});
        put(QStringLiteral("projects/p1/chats/c1/messages/m1"), {{"text", "Hello"}});
        // p2 shares o1 with p1, to show that deleting one project spares its neighbour. p3 lies in
        // o2, where `member` has no rights.
        put(QStringLiteral("projects/p2"), {{"organisationId", "o1"}, {"name", "Cafe"}});
        put(QStringLiteral("projects/p3"), {{"organisationId", "o2"}, {"name", "Theirs"}});
        // inv-out is addressed to an account that exists, inv-new to an address nobody has signed
        // up with.
        for (const auto &[id, email] : {std::pair{"inv-out", "outsider@example.com"}, {"inv-new", "new@example.com"}})
            put(QStringLiteral("org_invites/") + QLatin1StringView(id), inviteData(QStringLiteral("o1"), QLatin1StringView(email)));
        batch.commitNow();
    }

    static QVariantMap inviteData(const QString &org, const QString &email)
    {
        return {{"organisationId", org}, {"email", email}, {"role", "member"}, {"status", "pending"}};
    }

    // Writes straight to the store, past the checks of createOrgInvite, so a test can have an
    // invitation for someone who already belongs to the organisation.
    void invite(const QString &id, const QString &org, const QString &email)
    {
        db->doc(QStringLiteral("org_invites/") + id).setNow(inviteData(org, email));
    }

    // Reads the store directly, with no caller and no rights involved. It answers for this one
    // path, so nested documents need checks of their own.
    bool exists(const QString &path) const { return db->doc(path).getNow().exists(); }

    // What the workspace keeps about `member` and `owner` outside profiles and memberships: read
    // and pin marks on o1's chat and, from a past membership, on o2's; discovered accounts,
    // connection attempts and analytics batches.
    void seedTraces()
    {
        const QString member = uid["member"];
        const QString owner = uid["owner"];
        cloud::WriteBatch batch = db->batch();
        // Merging keeps the title that the constructor stored; a plain set would replace the
        // document, and a later check expects "Hi" to survive.
        batch.set(db->doc(QStringLiteral("projects/p1/chats/c1")),
                  {{"readBy", QVariantMap{{member, "m1"}, {owner, "m2"}}}, {"pinnedBy", QVariantList{owner, member}}},
                  cloud::SetOptions::mergeAll());
        // `member` has no membership in o2, so this mark can't be found by walking the
        // organisations they belong to now.
        batch.set(db->doc(QStringLiteral("projects/p3/chats/c3")), {{"title", "Theirs"}, {"readBy", QVariantMap{{member, "m9"}}}});
        // d1 and d2 are the member's, in two collections and two projects. d3 sits beside d1 but
        // belongs to the owner and must survive the member's deletion.
        batch.set(db->doc(QStringLiteral("projects/p1/google_discovered/d1")), {{"discoveredByUserId", member}, {"customerId", "123"}});
        batch.set(db->doc(QStringLiteral("projects/p3/meta_discovered/d2")), {{"discoveredByUserId", member}, {"accountId", "act_9"}});
        batch.set(db->doc(QStringLiteral("projects/p1/google_discovered/d3")), {{"discoveredByUserId", owner}, {"customerId", "456"}});
        batch.set(db->doc(QStringLiteral("oauth_states/s1")), {{"uid", member}, {"projectId", "p1"}, {"platform", "meta"}});
        batch.set(db->doc(QStringLiteral("oauth_states/s2")), {{"uid", owner}, {"projectId", "p1"}, {"platform", "google"}});
        batch.commitNow();
        const QVariantList events{QVariantMap{{"name", "login"}, {"params", QVariantMap{}}, {"timestampMicros", qlonglong(1)}}};
        // Appended through the log itself, outside the batch above. One append with one event is
        // later expected to read back as one batch.
        server::AnalyticsLog(*db).append(member, QStringLiteral("1.2"), events);
        server::AnalyticsLog(*db).append(owner, QStringLiteral("3.4"), events);
    }

    // Calls a function as `who` ("" for nobody signed in). Returns the result, or throws.
    QVariant call(const QString &function, const QString &who, QVariantMap data)
    {
        // "$member" and the like stand for that account's user id.
        for (auto it = data.begin(); it != data.end(); ++it) {
            // "$member" becomes the member's user id. Only top-level values are looked at, and a
            // value such as true has no leading "$" and passes unchanged. A name missing from uid
            // turns into an empty string.
            if (it.value().toString().startsWith(u'$'))
                it.value() = uid.value(it.value().toString().mid(1));
        }
        server::CallContext context;
        context.function = function;
        context.data = data;
        context.auth = auth.get();
        context.firestore = db.get();
        // Without a caller the context stays signed out. The address is put together from the name
        // and not read from the auth store, so a test can call as a user who has no account there,
        // once uid holds an id for the name.
        if (!who.isEmpty())
            context.caller = server::Caller{uid.value(who), who + QStringLiteral("@example.com")};
        const auto *entry = registry.find(function);
        // codeOf() does not catch this type, so a misspelt function name ends the test instead of
        // passing for a refusal.
        if (!entry)
            throw std::logic_error("no such function");
        return entry->handler(context);
    }

    // The error code of a call, or "" when it succeeded.
    QString codeOf(const QString &function, const QString &who, const QVariantMap &data)
    {
        try {
            // The result is dropped, but the effects of a successful call stay in the store.
            call(function, who, data);
            return {};
        } catch (const server::FunctionError &error) {
            return error.code();
        } catch (const cloud::Error &error) {
            // Errors from the embedded store or auth carry a code of the same kind, so the tests
            // need not know which layer refused. Other exceptions pass through.
            return error.code();
        }
    }

    // Declared first and therefore destroyed last: auth and db, which were opened in this folder,
    // are gone before it is removed.
    QTemporaryDir dir;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    std::unique_ptr<cloud::Firestore> db;
    server::FunctionRegistry registry;
    // Maps a test's short name to a user id. Tests may add names that have no account, such as
    // "victim". Reading with [] on an unknown name inserts an empty id.
    QHash<QString, QString> uid;
};

class TestAccountsFunctions : public QObject {
    Q_OBJECT
private slots:
    void rights_data();
    void rights();
    void deleteProjectRemovesItsDataOnly();
    void invitationIsAcceptedOnceByItsAddress();
    void invitationsCannotGrantMoreThanMember();
    void deletingAMembersAccountLeavesTheOrganisation();
    void deletingAnOwnersAccountRemovesOwnedOrganisations();
    void ownerOfASharedOrganisationCannotDeleteTheAccount();
    void deleteAccountNeedsConfirmation();
    void exportHoldsOnlyTheCallersData();
    void accountTracesAreExportedAndDeleted();
    void organisationIdsTheProgramNeverMakesAreRefused_data();
    void organisationIdsTheProgramNeverMakesAreRefused();
    void membershipIsTheStoredOneNotTheAddressedOne();
    void listOrgMembersShowsNamesAndPendingInvites();
};

// Crosses nine calls with four callers, which gives 36 rows with names such as "deleteProject by
// member".
void TestAccountsFunctions::rights_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("expected");

    const QString denied = QStringLiteral("permission-denied");
    const QString signedOut = QStringLiteral("unauthenticated");
    // codes needs exactly four entries in the order of the callers list, because both are read
    // with the same index. An empty code means the call succeeds.
    struct Case {
        const char *function;
        QVariantMap data;
        QStringList codes; // owner, member, outsider, nobody
    };
    // A plain member may delete a project and list members, while inviting, revoking and removing
    // are left to the owner. inv-out is bound to the outsider's address, so even the owner of o1
    // is denied when accepting it.
    const QList<Case> cases{
        {"deleteProject", {{"projectId", "p1"}}, {"", "", denied, signedOut}},
        {"listOrgMembers", {{"organisationId", "o1"}}, {"", "", denied, signedOut}},
        {"createOrgInvite", {{"organisationId", "o1"}, {"email", "x@example.com"}, {"role", "member"}}, {"", denied, denied, signedOut}},
        {"revokeOrgInvite", {{"organisationId", "o1"}, {"inviteId", "inv-new"}}, {"", denied, denied, signedOut}},
        {"removeOrgMember", {{"organisationId", "o1"}, {"userId", "$member"}}, {"", denied, denied, signedOut}},
        {"listMyPendingInvites", {}, {"", "", "", signedOut}},
        {"acceptOrgInvite", {{"inviteId", "inv-out"}}, {denied, denied, "", signedOut}},
        // Owner and outsider each own an organisation with another member.
        {"deleteAccount", {{"confirm", true}}, {"failed-precondition", "", "failed-precondition", signedOut}},
        {"exportMyData", {}, {"", "", "", signedOut}},
    };
    // The empty last name is how call() is told that nobody is signed in; the loop gives it a
    // readable label for the row name.
    const QStringList callers{QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("outsider"), QString()};
    for (const Case &c : cases) {
        for (int i = 0; i < callers.size(); ++i) {
            const QString who = callers[i].isEmpty() ? QStringLiteral("signed out") : callers[i];
            QTest::addRow("%s by %s", c.function, qPrintable(who))
                << QString::fromLatin1(c.function) << c.data << callers[i] << c.codes[i];
        }
    }
}

void TestAccountsFunctions::rights()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, data);
    QFETCH(QString, caller);
    QFETCH(QString, expected);
    // A fixture per row keeps rows independent: "deleteAccount by member" succeeds and would
    // otherwise spoil the rows after it.
    AccountsFunctionsFixture f;
    QCOMPARE(f.codeOf(function, caller, data), expected);
    // The rows aim at p1, the member's membership and inv-new, so a refusal that came after part
    // of the work was done would show here. What a success changes is checked in the tests below.
    if (!expected.isEmpty()) {
        // A refusal changes nothing.
        QVERIFY(f.exists(QStringLiteral("projects/p1/chats/c1/messages/m1")));
        QVERIFY(f.exists(QStringLiteral("organisation_members/o1_") + f.uid["member"]));
        QVERIFY(f.exists(QStringLiteral("org_invites/inv-new")));
        QVERIFY(f.exists(QStringLiteral("users/") + f.uid["member"]));
    }
}

void TestAccountsFunctions::deleteProjectRemovesItsDataOnly()
{
    AccountsFunctionsFixture f;
    f.call(QStringLiteral("deleteProject"), QStringLiteral("member"), {{"projectId", "p1"}});
    QVERIFY(!f.exists(QStringLiteral("projects/p1")));
    QVERIFY(!f.exists(QStringLiteral("projects/p1/chats/c1")));
    QVERIFY(!f.exists(QStringLiteral("projects/p1/chats/c1/messages/m1")));
    QVERIFY(f.exists(QStringLiteral("projects/p2")));
    // The project is gone by now, so repeating the deletion is reported rather than passed over as
    // done.
    QCOMPARE(f.codeOf(QStringLiteral("deleteProject"), QStringLiteral("member"), {{"projectId", "p1"}}), QStringLiteral("not-found"));
    // An id that is really a path is refused as malformed and not looked up: p2 still exists, yet
    // the code is neither success nor not-found.
    QCOMPARE(f.codeOf(QStringLiteral("deleteProject"), QStringLiteral("member"), {{"projectId", "../p2"}}), QStringLiteral("invalid-argument"));
    // p3 does exist, but in an organisation the member does not belong to.
    QCOMPARE(f.codeOf(QStringLiteral("deleteProject"), QStringLiteral("member"), {{"projectId", "p3"}}), QStringLiteral("permission-denied"));
}

void TestAccountsFunctions::invitationIsAcceptedOnceByItsAddress()
{
    AccountsFunctionsFixture f;
    const QVariantMap created = f.call(QStringLiteral("createOrgInvite"), QStringLiteral("owner"),
                                       {{"organisationId", "o1"}, {"email", "  Member2@Example.com "}, {"role", "member"}}).toMap();
    QCOMPARE(created.value("email").toString(), QStringLiteral("member2@example.com"));
    const QString code = created.value("inviteId").toString();
    QVERIFY(!code.isEmpty());
    // Asking again for the same address gives the same pending invitation.
    QCOMPARE(f.call(QStringLiteral("createOrgInvite"), QStringLiteral("owner"),
                    {{"organisationId", "o1"}, {"email", "member2@example.com"}}).toMap().value("inviteId").toString(), code);

    // The outsider's own invitation: listed for them with the organisation's name, accepted once.
    const QVariantList mine = f.call(QStringLiteral("listMyPendingInvites"), QStringLiteral("outsider"), {}).toMap().value("invites").toList();
    // Three invitations are pending at this point: inv-out, inv-new and the one just created. Just
    // one carries the outsider's address.
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.first().toMap().value("id").toString(), QStringLiteral("inv-out"));
    QCOMPARE(mine.first().toMap().value("organisationName").toString(), QStringLiteral("Acme"));

    const QVariantMap accepted = f.call(QStringLiteral("acceptOrgInvite"), QStringLiteral("outsider"), {{"inviteId", "inv-out"}}).toMap();
    QCOMPARE(accepted.value("organisationId").toString(), QStringLiteral("o1"));
    QCOMPARE(accepted.value("organisationName").toString(), QStringLiteral("Acme"));
    // Read from the store, to show that accepting wrote the membership at the expected id with
    // fields that agree with it.
    const auto membership = f.db->doc(QStringLiteral("organisation_members/o1_") + f.uid["outsider"]).getNow();
    QCOMPARE(membership.get("role").toString(), QStringLiteral("member"));
    QCOMPARE(membership.get("userId").toString(), f.uid["outsider"]);

    // A used invitation answers failed-precondition, unlike a revoked one, which answers not-found
    // below.
    QCOMPARE(f.codeOf(QStringLiteral("acceptOrgInvite"), QStringLiteral("outsider"), {{"inviteId", "inv-out"}}),
             QStringLiteral("failed-precondition"));
    QVERIFY(f.call(QStringLiteral("listMyPendingInvites"), QStringLiteral("outsider"), {}).toMap().value("invites").toList().isEmpty());
    // A revoked invitation cannot be accepted.
    f.call(QStringLiteral("revokeOrgInvite"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"inviteId", "inv-new"}});
    // The outsider is not the addressee of inv-new either, yet the code is not permission-denied:
    // a revoked invitation is no longer there to compare addresses with.
    QCOMPARE(f.codeOf(QStringLiteral("acceptOrgInvite"), QStringLiteral("outsider"), {{"inviteId", "inv-new"}}), QStringLiteral("not-found"));
}

void TestAccountsFunctions::invitationsCannotGrantMoreThanMember()
{
    AccountsFunctionsFixture f;
    // Even the owner cannot hand out ownership through an invitation; the role itself is an
    // invalid argument.
    QCOMPARE(f.codeOf(QStringLiteral("createOrgInvite"), QStringLiteral("owner"),
                      {{"organisationId", "o1"}, {"email", "x@example.com"}, {"role", "owner"}}),
             QStringLiteral("invalid-argument"));
    // The role is left out, which is allowed, so it is the address that gets refused.
    QCOMPARE(f.codeOf(QStringLiteral("createOrgInvite"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"email", "not an address"}}),
             QStringLiteral("invalid-argument"));
    QCOMPARE(f.codeOf(QStringLiteral("createOrgInvite"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"email", "member@example.com"}}),
             QStringLiteral("already-exists"));
    // "$owner" becomes the caller's own user id. Letting owners remove themselves would leave the
    // organisation without its owner among the members.
    QCOMPARE(f.codeOf(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"userId", "$owner"}}),
             QStringLiteral("failed-precondition"));
    // The owner accepting an invitation into their own organisation stays its owner.
    f.invite(QStringLiteral("inv-self"), QStringLiteral("o1"), QStringLiteral("owner@example.com"));
    // A refusal would throw here, so reaching the next line means the acceptance went through. The
    // invitation carries the role "member", and writing that over the membership would demote the
    // owner.
    f.call(QStringLiteral("acceptOrgInvite"), QStringLiteral("owner"), {{"inviteId", "inv-self"}});
    QCOMPARE(f.db->doc(QStringLiteral("organisation_members/o1_") + f.uid["owner"]).getNow().get("role").toString(), QStringLiteral("owner"));
}

void TestAccountsFunctions::deletingAMembersAccountLeavesTheOrganisation()
{
    AccountsFunctionsFixture f;
    f.call(QStringLiteral("deleteAccount"), QStringLiteral("member"), {{"confirm", true}});
    // The account has to go from three places: the membership, the profile document and the auth
    // store.
    QVERIFY(!f.exists(QStringLiteral("organisation_members/o1_") + f.uid["member"]));
    QVERIFY(!f.exists(QStringLiteral("users/") + f.uid["member"]));
    QVERIFY(!f.auth->userById(f.uid["member"]));
    // What the member worked on belongs to the organisation, not to the account, and stays.
    QVERIFY(f.exists(QStringLiteral("organisations/o1")));
    QVERIFY(f.exists(QStringLiteral("projects/p1/chats/c1/messages/m1")));
    QVERIFY(f.exists(QStringLiteral("organisation_members/o1_") + f.uid["owner"]));
    QVERIFY(f.auth->userById(f.uid["owner"]));
}

void TestAccountsFunctions::deletingAnOwnersAccountRemovesOwnedOrganisations()
{
    AccountsFunctionsFixture f;
    // Needed first: while o1 has another member, deleteAccount refuses its owner with
    // failed-precondition.
    f.call(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"userId", "$member"}});
    f.call(QStringLiteral("deleteAccount"), QStringLiteral("owner"), {{"confirm", true}});
    // Reaches from o1 and both its projects, nested messages included, to its invitations, and
    // also covers the owner's plain membership in o2.
    for (const QString &gone : QStringList{QStringLiteral("organisations/o1"), QStringLiteral("projects/p1"),
                                QStringLiteral("projects/p1/chats/c1/messages/m1"), QStringLiteral("projects/p2"),
                                QStringLiteral("org_invites/inv-new"), QStringLiteral("organisation_members/o1_") + f.uid["owner"],
                                QStringLiteral("organisation_members/o2_") + f.uid["owner"], QStringLiteral("users/") + f.uid["owner"]})
        QVERIFY2(!f.exists(gone), qPrintable(gone));
    // The organisation the owner only belonged to is untouched otherwise.
    for (const QString &kept : QStringList{QStringLiteral("organisations/o2"), QStringLiteral("projects/p3"),
                                QStringLiteral("organisation_members/o2_") + f.uid["outsider"], QStringLiteral("users/") + f.uid["member"]})
        QVERIFY2(f.exists(kept), qPrintable(kept));
    QVERIFY(!f.auth->userById(f.uid["owner"]));
}

void TestAccountsFunctions::ownerOfASharedOrganisationCannotDeleteTheAccount()
{
    AccountsFunctionsFixture f;
    // A second shared organisation, so that the message has two names to join. The owner gets no
    // membership document in it: being named in ownerId is enough for the refusal and for the
    // removeOrgMember call further down.
    f.db->doc(QStringLiteral("organisations/o3")).setNow({{"name", "Beta"}, {"ownerId", f.uid["owner"]}});
    f.db->doc(QStringLiteral("organisation_members/o3_") + f.uid["outsider"])
        .setNow({{"organisationId", "o3"}, {"userId", f.uid["outsider"]}, {"role", "member"}});
    // Caught by hand rather than through codeOf(), because the message is checked along with the
    // code.
    try {
        f.call(QStringLiteral("deleteAccount"), QStringLiteral("owner"), {{"confirm", true}});
        QFAIL("the owner of organisations with other members deleted the account");
    } catch (const server::FunctionError &error) {
        QCOMPARE(error.code(), QStringLiteral("failed-precondition"));
        // Fixes the wording and the order of the names, Acme before Beta.
        QCOMPARE(error.message(), QStringLiteral("You own Acme and Beta, which have other members. "
                                                 "Remove them from these organisations before deleting your account."));
    }
    // The refusal has to come before any deletion, so the account, o1 with its data and the
    // memberships must all be whole.
    QVERIFY(f.auth->userById(f.uid["owner"]));
    for (const QString &kept : QStringList{QStringLiteral("organisations/o1"), QStringLiteral("projects/p1/chats/c1/messages/m1"),
                                QStringLiteral("organisation_members/o1_") + f.uid["member"], QStringLiteral("users/") + f.uid["owner"],
                                QStringLiteral("organisation_members/o2_") + f.uid["owner"]})
        QVERIFY2(f.exists(kept), qPrintable(kept));

    // One shared organisation is enough for a refusal: o3 is now free of others, but o1 still has
    // `member`.
    f.call(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o3"}, {"userId", "$outsider"}});
    QCOMPARE(f.codeOf(QStringLiteral("deleteAccount"), QStringLiteral("owner"), {{"confirm", true}}), QStringLiteral("failed-precondition"));
    f.call(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"userId", "$member"}});
    // Pending invitations are no members: they go with the organisation.
    QCOMPARE(f.codeOf(QStringLiteral("deleteAccount"), QStringLiteral("owner"), {{"confirm", true}}), QString());
    QVERIFY(!f.exists(QStringLiteral("organisations/o3")));
    QVERIFY(!f.exists(QStringLiteral("org_invites/inv-new")));
}

void TestAccountsFunctions::deleteAccountNeedsConfirmation()
{
    AccountsFunctionsFixture f;
    QCOMPARE(f.codeOf(QStringLiteral("deleteAccount"), QStringLiteral("member"), {}), QStringLiteral("invalid-argument"));
    // QVariant would convert the text "true" to a true boolean, but the function insists on a real
    // boolean and refuses the string.
    QCOMPARE(f.codeOf(QStringLiteral("deleteAccount"), QStringLiteral("member"), {{"confirm", "true"}}), QStringLiteral("invalid-argument"));
    QVERIFY(f.exists(QStringLiteral("users/") + f.uid["member"]));
    QVERIFY(f.auth->userById(f.uid["member"]));
}

void TestAccountsFunctions::exportHoldsOnlyTheCallersData()
{
    AccountsFunctionsFixture f;
    const QVariantMap data = f.call(QStringLiteral("exportMyData"), QStringLiteral("member"), {}).toMap();
    // Turning the whole result into text lets the checks below find other people's data at any
    // depth, also in fields this test does not know of.
    const QByteArray text = QJsonDocument::fromVariant(data).toJson();
    QVERIFY(text.contains("member@example.com"));
    QVERIFY(!text.contains("owner@example.com"));
    QVERIFY(!text.contains("outsider@example.com"));
    // The organisation document names its owner by user id, so exporting it as it is stored would
    // give that id away.
    QVERIFY(!text.contains(f.uid["owner"].toUtf8()));
    const QVariantList memberships = data.value("memberships").toList();
    QCOMPARE(memberships.size(), 1);
    // The membership document holds just the organisation's id; the export adds the name.
    QCOMPARE(memberships.first().toMap().value("organisationName").toString(), QStringLiteral("Acme"));
    QCOMPARE(memberships.first().toMap().value("role").toString(), QStringLiteral("member"));
    QCOMPARE(data.value("profile").toMap().value("displayName").toString(), QStringLiteral("member"));
}

void TestAccountsFunctions::accountTracesAreExportedAndDeleted()
{
    AccountsFunctionsFixture f;
    f.seedTraces();
    const QString member = f.uid["member"];
    const QString owner = f.uid["owner"];

    const QVariantMap data = f.call(QStringLiteral("exportMyData"), QStringLiteral("member"), {}).toMap();
    // The owner's marks sit on the same chat as the member's, so this fails if the chat's readBy
    // or pinnedBy were exported whole.
    QVERIFY(!QJsonDocument::fromVariant(data).toJson().contains(owner.toUtf8()));
    QStringList marks;
    for (const QVariant &mark : data.value("chatMarks").toList()) {
        const QVariantMap m = mark.toMap();
        marks << QStringLiteral("%1/%2 pinned=%3 read=%4")
                     .arg(m.value("projectId").toString(), m.value("chatId").toString(), m.value("pinned").toString(),
                          m.value("readMessageId").toString());
    }
    // c1 has the member in both pinnedBy and readBy, while c3 has just the read mark and so
    // reports pinned=false. The order of the chats is fixed by this comparison as well.
    QCOMPARE(marks, (QStringList{"p1/c1 pinned=true read=m1", "p3/c3 pinned=false read=m9"}));
    QStringList discovered;
    for (const QVariant &account : data.value("discoveredAccounts").toList())
        discovered << account.toMap().value("collection").toString() + u'/' + account.toMap().value("id").toString();
    // d3 is absent because the owner discovered it, although it lies in the same collection as d1.
    QCOMPARE(discovered, (QStringList{"google_discovered/d1", "meta_discovered/d2"}));
    const QVariantList states = data.value("oauthStates").toList();
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().toMap().value("id").toString(), QStringLiteral("s1"));
    QCOMPARE(states.first().toMap().value("platform").toString(), QStringLiteral("meta"));
    const QVariantList batches = data.value("analyticsBatches").toList();
    QCOMPARE(batches.size(), 1);
    // seedTraces() logged the member under "1.2" and the owner under "3.4".
    QCOMPARE(batches.first().toMap().value("clientId").toString(), QStringLiteral("1.2"));

    f.call(QStringLiteral("deleteAccount"), QStringLiteral("member"), {{"confirm", true}});
    const cloud::DocumentSnapshot c1 = f.db->doc(QStringLiteral("projects/p1/chats/c1")).getNow();
    // The member's entry is cut out of the shared map and list: m1 and m2 become m2 alone, and the
    // pins shrink from two users to the owner. The title checked below shows that the rest of the
    // chat is left as it was.
    QCOMPARE(c1.get("readBy").toMap(), (QVariantMap{{owner, "m2"}}));
    QCOMPARE(c1.get("pinnedBy").toList(), (QVariantList{owner}));
    QCOMPARE(c1.get("title").toString(), QStringLiteral("Hi"));
    // The member's mark was the only one on c3. An empty map and a missing field both pass, since
    // either reads as an empty map.
    QVERIFY(f.db->doc(QStringLiteral("projects/p3/chats/c3")).getNow().get("readBy").toMap().isEmpty());
    for (const char *gone : {"projects/p1/google_discovered/d1", "projects/p3/meta_discovered/d2", "oauth_states/s1"})
        QVERIFY2(!f.exists(QLatin1StringView(gone)), gone);
    for (const char *kept : {"projects/p1/google_discovered/d3", "oauth_states/s2"})
        QVERIFY2(f.exists(QLatin1StringView(kept)), kept);
    QStringList batchOwners;
    // Reads the raw collection instead of asking the log for one user, so a batch left behind
    // under any other id would be noticed.
    const cloud::QuerySnapshot log = f.db->collection(server::kAnalyticsCollection).getNow();
    for (const cloud::DocumentSnapshot &batch : log.docs())
        batchOwners << batch.get("userId").toString();
    QCOMPARE(batchOwners, QStringList{owner});
    QCOMPARE(server::AnalyticsLog(*f.db).batchesOf(owner).size(), 1);
}

// Membership ids are `<organisationId>_<userId>` and user ids may hold "_": the owner of an
// organisation "o1_vic" must not reach the membership "o1_vic_tim" of user "vic_tim" in o1.
void TestAccountsFunctions::organisationIdsTheProgramNeverMakesAreRefused_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("data");
    // Joined with "_", organisation "o1_vic" and user "tim" give "o1_vic_tim", the same id as
    // organisation "o1" and user "vic_tim".
    QTest::newRow("removeOrgMember") << "removeOrgMember" << QVariantMap{{"organisationId", "o1_vic"}, {"userId", "tim"}};
    QTest::newRow("listOrgMembers") << "listOrgMembers" << QVariantMap{{"organisationId", "o1_vic"}};
    QTest::newRow("createOrgInvite") << "createOrgInvite" << QVariantMap{{"organisationId", "o1_vic"}, {"email", "tim@example.com"}};
    QTest::newRow("revokeOrgInvite") << "revokeOrgInvite" << QVariantMap{{"organisationId", "o1_vic"}, {"inviteId", "inv-new"}};
    // A dash cannot cause such a clash, yet it is refused too: the rule is about the form of the
    // id as a whole.
    QTest::newRow("dash") << "listOrgMembers" << QVariantMap{{"organisationId", "o-1"}};
}

void TestAccountsFunctions::organisationIdsTheProgramNeverMakesAreRefused()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, data);
    AccountsFunctionsFixture f;
    // This user has no account; the entry lets "$victim" below resolve to an id that contains an
    // underscore.
    f.uid["victim"] = QStringLiteral("vic_tim");
    // The outsider really owns both organisations in the store, so the refusal can't come from
    // missing rights. That is why invalid-argument is expected and not permission-denied.
    for (const QString &org : {QStringLiteral("o1_vic"), QStringLiteral("o-1")}) {
        f.db->doc(QStringLiteral("organisations/") + org).setNow({{"name", "Trap"}, {"ownerId", f.uid["outsider"]}});
        f.db->doc(QStringLiteral("organisation_members/%1_%2").arg(org, f.uid["outsider"]))
            .setNow({{"organisationId", org}, {"userId", f.uid["outsider"]}, {"role", "owner"}});
    }
    // The id is the ambiguous one, while the fields say plainly that it belongs to o1 and
    // "vic_tim".
    f.db->doc(QStringLiteral("organisation_members/o1_vic_tim")).setNow({{"organisationId", "o1"}, {"userId", "vic_tim"}, {"role", "member"}});
    QCOMPARE(f.codeOf(function, QStringLiteral("outsider"), data), QStringLiteral("invalid-argument"));
    QVERIFY(f.exists(QStringLiteral("organisation_members/o1_vic_tim")));
    // The victim's own organisation still reaches the membership.
    f.call(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"userId", "$victim"}});
    // The same document can be removed through o1, so what was refused before was the organisation
    // id and not the membership.
    QVERIFY(!f.exists(QStringLiteral("organisation_members/o1_vic_tim")));
}

// A document at a membership's address whose fields name another organisation or user is no
// membership of the addressed pair.
void TestAccountsFunctions::membershipIsTheStoredOneNotTheAddressedOne()
{
    AccountsFunctionsFixture f;
    // The id is the one that o1 and "stray" would give, but the fields name o9 and "x_stray".
    f.db->doc(QStringLiteral("organisation_members/o1_stray")).setNow({{"organisationId", "o9"}, {"userId", "x_stray"}, {"role", "member"}});
    // "stray" has no "$", so it is passed on as a user id. Going by the address alone would have
    // found and deleted the document.
    QCOMPARE(f.codeOf(QStringLiteral("removeOrgMember"), QStringLiteral("owner"), {{"organisationId", "o1"}, {"userId", "stray"}}),
             QStringLiteral("not-found"));
    QVERIFY(f.exists(QStringLiteral("organisation_members/o1_stray")));
    // Lets call() act as this user. Without the entry the caller would have an empty user id and
    // the check below would test something else.
    f.uid["stray"] = QStringLiteral("stray");
    QCOMPARE(f.codeOf(QStringLiteral("listOrgMembers"), QStringLiteral("stray"), {{"organisationId", "o1"}}),
             QStringLiteral("permission-denied"));
}

void TestAccountsFunctions::listOrgMembersShowsNamesAndPendingInvites()
{
    AccountsFunctionsFixture f;
    // Asked as the plain member, who may see the list without being the owner.
    const QVariantMap data = f.call(QStringLiteral("listOrgMembers"), QStringLiteral("member"), {{"organisationId", "o1"}}).toMap();
    const QVariantList members = data.value("members").toList();
    QCOMPARE(members.size(), 2);
    // The owner is expected first, so the order of members is part of what is checked.
    QCOMPARE(members.first().toMap().value("role").toString(), QStringLiteral("owner"));
    QCOMPARE(members.first().toMap().value("email").toString(), QStringLiteral("owner@example.com"));
    QStringList invited;
    for (const QVariant &invite : data.value("invites").toList())
        invited << invite.toMap().value("email").toString();
    // The order of invitations is not checked, so both sides are compared in alphabetical order.
    invited.sort();
    QCOMPARE(invited, (QStringList{"new@example.com", "outsider@example.com"}));
}

// Starts a core application without a GUI, which still supplies the event loop that QCoro::waitFor
// runs on in the fixture.
QTEST_GUILESS_MAIN(TestAccountsFunctions)
#include "test_accounts_functions.moc"
