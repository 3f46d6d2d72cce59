/*
 * Tests feedback from three sides: the document built from a user and a place, the dialog that
 * sends it, and the rules that accept or refuse a write. Dialog tests use FeedbackFixture, whose
 * source hands each document to a list in memory, so a test can count and read what was sent. The
 * rules test instead seeds an embedded workspace in a temporary folder and passes one write per
 * row to the check, using documents from the same builder that the first test covers.
 */
#include "cloud/cloud_error.h"
#include "cloud/embedded_workspace.h"
#include "cloud/field_value.h"
#include "server/functions/workspace_rules.h"
#include "src/design/brisko_button.h"
#include "src/features/settings/models/feedback.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/widgets/ds/ds_text.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The uid u1 is also the caller and the organisation owner in the rules table, so documents built
// from this user match that caller.
cloud::User olga()
{
    return {QStringLiteral("u1"), QStringLiteral("olga@example.com"), QStringLiteral("Olga"), {}, {}};
}

// Stands in for the real write. As a coroutine it keeps a thrown error in the task until the task
// is awaited, which is how the dialog meets a failed write. The list is held by pointer and must
// outlive the call.
QCoro::Task<> stored(QList<QVariantMap> *documents, QVariantMap document, bool fail)
{
    if (fail)
        throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("Offline."));
    documents->append(document);
    co_return;
}

// A dialog over a window, writing into a list.
struct FeedbackFixture {
    QWidget window;
    QList<QVariantMap> documents;
    // The source's functions read this and failWrites when they are called, so a test can sign out
    // or break the writes after the dialog is open.
    std::optional<cloud::User> user = olga();
    bool failWrites = false;
    feedback::FeedbackDialog *dialog = nullptr;

    FeedbackFixture()
    {
        window.resize(940, 620);
        window.show();
        // Qt gives a widget keyboard focus only in an active window, and blankMessageSendsNothing
        // checks the focus, so the fixture waits for activation before it opens the dialog.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        feedback::FeedbackSource source;
        // The lambdas hold this fixture's address, so the fixture must stay in place for as long
        // as the dialog may call them.
        source.currentUser = [this] { return user; };
        source.place = [] { return feedback::Place{QStringLiteral("o1"), QStringLiteral("p1"), QStringLiteral("studio")}; };
        source.add = [this](QVariantMap document) { return stored(&documents, std::move(document), failWrites); };
        dialog = feedback::FeedbackDialog::open(&window, source);
    }

    void type(const QString &text) { dialog->messageEdit()->setPlainText(text); }
    // Sends the chord to the message box itself, so this path does not depend on the Send button
    // being enabled.
    void ctrlEnter() { QTest::keyClick(dialog->messageEdit(), Qt::Key_Return, Qt::ControlModifier); }
};

} // namespace

class TestFeedback : public QObject {
    Q_OBJECT
private slots:
    void document_data();
    void document();
    void blankMessageSendsNothing();
    void longPasteIsCut();
    void twoQuickSendsWriteOnce();
    void signedOutAndFailedWrites();
    void thanksByKind();
    void writeRules_data();
    void writeRules();
};

void TestFeedback::document_data()
{
    QTest::addColumn<cloud::User>("user");
    QTest::addColumn<feedback::Place>("place");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<QStringList>("keys");
    // Keys expected in every row. Their order here does not matter, because document() sorts the
    // list before comparing.
    const QStringList always{"createdAt", "kind", "message", "platform", "section", "status", "uid"};
    QTest::newRow("everything") << olga() << feedback::Place{QStringLiteral("o1"), QStringLiteral("p1"), QStringLiteral("studio")}
                                << std::optional<QString>(QStringLiteral("2.4.0"))
                                << (always + QStringList{"appVersion", "displayName", "email", "organisationId", "projectId"});
    // Without a project the projectId key must be left out altogether, not stored with a blank
    // value; the same goes for appVersion.
    QTest::newRow("organisation page, no client, no version")
        << olga() << feedback::Place{QStringLiteral("o1"), std::nullopt, QStringLiteral("organisation")} << std::optional<QString>()
        << (always + QStringList{"displayName", "email", "organisationId"});
    // The version optional here holds a value, but that value is a null string. It must be treated
    // like a missing version, as the blank name and e-mail are.
    QTest::newRow("no e-mail, no name") << cloud::User{QStringLiteral("u1"), QString(), QString(), {}, {}}
                                        << feedback::Place{std::nullopt, std::nullopt, QStringLiteral("settings")}
                                        << std::optional<QString>(QString()) << always;
}

void TestFeedback::document()
{
    QFETCH(cloud::User, user);
    QFETCH(feedback::Place, place);
    QFETCH(std::optional<QString>, version);
    QFETCH(QStringList, keys);
    const QVariantMap doc = feedback::document(user, FeedbackKind::feature, QStringLiteral("  More charts \n"), place, version);
    QStringList sorted = keys;
    sorted.sort();
    // QVariantMap returns its keys in ascending order, so the sorted list must match exactly: a
    // surplus key fails the test just as a missing one does.
    QCOMPARE(doc.keys(), sorted);
    QCOMPARE(doc.value(QStringLiteral("uid")).toString(), user.uid);
    QCOMPARE(doc.value(QStringLiteral("kind")).toString(), QStringLiteral("feature"));
    QCOMPARE(doc.value(QStringLiteral("message")).toString(), QStringLiteral("More charts"));
    QCOMPARE(doc.value(QStringLiteral("status")).toString(), QStringLiteral("new"));
    QCOMPARE(doc.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
    QCOMPARE(doc.value(QStringLiteral("section")).toString(), place.section);
    // The field holds a marker asking the server to fill in the time. The rules table below
    // refuses a time taken from the client's own clock.
    const cloud::FieldValue *stamp = cloud::FieldValue::from(doc.value(QStringLiteral("createdAt")));
    QVERIFY(stamp && stamp->kind() == cloud::FieldValue::Kind::ServerTimestamp);
}

void TestFeedback::blankMessageSendsNothing()
{
    FeedbackFixture f;
    QCOMPARE(f.dialog->kind(), FeedbackKind::bug);
    QVERIFY(f.dialog->hintText().startsWith(QStringLiteral("What happened, and what did you expect?")));
    // Focus may arrive only after some events have run, so it is polled.
    QTRY_VERIFY(f.dialog->messageEdit()->hasFocus());
    f.type(QStringLiteral("   \n  "));
    QVERIFY(!f.dialog->sendButton()->isEnabled());
    // The disabled button does not cover the keyboard, so the chord needs its own check. The wait
    // after it lets queued events run, so that a send started late would still show.
    f.ctrlEnter();
    QTest::qWait(0);
    QVERIFY(f.documents.isEmpty());
    QVERIFY(!f.dialog->isSending());
    // The hint beside Send names the chord as this platform writes it.
    auto *hint = f.dialog->findChild<DsText *>(QStringLiteral("feedback-key-hint"));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("Ctrl+Enter"));
    f.dialog->setKind(FeedbackKind::feature);
    QCOMPARE(f.dialog->hintText(), QStringLiteral("What would you like Brisko to do, and what would it help you with?"));
}

void TestFeedback::longPasteIsCut()
{
    FeedbackFixture f;
    // The box cuts 6000 characters to 5000 as the text goes in, and the stored message has the
    // same length. The rules table refuses 5001.
    f.type(QString(6000, QLatin1Char('a')));
    QCOMPARE(f.dialog->messageEdit()->toPlainText().size(), 5000);
    f.ctrlEnter();
    QTRY_VERIFY(f.dialog->isSent());
    QCOMPARE(f.documents.size(), 1);
    QCOMPARE(f.documents.first().value(QStringLiteral("message")).toString().size(), 5000);
}

void TestFeedback::twoQuickSendsWriteOnce()
{
    FeedbackFixture f;
    f.dialog->setKind(FeedbackKind::feedback);
    f.type(QStringLiteral("Love the dock."));
    // The two chords follow each other with no wait between them. The second must be ignored
    // whether the first send is still running or already done.
    f.ctrlEnter();
    f.ctrlEnter();
    QTRY_VERIFY(f.dialog->isSent());
    QCOMPARE(f.documents.size(), 1);
    const QVariantMap doc = f.documents.first();
    QCOMPARE(doc.value(QStringLiteral("kind")).toString(), QStringLiteral("feedback"));
    QCOMPARE(doc.value(QStringLiteral("section")).toString(), QStringLiteral("studio"));
    QCOMPARE(doc.value(QStringLiteral("projectId")).toString(), QStringLiteral("p1"));
    // No update controller was given: no version.
    QVERIFY(!doc.contains(QStringLiteral("appVersion")));
}

void TestFeedback::signedOutAndFailedWrites()
{
    FeedbackFixture f;
    f.user.reset();
    f.type(QStringLiteral("It crashed."));
    // With nobody signed in the refusal is immediate: the error is compared without waiting, and
    // the list stays empty.
    f.dialog->send();
    QCOMPARE(f.dialog->error(), std::optional<QString>(QStringLiteral("Sign in to send feedback.")));
    QVERIFY(f.documents.isEmpty());

    // The same dialog carries on, so the sign-in error must give way to the connection error. The
    // typed text has to survive the failure so that the user can try again.
    f.user = olga();
    f.failWrites = true;
    f.dialog->send();
    QTRY_VERIFY(!f.dialog->isSending());
    QCOMPARE(f.dialog->error(), std::optional<QString>(QStringLiteral("Couldn’t send that. Check your connection and try again.")));
    QCOMPARE(f.dialog->messageEdit()->toPlainText(), QStringLiteral("It crashed."));
    QVERIFY(!f.dialog->isSent());
}

void TestFeedback::thanksByKind()
{
    // Each kind needs a new fixture, because Done destroys the dialog at the end of the pass.
    for (FeedbackKind kind : feedback::allKinds()) {
        FeedbackFixture f;
        f.dialog->setKind(kind);
        f.type(QStringLiteral("Note"));
        f.dialog->send();
        QTRY_VERIFY(f.dialog->isSent());
        auto *line = f.dialog->findChild<DsText *>(QStringLiteral("feedback-thanks-line"));
        QVERIFY(line);
        QCOMPARE(line->text(), kind == FeedbackKind::bug ? QStringLiteral("We read every bug report and will look into this.")
                                                         : QStringLiteral("We read every message. It goes straight to the team building Brisko."));
        // QPointer turns null when the dialog is destroyed. That may happen after click() returns,
        // so the check below polls for it.
        QPointer<feedback::FeedbackDialog> gone(f.dialog);
        f.dialog->findChild<QAbstractButton *>(QStringLiteral("feedback-done"))->click();
        QTRY_VERIFY(!gone);
    }
}

void TestFeedback::writeRules_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind"); // 0 set, 1 merge, 2 update, 3 delete
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("expected");
    // An acceptable document. Each variant below changes a single field, so a refusal can be
    // traced to that field.
    const QVariantMap good = feedback::document(olga(), FeedbackKind::bug, QStringLiteral("Broken"),
                                                {QStringLiteral("o1"), std::nullopt, QStringLiteral("home")}, QStringLiteral("2.4.0"));
    QVariantMap otherUid = good;
    otherUid.insert(QStringLiteral("uid"), QStringLiteral("u2"));
    QVariantMap clientTime = good;
    clientTime.insert(QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc());
    QVariantMap extra = good;
    extra.insert(QStringLiteral("status"), QStringLiteral("triaged"));
    QVariantMap unknownKey = good;
    unknownKey.insert(QStringLiteral("priority"), 1);
    QVariantMap tooLong = good;
    tooLong.insert(QStringLiteral("message"), QString(5001, QLatin1Char('x')));
    // The two codes separate what the caller may not do from a value that is wrong in itself. An
    // unknown key counts as the first, a message that is too long as the second.
    const QString denied = QStringLiteral("permission-denied");
    const QString malformed = QStringLiteral("invalid-argument");
    QTest::newRow("send") << "u1" << "feedback/f1" << 0 << good << QString();
    QTest::newRow("signed out") << "" << "feedback/f1" << 0 << good << denied;
    QTest::newRow("in another's name") << "u1" << "feedback/f1" << 0 << otherUid << denied;
    QTest::newRow("client clock") << "u1" << "feedback/f1" << 0 << clientTime << malformed;
    QTest::newRow("status set") << "u1" << "feedback/f1" << 0 << extra << malformed;
    QTest::newRow("unknown key") << "u1" << "feedback/f1" << 0 << unknownKey << denied;
    QTest::newRow("too long") << "u1" << "feedback/f1" << 0 << tooLong << malformed;
    // feedback/old is seeded with uid u1, so these rows show that even its author cannot replace,
    // update or delete it.
    QTest::newRow("overwrite") << "u1" << "feedback/old" << 0 << good << denied;
    // The same data is accepted as a plain set in the "send" row; the merge flag alone gets it
    // refused.
    QTest::newRow("merge") << "u1" << "feedback/f1" << 1 << good << denied;
    QTest::newRow("update") << "u1" << "feedback/old" << 2 << QVariantMap{{"status", "done"}} << denied;
    QTest::newRow("delete") << "u1" << "feedback/old" << 3 << QVariantMap{} << denied;
    // Only the seeded ownerId, u1, separates this row from the next: the owner may rename the
    // organisation, and u2 may not.
    QTest::newRow("rename by owner") << "u1" << "organisations/o1" << 2 << QVariantMap{{"name", "Acme Media"}} << QString();
    QTest::newRow("rename by member") << "u2" << "organisations/o1" << 2 << QVariantMap{{"name", "Mine now"}} << denied;
    QTest::newRow("rename signed out") << "" << "organisations/o1" << 2 << QVariantMap{{"name", "Mine now"}} << denied;
    QTest::newRow("blank name") << "u1" << "organisations/o1" << 2 << QVariantMap{{"name", "   "}} << malformed;
    QTest::newRow("owner, other field") << "u1" << "organisations/o1" << 2 << QVariantMap{{"logo", "x"}} << denied;
    // The batch holds just this write, so no membership comes with it. Naming the caller as
    // ownerId is not enough.
    QTest::newRow("new organisation without its owner's membership") << "u2" << "organisations/o9" << 0
                                                                    << QVariantMap{{"name", "Fresh"}, {"ownerId", "u2"}} << denied;
}

void TestFeedback::writeRules()
{
    QFETCH(QString, caller);
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QVariantMap, data);
    QFETCH(QString, expected);
    // Declared before the database so that it is destroyed after it; the folder is removed only
    // once the workspace is closed. Each row gets a new one.
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.path());
    // These must exist before the check: they turn a set on feedback/old into an overwrite and
    // give the rename rows an owner to compare with.
    db->doc(QStringLiteral("organisations/o1")).setNow({{"name", "Acme"}, {"ownerId", "u1"}});
    db->doc(QStringLiteral("feedback/old")).setNow({{"uid", "u1"}, {"message", "Earlier"}});
    cloud::Write write;
    write.document = path.split(u'/');
    switch (kind) {
    case 0: write.kind = cloud::Write::Kind::Set; write.data = data; break;
    case 1: write.kind = cloud::Write::Kind::Set; write.data = data; write.merge = true; break;
    case 2:
        write.kind = cloud::Write::Kind::Update;
        // An update carries a list of field paths and values instead of a data map, so each key
        // becomes a path of one segment.
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            write.fields.append({cloud::FieldPath({it.key()}), it.value()});
        break;
    default: write.kind = cloud::Write::Kind::Delete; break;
    }
    // Stays untouched when the check does not throw, which is what the accepted rows expect.
    QString code;
    try {
        // An empty caller is passed as no caller at all, which is how the table expresses being
        // signed out. Only the check runs; the write is not committed here.
        server::workspaceWriteRules().check(*db, caller.isEmpty() ? std::nullopt : std::optional<QString>(caller), {write});
    } catch (const cloud::Error &error) {
        code = error.code();
    }
    QCOMPARE(code, expected);
}

QTEST_MAIN(TestFeedback)
#include "test_feedback.moc"
