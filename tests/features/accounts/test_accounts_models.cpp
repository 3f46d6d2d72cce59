/*
 * Checks how the accounts models turn loosely typed cloud data into typed values and back, and
 * which texts they show to users. Most cases build a QVariant or QVariantMap, pass it through a
 * model's reader or writer, and compare the result with exact keys and values. Two reading styles
 * are pinned: organisation and project maps are read tolerantly, with defaults in place of bad
 * fields, while member snapshots throw ResponseFormatError on wrong types. The tests share no
 * state, so they do not depend on running order.
 */
#include "cloud/timestamp.h"
#include "src/features/accounts/accounts_links.h"
#include "src/features/accounts/models/app_user.h"
#include "src/features/accounts/models/auth_messages.h"
#include "src/features/accounts/models/legal_document.h"
#include "src/features/accounts/models/org_members.h"
#include "src/features/accounts/models/org_role.h"
#include "src/features/accounts/models/organisation.h"
#include "src/features/accounts/models/organisation_member.h"
#include "src/features/accounts/models/project.h"
#include "src/features/accounts/models/record_fields.h"

#include <QTest>
#include <QTimeZone>

// Qt Test finds the tests through the meta-object, so each must stay a private slot. A slot named
// with the suffix _data fills a table, and its namesake then runs once per row, fetching columns
// by the names given to addColumn; the names and types must match on both sides.
class TestAccountsModels : public QObject {
    Q_OBJECT
private slots:
    void roleFromWire_data();
    void roleFromWire();
    void authSentences_data();
    void authSentences();
    void userProfileHasExactKeys();
    void organisationReadsTolerantlyAndWritesDefaults();
    void projectWritesExactlyFourKeys();
    void projectReadsMissingFields();
    void memberLabel_data();
    void memberLabel();
    void membersSnapshotKeys_data();
    void membersSnapshotKeys();
    void responseWithWrongTypesFails_data();
    void responseWithWrongTypesFails();
    void asDate_data();
    void asDate();
    void legalDocuments();
};

void TestAccountsModels::roleFromWire_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<OrgRole>("expected");
    QTest::newRow("owner") << QVariant(QStringLiteral("owner")) << OrgRole::Owner;
    QTest::newRow("admin") << QVariant(QStringLiteral("admin")) << OrgRole::Admin;
    QTest::newRow("member") << QVariant(QStringLiteral("member")) << OrgRole::Member;
    // Role names are matched with case, so "Owner" is not an owner. Like empty, null and numeric
    // input, it falls back to Member instead of failing.
    QTest::newRow("capitalised") << QVariant(QStringLiteral("Owner")) << OrgRole::Member;
    QTest::newRow("empty") << QVariant(QString()) << OrgRole::Member;
    QTest::newRow("none") << QVariant() << OrgRole::Member;
    QTest::newRow("number") << QVariant(1) << OrgRole::Member;
}

void TestAccountsModels::roleFromWire()
{
    QFETCH(QVariant, text);
    QFETCH(OrgRole, expected);
    QCOMPARE(orgRoleFromVariant(text), expected);
    // The way back starts from the expected role, not from the input text. For the "number" row
    // this checks that Member survives toWire and orgRoleFromString, although 1 itself is no role
    // name.
    QCOMPARE(orgRoleFromString(toWire(expected)), expected);
}

void TestAccountsModels::authSentences_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Three codes share this sentence, so the user cannot tell from it whether the account or the
    // password was wrong.
    const QString incorrect = QStringLiteral("Incorrect email or password.");
    // The message "x" is a marker: a listed code must yield its own sentence and ignore the
    // message that came with it.
    QTest::newRow("invalid-email") << QStringLiteral("invalid-email") << QStringLiteral("x") << QStringLiteral("That email address looks invalid.");
    QTest::newRow("user-disabled") << QStringLiteral("user-disabled") << QStringLiteral("x") << QStringLiteral("This account has been disabled.");
    QTest::newRow("user-not-found") << QStringLiteral("user-not-found") << QStringLiteral("x") << incorrect;
    QTest::newRow("wrong-password") << QStringLiteral("wrong-password") << QStringLiteral("x") << incorrect;
    QTest::newRow("invalid-credential") << QStringLiteral("invalid-credential") << QStringLiteral("x") << incorrect;
    QTest::newRow("email-already-in-use") << QStringLiteral("email-already-in-use") << QStringLiteral("x") << QStringLiteral("An account already exists for that email.");
    QTest::newRow("weak-password") << QStringLiteral("weak-password") << QStringLiteral("x") << QStringLiteral("Please choose a stronger password (at least 6 characters).");
    QTest::newRow("network") << QStringLiteral("network-request-failed") << QStringLiteral("x") << QStringLiteral("Network error. Check your connection and try again.");
    QTest::newRow("too-many") << QStringLiteral("too-many-requests") << QStringLiteral("x") << QStringLiteral("Too many attempts. Wait a few minutes and try again.");
    // The expected text takes the address from accounts_links, so a changed download page needs no
    // edit here, while a change to the wording does.
    QTest::newRow("keychain") << QStringLiteral("keychain-error") << QStringLiteral("x")
                              << QStringLiteral("macOS refused to let Brisko save your sign-in to the keychain. This usually "
                                                "means the app was not signed correctly — download a fresh copy from ")
            + accounts_links::downloadPage().toString()
            + QStringLiteral(". If you built it yourself, check the keychain-access-groups entitlement.");
    // For a code without its own sentence the message is passed through unchanged; if that is
    // empty too, a general sentence takes its place.
    QTest::newRow("unlisted with message") << QStringLiteral("internal") << QStringLiteral("Disk full") << QStringLiteral("Disk full");
    QTest::newRow("unlisted without message") << QStringLiteral("internal") << QStringLiteral("") << QStringLiteral("Authentication failed.");
}

void TestAccountsModels::authSentences()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(friendlyAuthMessage(code, message), expected);
}

void TestAccountsModels::userProfileHasExactKeys()
{
    // The 250 ms make the test fail if the conversion to a cloud timestamp drops anything below a
    // second.
    const QDateTime at = QDateTime(QDate(2026, 9, 10), QTime(12, 0, 0, 250), Qt::UTC);
    const AppUser user{.id = QStringLiteral("u1"), .email = QStringLiteral("a@b.co"), .displayName = QStringLiteral("Ann"),
                       .createdAt = at, .legalAcceptedVersion = QStringLiteral("2026-09-10"), .legalAcceptedAt = at};
    const QVariantMap map = user.toMap();
    // QVariantMap::keys() returns sorted keys, so this list must stay alphabetical. A new key in
    // toMap() fails the test until it is added here. The id is not written, and aiUsage appears
    // although the user above does not set it.
    QCOMPARE(map.keys(), (QStringList{"aiUsage", "createdAt", "displayName", "email", "legalAcceptedAt", "legalAcceptedVersion"}));
    // The value is unpacked as cloud::Timestamp because dates are stored as that type, not as text
    // or a plain number.
    QCOMPARE(map.value("createdAt").value<cloud::Timestamp>().toMillis(), at.toMSecsSinceEpoch());
    QCOMPARE(map.value("legalAcceptedAt"), map.value("createdAt"));
    QCOMPARE(map.value("aiUsage").toMap().value("dailyRequests"), QVariant(5));
}

void TestAccountsModels::organisationReadsTolerantlyAndWritesDefaults()
{
    const QDateTime before = QDateTime::currentDateTime();
    // The name is a number here. It must read as empty, not as "42", and must not throw.
    const Organisation empty = Organisation::fromMap(QStringLiteral("o1"), {{"name", 42}});
    QCOMPARE(empty.id, QStringLiteral("o1"));
    QVERIFY(empty.name.isEmpty());
    QVERIFY(empty.ownerId.isEmpty());
    // A missing creation date is replaced by the current time. The second of slack also admits a
    // fallback slightly earlier than the moment taken above, for example one cut to whole seconds.
    QVERIFY(empty.createdAt >= before.addSecs(-1));

    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    const Organisation org{.id = "o1", .name = "Acme", .ownerId = "u1", .createdAt = created};
    const QVariantMap map = org.toMap();
    QCOMPARE(map.keys(), (QStringList{"aiUsage", "createdAt", "name", "ownerId"}));
    // The id has to be passed in again, since it is not among the keys that toMap() writes.
    QCOMPARE(Organisation::fromMap("o1", map), org);
}

void TestAccountsModels::projectWritesExactlyFourKeys()
{
    const Project project{.id = "p1", .organisationId = "o1", .name = "Shop", .description = "",
                          .createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0))};
    const QVariantMap map = project.toMap();
    QCOMPARE(map.keys(), (QStringList{"createdAt", "description", "name", "organisationId"}));
    QCOMPARE(Project::fromMap("p1", map), project);

    const OrganisationMember member{.id = "o1_u1", .organisationId = "o1", .userId = "u1", .role = OrgRole::Owner};
    // The whole map is compared, so neither the id nor any further key may be written, and the
    // role goes out as its wire text.
    QCOMPARE(member.toMap(), (QVariantMap{{"organisationId", "o1"}, {"userId", "u1"}, {"role", "owner"}}));
    // The id joins organisation and user with an underscore, in that order; swapping the arguments
    // would name a different document.
    QCOMPARE(OrganisationMember::documentId("o1", "u1"), QStringLiteral("o1_u1"));
}

void TestAccountsModels::projectReadsMissingFields()
{
    const QDateTime before = QDateTime::currentDateTime();
    // The name is absent and the description has the wrong type; both must end up as empty
    // strings, while the valid organisationId is kept.
    const Project project = Project::fromMap("p9", {{"organisationId", "o1"}, {"description", QVariantList{}}});
    QCOMPARE(project.organisationId, QStringLiteral("o1"));
    QVERIFY(project.name.isEmpty());
    QVERIFY(project.description.isEmpty());
    QVERIFY(project.createdAt >= before.addSecs(-1));
}

void TestAccountsModels::memberLabel_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("label");
    // The label prefers the display name, then the email, then the user id. A usable name is
    // returned with its spaces intact.
    QTest::newRow("name") << QVariantMap{{"userId", "u1"}, {"displayName", " Ann "}, {"email", "a@b.co"}} << QStringLiteral(" Ann ");
    // A name of spaces only counts as blank, so the email is used, although the text is not empty.
    QTest::newRow("blank name") << QVariantMap{{"userId", "u1"}, {"displayName", "   "}, {"email", "a@b.co"}} << QStringLiteral("a@b.co");
    QTest::newRow("nothing but id") << QVariantMap{{"userId", "u1"}, {"email", ""}} << QStringLiteral("u1");
    // An explicit null is treated like a missing key and does not count as a wrong type.
    QTest::newRow("null name") << QVariantMap{{"userId", "u1"}, {"displayName", QVariant()}, {"email", "a@b.co"}} << QStringLiteral("a@b.co");
}

void TestAccountsModels::memberLabel()
{
    QFETCH(QVariantMap, data);
    QFETCH(QString, label);
    QCOMPARE(OrgMemberInfo::fromMap(data).label(), label);
}

void TestAccountsModels::membersSnapshotKeys_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QStringList>("inviteIds");
    QTest::addColumn<int>("members");
    // The two invites carry their id under different keys, "id" and "inviteId", so the rows below
    // also prove that both spellings are read.
    const QVariantMap a{{"id", "a"}, {"email", "a@x.co"}};
    const QVariantMap b{{"inviteId", "b"}, {"email", "b@x.co"}};
    QTest::newRow("missing data") << QVariant() << QStringList{} << 0;
    QTest::newRow("pendingInvites only") << QVariant(QVariantMap{{"pendingInvites", QVariantList{b}}}) << QStringList{"b"} << 0;
    // The two lists are not merged: once "invites" holds a list, "pendingInvites" is ignored, so
    // only "a" remains.
    QTest::newRow("both keys: invites wins") << QVariant(QVariantMap{{"invites", QVariantList{a}}, {"pendingInvites", QVariantList{b}}})
                                             << QStringList{"a"} << 0;
    // A null "invites" counts as absent, which lets the other key take over.
    QTest::newRow("null invites falls back") << QVariant(QVariantMap{{"invites", QVariant()}, {"pendingInvites", QVariantList{b}}})
                                             << QStringList{"b"} << 0;
    // An invite without an id is kept with an empty one instead of being dropped, and a member
    // needs no more than its userId to be read.
    QTest::newRow("no id at all") << QVariant(QVariantMap{{"invites", QVariantList{QVariantMap{{"email", "c@x.co"}}}},
                                                          {"members", QVariantList{QVariantMap{{"userId", "u"}}}}})
                                  << QStringList{""} << 1;
}

void TestAccountsModels::membersSnapshotKeys()
{
    QFETCH(QVariant, data);
    QFETCH(QStringList, inviteIds);
    QFETCH(int, members);
    const OrgMembersSnapshot snapshot = OrgMembersSnapshot::fromData(data);
    QStringList ids;
    for (const PendingInvite &invite : snapshot.invites)
        ids << invite.id;
    // Ids are collected in snapshot order, so this checks the order of the invites as well as
    // their number.
    QCOMPARE(ids, inviteIds);
    QCOMPARE(snapshot.members.size(), members);
}

void TestAccountsModels::responseWithWrongTypesFails_data()
{
    QTest::addColumn<QVariant>("data");
    // Null data gives an empty snapshot, but a list at the top level is an error, even an empty
    // one.
    QTest::newRow("data is a list") << QVariant(QVariantList{});
    // An empty map is not accepted as an empty list; the container type itself is checked.
    QTest::newRow("members is a map") << QVariant(QVariantMap{{"members", QVariantMap{}}});
    QTest::newRow("member is a text") << QVariant(QVariantMap{{"members", QVariantList{"u1"}}});
    QTest::newRow("userId is a number") << QVariant(QVariantMap{{"members", QVariantList{QVariantMap{{"userId", 7}}}}});
    QTest::newRow("invite email is a list") << QVariant(QVariantMap{{"invites", QVariantList{QVariantMap{{"email", QVariantList{}}}}}});
}

void TestAccountsModels::responseWithWrongTypesFails()
{
    QFETCH(QVariant, data);
    // The row passes only if exactly this kind of error is thrown; returning a partly filled
    // snapshot would fail it.
    QVERIFY_THROWS_EXCEPTION(ResponseFormatError, OrgMembersSnapshot::fromData(data));
}

void TestAccountsModels::asDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: none
    // Zero and negative milliseconds mean "no date", not a moment in or before 1970.
    QTest::newRow("zero") << QVariant(0) << QDateTime();
    QTest::newRow("negative") << QVariant(-5) << QDateTime();
    QTest::newRow("one second") << QVariant(1000) << QDateTime::fromMSecsSinceEpoch(1000);
    // Fractions of a millisecond are cut, not rounded: 1500.9 becomes 1500, not 1501.
    QTest::newRow("fraction cut") << QVariant(1500.9) << QDateTime::fromMSecsSinceEpoch(1500);
    QTest::newRow("iso utc") << QVariant(QStringLiteral("2026-03-01T10:20:30Z"))
                             << QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC);
    // The offset is subtracted to reach UTC: 10:20:30.5 at +02:00 is 08:20:30.500.
    QTest::newRow("iso offset") << QVariant(QStringLiteral("2026-03-01T10:20:30.5+02:00"))
                                << QDateTime(QDate(2026, 3, 1), QTime(8, 20, 30, 500), Qt::UTC);
    // Text without a zone is read as local time. The expected value is built in local time as
    // well, so the row does not depend on the machine's time zone.
    QTest::newRow("iso local") << QVariant(QStringLiteral("2026-03-01 10:20"))
                               << QDateTime(QDate(2026, 3, 1), QTime(10, 20));
    QTest::newRow("date only") << QVariant(QStringLiteral("2026-03-01")) << QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    QTest::newRow("not a date") << QVariant(QStringLiteral("yesterday")) << QDateTime();
    QTest::newRow("timestamp") << QVariant::fromValue(cloud::Timestamp::fromMillis(5000)) << QDateTime::fromMSecsSinceEpoch(5000);
    // A QVariant would convert true to the number 1, so the bool must be turned away before any
    // numeric reading.
    QTest::newRow("bool") << QVariant(true) << QDateTime();
}

void TestAccountsModels::asDate()
{
    QFETCH(QVariant, value);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> date = response_fields::asDate(value);
    QCOMPARE(date.has_value(), expected.isValid());
    // Instants are compared as milliseconds, so a result in UTC and an expected value in local
    // time still match when they mean the same moment.
    if (date)
        QCOMPARE(date->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // A number this large must throw, unlike zero or unreadable text, which just give no date. The
    // check does not use the row's data and simply repeats with each row.
    QVERIFY_THROWS_EXCEPTION(ResponseFormatError, response_fields::asDate(QVariant(9e15)));
}

void TestAccountsModels::legalDocuments()
{
    for (const LegalDocumentKind kind : {LegalDocumentKind::Terms, LegalDocumentKind::Privacy}) {
        const QString text = legal_document::text(kind);
        // The date is part of the expected prefix, so a new edition of either document needs this
        // line changed too. A blank line and the first numbered section must follow it.
        QVERIFY(text.startsWith(QStringLiteral("Last updated: 2026-09-10\n\n1. ")));
        // The texts must be plain: these characters would point to leftover HTML or Markdown.
        QVERIFY(!text.contains(u'<') && !text.contains(u'*') && !text.contains(u'#'));
        // Only the form of the address is checked; nothing is loaded from the network.
        QVERIFY(legal_document::webAddress(kind).isValid());
    }
    QCOMPARE(legal_document::title(LegalDocumentKind::Terms), QStringLiteral("Terms of Service"));
    QCOMPARE(legal_document::title(LegalDocumentKind::Privacy), QStringLiteral("Privacy Policy"));
    QVERIFY(legal_document::webAddress(LegalDocumentKind::Terms) != legal_document::webAddress(LegalDocumentKind::Privacy));
}

QTEST_GUILESS_MAIN(TestAccountsModels)
#include "test_accounts_models.moc"
