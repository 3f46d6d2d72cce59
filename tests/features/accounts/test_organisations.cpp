/*
 * Checks how OrganisationService creates, renames and watches organisations, and how
 * OrganisationController turns a failure into a sentence. An organisation and its owner's
 * membership are two documents written together, and a user's list is derived from the
 * memberships. Tests write documents or inject snapshots through the workspace and count the lists
 * a subscription emits. Snapshots arrive through the event loop, so an expected list is waited for
 * with QTRY, while an unwanted one is ruled out by a short wait and an unchanged count.
 */
#include "accounts_workspace.h"

#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/services/organisation_service.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps the order of the list, so comparing the names also checks how the organisations were
// sorted.
QStringList namesOf(const QList<Organisation> &organisations)
{
    QStringList names;
    for (const Organisation &org : organisations)
        names << org.name;
    return names;
}

// Collects what a watchUserOrganisations subscription emits.
struct OrganisationsSpy {
    // Has to stay above the registration. Members are initialised in the order of declaration and
    // destroyed in reverse, so the list exists before the callback can run and until the
    // registration has ended.
    QList<QStringList> lists;
    cloud::ListenerRegistration registration;

    // The callback holds this, so a spy has to stay where it was built; a copy or a moved one
    // would leave the callback writing to the first object.
    OrganisationsSpy(const OrganisationService &service, const QString &userId)
        : registration(service.watchUserOrganisations(userId, [this](const QList<Organisation> &orgs) { lists << namesOf(orgs); }))
    {
    }
};

} // namespace

// Every test starts from an empty workspace, so the counts of documents and emitted lists begin at
// zero. User ids such as "u1" are plain strings here; no account is signed up for them.
class TestOrganisations : public QObject {
    Q_OBJECT
private slots:
    void createWritesOrganisationAndOwnerTogether();
    void createReturnsTheExistingOrganisation();
    void failedBatchLeavesNeitherDocument();
    void userWithoutMembershipsGetsOneEmptyList();
    void listIsSortedAndSkipsBrokenMemberships();
    void onlyConfirmedChangesOfTheIdSetEmit();
    void renameTrimsAndEmitsNoNewList();
    void watchOrganisationFollowsTheDocument();
    void destroyedSubscriptionEmitsNothing();
};

void TestOrganisations::createWritesOrganisationAndOwnerTogether()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    OrganisationController controller(service);
    QSignalSpy changed(&controller, &OrganisationController::changed);
    const std::optional<Organisation> org = awaitTask(controller.createOrganisation(QStringLiteral("  Acme  "), QStringLiteral("u1")));
    QVERIFY(org);
    QCOMPARE(org->name, QStringLiteral("Acme"));
    QVERIFY(!controller.busy());
    QVERIFY(controller.error().isEmpty());
    // Busy going on and off, with no extra signal for a call that succeeds.
    QCOMPARE(changed.count(), 2);

    const cloud::DocumentSnapshot doc = w.db->doc(QStringLiteral("organisations/") + org->id).getNow();
    QCOMPARE(doc.get("name").toString(), QStringLiteral("Acme"));
    QCOMPARE(doc.get("ownerId").toString(), QStringLiteral("u1"));
    QCOMPARE(doc.get("aiUsage.dailyRequests").toLongLong(), 5);
    // The membership's id is made of the organisation id and the user id, joined by an underscore.
    // The whole map is compared below, so an additional field would fail the test as well as a
    // missing one.
    const cloud::DocumentSnapshot membership = w.db->doc(QStringLiteral("organisation_members/%1_u1").arg(org->id)).getNow();
    QCOMPARE(membership.data(), (QVariantMap{{"organisationId", org->id}, {"userId", "u1"}, {"role", "owner"}}));
}

void TestOrganisations::createReturnsTheExistingOrganisation()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    const Organisation first = awaitTask(service.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1")));
    // A user who already has an organisation gets that one back. The new name is dropped, not used
    // to rename it, and the collection still holds one document.
    const Organisation again = awaitTask(service.createOrganisation(QStringLiteral("Other"), QStringLiteral("u1")));
    QCOMPARE(again.id, first.id);
    QCOMPARE(again.name, QStringLiteral("Acme"));
    QCOMPARE(w.db->collection(QStringLiteral("organisations")).getNow().size(), 1);
}

void TestOrganisations::failedBatchLeavesNeitherDocument()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    OrganisationController controller(service);
    // Only the membership is refused; a write to organisations alone would go through. The
    // organisation being absent afterwards therefore shows that both writes share one commit.
    w.backend->refuseWritesTo = QStringLiteral("organisation_members");
    QVERIFY(!awaitTask(controller.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1"))));
    QCOMPARE(controller.error(), QStringLiteral("Could not create the organisation. Please try again."));
    QVERIFY(!controller.busy());
    QVERIFY(w.db->collection(QStringLiteral("organisations")).getNow().empty());
    QVERIFY(w.db->collection(QStringLiteral("organisation_members")).getNow().empty());

    // The next attempt starts clean.
    w.backend->refuseWritesTo.clear();
    // Succeeds only if the failed attempt left nothing behind, and it also clears the earlier
    // error.
    QVERIFY(awaitTask(controller.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1"))));
    QVERIFY(controller.error().isEmpty());
}

void TestOrganisations::userWithoutMembershipsGetsOneEmptyList()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    OrganisationsSpy spy(service, QStringLiteral("nobody"));
    // An empty result is still emitted, so a caller can tell a user without organisations from a
    // list that has not loaded yet.
    QTRY_COMPARE(spy.lists.size(), 1);
    QVERIFY(spy.lists.first().isEmpty());
    // Leaves time for a second, superfluous list to arrive before the count is checked again.
    QTest::qWait(10);
    QCOMPARE(spy.lists.size(), 1);
}

void TestOrganisations::listIsSortedAndSkipsBrokenMemberships()
{
    AccountsWorkspace w;
    // Beta is written before Alpha, so the expected order cannot simply be the order of writing.
    w.db->doc(QStringLiteral("organisations/b")).setNow({{"name", "beta"}});
    w.db->doc(QStringLiteral("organisations/a")).setNow({{"name", "Alpha"}});
    w.db->doc(QStringLiteral("organisation_members/b_u1")).setNow({{"organisationId", "b"}, {"userId", "u1"}, {"role", "member"}});
    w.db->doc(QStringLiteral("organisation_members/a_u1")).setNow({{"organisationId", "a"}, {"userId", "u1"}, {"role", "owner"}});
    // Three broken memberships follow: one names an organisation that does not exist, one has an
    // empty id and one has no id at all. None of them may block the list or appear in it.
    w.db->doc(QStringLiteral("organisation_members/gone_u1")).setNow({{"organisationId", "gone"}, {"userId", "u1"}});
    w.db->doc(QStringLiteral("organisation_members/x_u1")).setNow({{"organisationId", ""}, {"userId", "u1"}});
    w.db->doc(QStringLiteral("organisation_members/y_u1")).setNow({{"userId", "u1"}});
    OrganisationService service(*w.fb);
    OrganisationsSpy spy(service, QStringLiteral("u1"));
    // All five memberships lead to a single list, which is not emitted piece by piece as the
    // organisations are read.
    QTRY_COMPARE(spy.lists.size(), 1);
    QCOMPARE(spy.lists.first(), (QStringList{"Alpha", "beta"}));
}

void TestOrganisations::onlyConfirmedChangesOfTheIdSetEmit()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    OrganisationsSpy spy(service, QStringLiteral("u1"));
    // The empty starting list is number 1. Waiting for it keeps the counts below from depending on
    // timing.
    QTRY_COMPARE(spy.lists.size(), 1);

    // The local snapshot that carries the new membership as a pending write emits nothing ...
    const Organisation org = awaitTask(service.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1")));
    const cloud::DocumentReference membership = w.db->doc(QStringLiteral("organisation_members/%1_u1").arg(org.id));
    // Stands in for the snapshot a client sees before the server has confirmed its write: same
    // membership, marked as pending in the document and in the query. The count is checked
    // straight after it, before the confirmed snapshot is waited for.
    w.backend->injectQuerySnapshot(cloud::QuerySnapshot({cloud::DocumentSnapshot(membership, membership.getNow().data(),
                                                                                 cloud::SnapshotMetadata(true, false))},
                                                        cloud::SnapshotMetadata(true, false)));
    QCOMPARE(spy.lists.size(), 1);
    // ... the confirmed one emits the list with the organisation.
    QTRY_COMPARE(spy.lists.size(), 2);
    QCOMPARE(spy.lists.last(), QStringList{"Acme"});

    // Metadata-only and role-only changes keep the id set: nothing new.
    w.backend->injectQuerySnapshot(cloud::QuerySnapshot({membership.getNow()}, cloud::SnapshotMetadata(false, true)));
    // This is a real, confirmed change to the membership, but only of its role. The set stays
    // {Acme's id}, so the count has to remain 2.
    membership.updateNow(QVariantMap{{"role", "admin"}});
    QTest::qWait(20);
    QCOMPARE(spy.lists.size(), 2);

    // Removing the membership does change the set, from one id to none, so a third list arrives
    // and it is empty.
    membership.removeNow();
    QTRY_COMPARE(spy.lists.size(), 3);
    QVERIFY(spy.lists.last().isEmpty());
}

void TestOrganisations::renameTrimsAndEmitsNoNewList()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    const Organisation org = awaitTask(service.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1")));
    // Subscribed after the creation, so the first list already contains Acme and the rename is the
    // only thing that could cause another.
    OrganisationsSpy spy(service, QStringLiteral("u1"));
    QTRY_COMPARE(spy.lists.size(), 1);
    awaitTask(service.renameOrganisation(org.id, QStringLiteral("  Acme Ltd ")));
    QCOMPARE(w.db->doc(QStringLiteral("organisations/") + org.id).getNow().get("name").toString(), QStringLiteral("Acme Ltd"));
    // The list follows the set of organisation ids, not their names, so a subscriber does not
    // learn of a rename here.
    QTest::qWait(20);
    QCOMPARE(spy.lists.size(), 1);
    // Renaming an unknown id has to fail with an error and not create a document that holds just a
    // name.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, awaitTask(service.renameOrganisation(QStringLiteral("missing"), QStringLiteral("X"))));
}

void TestOrganisations::watchOrganisationFollowsTheDocument()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    QList<std::optional<Organisation>> seen;
    cloud::ListenerRegistration watch = service.watchOrganisation(
        QStringLiteral("o1"), [&seen](const std::optional<Organisation> &org) { seen << org; });
    // A missing document is reported as an empty optional and not passed over in silence. Creating
    // it then gives the second delivery, this time with a value.
    QTRY_COMPARE(seen.size(), 1);
    QVERIFY(!seen.first());
    w.db->doc(QStringLiteral("organisations/o1")).setNow({{"name", "Acme"}, {"ownerId", "u1"}});
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last()->name, QStringLiteral("Acme"));
}

void TestOrganisations::destroyedSubscriptionEmitsNothing()
{
    AccountsWorkspace w;
    OrganisationService service(*w.fb);
    int emitted = 0;
    {
        cloud::ListenerRegistration watch =
            service.watchUserOrganisations(QStringLiteral("u1"), [&emitted](const QList<Organisation> &) { ++emitted; });
        // Proves that the subscription was working before its registration ends with the block;
        // otherwise the unchanged count below would mean nothing.
        QTRY_COMPARE(emitted, 1);
    }
    // With a live subscription this creation would change u1's set of ids and emit a list.
    awaitTask(service.createOrganisation(QStringLiteral("Acme"), QStringLiteral("u1")));
    QTest::qWait(20);
    QCOMPARE(emitted, 1);
}

// No widgets are involved, so the application object without a GUI is enough; it still supplies
// the event loop for snapshots and tasks.
QTEST_GUILESS_MAIN(TestOrganisations)
#include "test_organisations.moc"
