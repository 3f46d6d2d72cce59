/*
 * Runs projects, members, invites and the privacy functions against the workspace's local server,
 * from the service call to the resulting documents and live lists. What the server allows depends
 * on who is signed in, so tests switch users with signUp and signInAs between calls while keeping
 * the same service objects. Services pass a refusal on as a ServerFunctionError with its code,
 * whereas ProjectController turns it into a sentence for the user. Analytics is shared by the
 * whole process and set up once before the first test.
 */
#include "accounts_workspace.h"

#include "src/core/analytics/analytics.h"
#include "src/core/analytics/analytics_recorder.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/privacy_service.h"
#include "src/features/accounts/services/project_service.h"

#include <QTest>

namespace {

// Keeps the order it is given, so comparisons against it check the sorting too.
QStringList projectNames(const QList<Project> &projects)
{
    QStringList names;
    for (const Project &p : projects)
        names << p.name;
    return names;
}

// Takes the task over, runs it and gives the code of the server's refusal. A task that succeeds
// gives an empty string, which then fails the comparison with an expected code. Other exceptions
// are not caught and reach the test.
template <typename T>
QString errorCodeOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ServerFunctionError &error) {
        return error.code();
    }
    return {};
}

// owner@example.com signed in, owning the organisation "Acme".
struct OwnerWorkspace : AccountsWorkspace {
    // The order of these members matters, as each initialiser uses what stands before it: signUp
    // and fb come from the base, and creating the organisation needs both the service and the
    // owner's uid. The account signed up here is the current user when a test begins.
    cloud::User owner = signUp(QStringLiteral("owner@example.com"), QStringLiteral("Olga"));
    OrganisationService organisations{*fb};
    Organisation org = awaitTask(organisations.createOrganisation(QStringLiteral("Acme"), owner.uid));
};

} // namespace

// Apart from the analytics recorder prepared in initTestCase, no state is shared between the
// slots: each builds its own workspace.
class TestProjectsAndMembers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eventsAreLoggedOnlyForWhatHappened();
    void createRenameDeleteThroughTheLocalServer();
    void projectFailuresGiveTheirSentences();
    void projectReadsAndOrder();
    void inviteAcceptAndRemoveReachTheLiveList();
    void refusalsArriveAsServerErrors();
    void privacyExportAndDeletion();
    void sharedOrganisationKeepsItsOwnersAccount();
};

// Qt Test calls this once, before the other slots. The functions object is static so that it stays
// alive after this function has returned, for the rest of the run.
void TestProjectsAndMembers::initTestCase()
{
    // Events queue in the recorder; nothing is sent, since no analytics user is set.
    static HttpFunctionsPlatform analyticsFunctions{std::make_shared<CallableHttpTransport>()};
    // Runs the event loop until the initialisation has finished; the tests count on the recorder
    // being there.
    QCoro::waitFor(Analytics::init(analyticsFunctions));
    QVERIFY(Analytics::enabled());
}

void TestProjectsAndMembers::eventsAreLoggedOnlyForWhatHappened()
{
    // Reads the queue anew on each call, so the same lambda serves for the state before and after.
    const auto names = [] {
        QStringList list;
        for (const QVariantMap &event : Analytics::recorder()->queue())
            list << event.value(QStringLiteral("name")).toString();
        return list;
    };
    // The recorder outlives single tests, so the queue may already hold events. If it held 3,
    // mid(3) below would look at only those added from here on.
    const qsizetype before = names().size();
    AccountsWorkspace w;
    OrganisationService organisations(*w.fb);
    ProjectService projects(*w.fb);
    ProjectController controller(projects);
    const Organisation org = awaitTask(organisations.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1")));
    // Returns the organisation made one line earlier. Nothing was created, so no second event may
    // be logged.
    awaitTask(organisations.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1"))); // the existing one
    w.backend->refuseWritesTo = QStringLiteral("projects");
    // A refused write must not be logged either. Four calls thus give two events, one for the
    // organisation and one for the project.
    QVERIFY(!awaitTask(controller.createProject(org.id, QStringLiteral("Shop"), {})));
    w.backend->refuseWritesTo.clear();
    QVERIFY(awaitTask(controller.createProject(org.id, QStringLiteral("Shop"), {})));
    QCOMPARE(names().mid(before), (QStringList{"organisation_created", "project_created"}));
}

void TestProjectsAndMembers::createRenameDeleteThroughTheLocalServer()
{
    OwnerWorkspace w;
    const Organisation &org = w.org;
    ProjectService service(*w.fb);
    ProjectController controller(service);
    QList<QStringList> lists;
    cloud::ListenerRegistration watch = service.watchProjects(org.id, [&lists](const QList<Project> &p) { lists << projectNames(p); });

    // A description of nothing but spaces ends up empty, and the name loses its outer spaces.
    const std::optional<Project> shop = awaitTask(controller.createProject(org.id, QStringLiteral("  Shop "), QStringLiteral("   ")));
    QVERIFY(shop);
    QCOMPARE(shop->name, QStringLiteral("Shop"));
    QVERIFY(shop->description.isEmpty());
    QTest::qWait(2); // distinct creation instants
    QVERIFY(awaitTask(controller.createProject(org.id, QStringLiteral("Cafe"), QStringLiteral(" Espresso bar "))));
    // The newest project comes first: Cafe was created after Shop. Without the pause above, both
    // could carry the same instant and their order would be open.
    QTRY_COMPARE(lists.last(), (QStringList{"Cafe", "Shop"}));

    // Plants a message deep below the project, to be looked for after the deletion.
    w.db->doc(QStringLiteral("projects/%1/chats/c1/messages/m1").arg(shop->id)).setNow({{"text", "hello"}});
    QVERIFY(awaitTask(controller.updateDetails(shop->id, QStringLiteral(" Shop EU "), QStringLiteral(" Online "))));
    const std::optional<Project> renamed = awaitTask(service.getProject(shop->id));
    QCOMPARE(renamed->name, QStringLiteral("Shop EU"));
    QCOMPARE(renamed->description, QStringLiteral("Online"));
    // An edit must not touch the creation time. The list is ordered by it, so Shop EU keeps its
    // place after Cafe.
    QCOMPARE(renamed->createdAt, shop->createdAt);
    QTRY_COMPARE(lists.last(), (QStringList{"Cafe", "Shop EU"}));

    QVERIFY(awaitTask(controller.deleteProject(shop->id)));
    QVERIFY(!controller.busy());
    // Waits for the live list to drop the project; the reads below then confirm that the document
    // itself is gone.
    QTRY_COMPARE(lists.last(), QStringList{"Cafe"});
    QVERIFY(!awaitTask(service.getProject(shop->id)));
    // The deletion has to take the whole tree under the project. Only m1 was ever written, so it
    // must be found although chats/c1 has no document of its own.
    QVERIFY(!w.db->doc(QStringLiteral("projects/%1/chats/c1/messages/m1").arg(shop->id)).getNow().exists());
}

void TestProjectsAndMembers::projectFailuresGiveTheirSentences()
{
    OwnerWorkspace w;
    const Organisation &org = w.org;
    ProjectService service(*w.fb);
    ProjectController controller(service);

    // The three failures come from different places: a refused write, an update of a project that
    // does not exist and a server that denies permission. Each gets the sentence of its action,
    // not of its cause.
    w.backend->refuseWritesTo = QStringLiteral("projects");
    QVERIFY(!awaitTask(controller.createProject(org.id, QStringLiteral("Shop"), {})));
    QCOMPARE(controller.error(), QStringLiteral("Could not create the project. Please try again."));
    QVERIFY(!controller.busy());
    w.backend->refuseWritesTo.clear();

    QVERIFY(!awaitTask(controller.updateDetails(QStringLiteral("missing"), QStringLiteral("X"), {})));
    QCOMPARE(controller.error(), QStringLiteral("Could not update the project. Please try again."));

    // Someone outside the organisation cannot delete its project; the server says no.
    const std::optional<Project> shop = awaitTask(controller.createProject(org.id, QStringLiteral("Shop"), {}));
    // The error of the failed update has been cleared by the creation that succeeded.
    QVERIFY(controller.error().isEmpty());
    // Signing up also makes the stranger the current user, so the next calls are made in that
    // name, through the same controller.
    w.signUp(QStringLiteral("stranger@example.com"));
    QVERIFY(!awaitTask(controller.deleteProject(shop->id)));
    QCOMPARE(controller.error(), QStringLiteral("Could not delete the project. Please try again."));
    // The project is still there, so the refused call has deleted nothing.
    QVERIFY(awaitTask(service.getProject(shop->id)));
    // The same refusal without the controller keeps the server's code. It differs from the one
    // below, where nobody is signed in at all.
    QCOMPARE(errorCodeOf(service.deleteProject(shop->id)), QStringLiteral("permission-denied"));
    w.auth->signOut();
    QCOMPARE(errorCodeOf(service.deleteProject(shop->id)), QStringLiteral("unauthenticated"));
}

void TestProjectsAndMembers::projectReadsAndOrder()
{
    AccountsWorkspace w;
    ProjectService service(*w.fb);
    // Written directly and without createdAt, which creating a project through the service would
    // have set.
    w.db->doc(QStringLiteral("projects/old")).setNow({{"organisationId", "o1"}, {"name", "Old"}});
    QList<QStringList> lists;
    cloud::ListenerRegistration watch = service.watchProjects(QStringLiteral("o1"), [&lists](const QList<Project> &p) { lists << projectNames(p); });
    QTRY_COMPARE(lists.size(), 1);
    QVERIFY(lists.first().isEmpty()); // without createdAt a project is not listed ...
    const std::optional<Project> old = awaitTask(service.getProject(QStringLiteral("old")));
    QVERIFY(old); // ... but it can still be read
    QCOMPARE(old->name, QStringLiteral("Old"));
    // An unknown id gives an empty optional and no exception.
    QVERIFY(!awaitTask(service.getProject(QStringLiteral("none"))));
}

// Follows one invite through its life, with the owner and Bob taking turns as current user. Bob's
// list of organisations stays subscribed throughout and grows by one entry at each step that
// concerns him: empty at first, Acme after accepting, empty again after the removal.
void TestProjectsAndMembers::inviteAcceptAndRemoveReachTheLiveList()
{
    OwnerWorkspace w;
    OrganisationService &organisations = w.organisations;
    const Organisation &org = w.org;
    OrgMembersService members(*w.fb);
    // The address is stored trimmed and in lower case, the form in which Bob's account carries it
    // later.
    const CreateInviteResult invite = awaitTask(members.createInvite(QStringLiteral("  Bob@Example.com "), org.id));
    QCOMPARE(invite.email, QStringLiteral("bob@example.com"));
    QVERIFY(!invite.code.isEmpty());
    OrgMembersSnapshot team = awaitTask(members.listMembers(org.id));
    // An invite does not make a member: the team is still just Olga, and Bob's address appears
    // among the invites.
    QCOMPARE(team.members.size(), 1);
    QCOMPARE(team.members.first().label(), QStringLiteral("Olga"));
    QCOMPARE(team.members.first().role, OrgRole::Owner);
    QCOMPARE(team.invites.size(), 1);
    QCOMPARE(team.invites.first().email, QStringLiteral("bob@example.com"));
    QVERIFY(team.invites.first().createdAt);

    // Bob is now the current user, so the calls on members up to signInAs are made as him.
    const cloud::User bob = w.signUp(QStringLiteral("bob@example.com"));
    QList<QStringList> bobsLists;
    cloud::ListenerRegistration watch = organisations.watchUserOrganisations(
        bob.uid, [&bobsLists](const QList<Organisation> &orgs) {
            QStringList names;
            for (const Organisation &o : orgs)
                names << o.name;
            bobsLists << names;
        });
    // Wait for the empty first list before accepting. If the invite were accepted sooner, the
    // first list might already contain Acme and the counts would shift.
    QTRY_COMPARE(bobsLists.size(), 1);
    QVERIFY(bobsLists.first().isEmpty());

    const QList<PendingInvite> mine = awaitTask(members.listMyPendingInvites());
    QCOMPARE(mine.size(), 1);
    // The invite's id is the code itself, so it can be accepted either from this list or from a
    // code passed on by the owner.
    QCOMPARE(mine.first().id, invite.code);
    QCOMPARE(mine.first().organisationName, std::optional<QString>(QStringLiteral("Acme")));
    const AcceptInviteResult accepted = awaitTask(members.acceptInvite(mine.first().id));
    QCOMPARE(accepted.organisationId, org.id);
    QTRY_COMPARE(bobsLists.size(), 2);
    QCOMPARE(bobsLists.last(), QStringList{"Acme"});
    // An invite works once. The second attempt is refused even though Bob is the right person.
    QCOMPARE(errorCodeOf(members.acceptInvite(mine.first().id)), QStringLiteral("failed-precondition"));

    // Removing someone is done as the owner, so the session goes back to her. By now the accepted
    // invite is no longer listed as open.
    w.signInAs(QStringLiteral("owner@example.com"));
    team = awaitTask(members.listMembers(org.id));
    QCOMPARE(team.members.size(), 2);
    QVERIFY(team.invites.isEmpty());
    awaitTask(members.removeMember(org.id, bob.uid));
    // Bob's subscription was opened with his uid, so it still hears of the removal although Olga
    // is the one signed in.
    QTRY_COMPARE(bobsLists.size(), 3);
    QVERIFY(bobsLists.last().isEmpty());
}

void TestProjectsAndMembers::refusalsArriveAsServerErrors()
{
    OwnerWorkspace w;
    const Organisation &org = w.org;
    OrgMembersService members(*w.fb);
    const CreateInviteResult invite = awaitTask(members.createInvite(QStringLiteral("bob@example.com"), org.id));

    // Eve is signed in but neither belongs to Acme nor holds the invited address. Knowing a valid
    // code does not help her: she can neither revoke the invite nor accept it.
    w.signUp(QStringLiteral("eve@example.com"));
    QCOMPARE(errorCodeOf(members.revokeInvite(invite.code, org.id)), QStringLiteral("permission-denied"));
    QCOMPARE(errorCodeOf(members.acceptInvite(invite.code)), QStringLiteral("permission-denied"));
    // Written out in full and not through errorCodeOf, because the message has to be checked as
    // well as the code. QFAIL returns from the test if no exception comes.
    try {
        awaitTask(members.listMembers(org.id));
        QFAIL("an outsider listed the members");
    } catch (const ServerFunctionError &error) {
        QCOMPARE(error.code(), QStringLiteral("permission-denied"));
        QVERIFY(!error.message().isEmpty());
    }
    // Asking for her own invites is allowed; Eve simply has none, so the answer is an empty list
    // and not a refusal.
    QVERIFY(awaitTask(members.listMyPendingInvites()).isEmpty());
}

void TestProjectsAndMembers::privacyExportAndDeletion()
{
    AccountsWorkspace w;
    const cloud::User ann = w.signUp(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    OrganisationService organisations(*w.fb);
    awaitTask(organisations.createOrganisation(QStringLiteral("Acme"), ann.uid));
    PrivacyService privacy(*w.fb);
    // The export is read while the account still exists, as there would be no one to ask for it
    // after the deletion.
    const QVariantMap exported = awaitTask(privacy.exportMyData());
    QCOMPARE(exported.value("account").toMap().value("email").toString(), QStringLiteral("ann@example.com"));
    QCOMPARE(exported.value("ownedOrganisations").toList().size(), 1);

    awaitTask(privacy.deleteAccount());
    // Ann is Acme's only member, so the organisation goes with her account, and so does her
    // membership. The next test covers an owner who has company.
    QVERIFY(!w.auth->userById(ann.uid));
    QVERIFY(w.db->collection(QStringLiteral("organisations")).getNow().empty());
    QVERIFY(w.db->collection(QStringLiteral("organisation_members")).getNow().empty());
}

// The refusal reaches the caller as the server's code and its sentence, ready to be shown as is.
void TestProjectsAndMembers::sharedOrganisationKeepsItsOwnersAccount()
{
    OwnerWorkspace w;
    OrgMembersService members(*w.fb);
    const CreateInviteResult invite = awaitTask(members.createInvite(QStringLiteral("bob@example.com"), w.org.id));
    // The sign-up switches the session to Bob, as acceptInvite works for the current user. His
    // membership is what makes the organisation shared.
    w.signUp(QStringLiteral("bob@example.com"));
    awaitTask(members.acceptInvite(invite.code));

    w.signInAs(QStringLiteral("owner@example.com"));
    PrivacyService privacy(*w.fb);
    try {
        awaitTask(privacy.deleteAccount());
        // Reached only when the deletion goes through; it ends the test before the checks below.
        QFAIL("the owner of a shared organisation deleted the account");
    } catch (const ServerFunctionError &error) {
        QCOMPARE(error.code(), QStringLiteral("failed-precondition"));
        QCOMPARE(error.message(),
                 QStringLiteral("You own Acme, which has other members. Remove them from the organisation before deleting your account."));
    }
    // The refusal has to come before anything is deleted. The account still exists, and both
    // memberships, Olga's and Bob's, are still in place.
    QVERIFY(w.auth->userById(w.owner.uid));
    QCOMPARE(w.db->collection(QStringLiteral("organisation_members")).getNow().size(), 2);
}

// Needs no GUI, only the event loop in which tasks finish and live lists arrive.
QTEST_GUILESS_MAIN(TestProjectsAndMembers)
#include "test_projects_and_members.moc"
