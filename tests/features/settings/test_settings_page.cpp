#include "cloud/cloud_error.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/settings/models/settings_group.h"
#include "src/features/settings/screens/settings_page.h"
#include "src/features/settings/screens/settings_pages.h"
#include "src/features/settings/settings_context.h"
#include "src/features/settings/settings_text.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/campaign_controls.h"

#include "src/design/brisko_button.h"
#include "src/features/settings/widgets/rename_organisation_dialog.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QScrollArea>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

QCoro::Task<> done()
{
    co_return;
}

QCoro::Task<> failWith(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

// Runs a task that finishes without waiting on anything.
void runNow(QCoro::Task<> task)
{
    bool finished = false;
    auto wrapper = [](QCoro::Task<> inner, bool *flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrapper(std::move(task), &finished);
    QTRY_VERIFY_WITH_TIMEOUT(finished, 2000);
}

QStringList railLabels(const QList<settings_group::RailHeading> &headings)
{
    QStringList out;
    for (const auto &heading : headings) {
        QStringList labels;
        for (SettingsGroup group : heading.groups)
            labels << settings_group::label(group);
        out << heading.title + QStringLiteral(": ") + labels.join(QStringLiteral(", "));
    }
    return out;
}

// A context whose calls record what happened and succeed unless told otherwise.
struct FakeSettings {
    SettingsContext context;
    std::optional<QString> group;
    QStringList calls;
    std::exception_ptr deleteError, signOutError, renameError;
    cloud::User user{QStringLiteral("u1"), QStringLiteral("olga@example.com"), QString(), {QStringLiteral("password")}, {}};
    bool signedIn = true;

    FakeSettings()
    {
        context.currentUser = [this]() -> std::optional<cloud::User> {
            return signedIn ? std::optional<cloud::User>(user) : std::nullopt;
        };
        context.sendPasswordReset = [this](QString email) {
            calls << QStringLiteral("reset ") + email;
            return done();
        };
        context.signOut = [this] {
            calls << QStringLiteral("signOut");
            return signOutError ? failWith(signOutError) : done();
        };
        context.endLocalSignIn = [this] { calls << QStringLiteral("endLocalSignIn"); };
        context.deleteAccount = [this] {
            calls << QStringLiteral("deleteAccount");
            return deleteError ? failWith(deleteError) : done();
        };
        context.renameOrganisation = [this](QString id, QString name) {
            calls << QStringLiteral("rename ") + id + QStringLiteral(" ") + name;
            return renameError ? failWith(renameError) : done();
        };
        context.settingsGroup = [this] { return group; };
    }
};

} // namespace

class TestSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void groupFromSlug_data();
    void groupFromSlug();
    void railFilter_data();
    void railFilter();
    void exportIsIndentedByTwoSpaces();
    void accountNameAndInitial_data();
    void accountNameAndInitial();
    void deletionOutcomes_data();
    void deletionOutcomes();
    void pageFollowsTheShellsGroup();
    void railSearchLeavesMatchingEntries();
    void renameAsOwnerAndAsMember();
    void keyboardPageListsEveryShortcut();
    void toggleAsksItsOwnerAndTakesSpace();
    void groupChosenByKeysWaitsForItsControls();
};

void TestSettingsPage::groupFromSlug_data()
{
    QTest::addColumn<std::optional<QString>>("slug");
    QTest::addColumn<SettingsGroup>("group");
    QTest::newRow("none") << std::optional<QString>() << SettingsGroup::account;
    QTest::newRow("empty") << std::optional<QString>(QString()) << SettingsGroup::account;
    QTest::newRow("help") << std::optional<QString>(QStringLiteral("help")) << SettingsGroup::support;
    QTest::newRow("ai-provider") << std::optional<QString>(QStringLiteral("ai-provider")) << SettingsGroup::aiProvider;
    QTest::newRow("name, not slug") << std::optional<QString>(QStringLiteral("aiProvider")) << SettingsGroup::account;
    QTest::newRow("support's name") << std::optional<QString>(QStringLiteral("support")) << SettingsGroup::account;
    QTest::newRow("case matters") << std::optional<QString>(QStringLiteral("Members")) << SettingsGroup::account;
    QTest::newRow("members") << std::optional<QString>(QStringLiteral("members")) << SettingsGroup::members;
}

void TestSettingsPage::groupFromSlug()
{
    QFETCH(std::optional<QString>, slug);
    QFETCH(SettingsGroup, group);
    QCOMPARE(settings_group::fromSlug(slug), group);
    // Every group's slug leads back to it.
    for (SettingsGroup each : settings_group::all())
        QCOMPARE(settings_group::fromSlug(settings_group::slug(each)), each);
}

void TestSettingsPage::railFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("rail");
    QTest::newRow("empty") << QString()
                           << QStringList{QStringLiteral("You: Account, Appearance, Keyboard"),
                                          QStringLiteral("Organisation: General, Members, AI provider"),
                                          QStringLiteral("More: Privacy & legal, Get help")};
    QTest::newRow("key") << QStringLiteral("key") << QStringList{QStringLiteral("You: Keyboard")};
    QTest::newRow("upper case") << QStringLiteral("PRIVACY") << QStringList{QStringLiteral("More: Privacy & legal")};
    QTest::newRow("spaces around") << QStringLiteral("  key ") << QStringList{QStringLiteral("You: Keyboard")};
    QTest::newRow("across headings") << QStringLiteral("e")
                                     << QStringList{QStringLiteral("You: Appearance, Keyboard"),
                                                    QStringLiteral("Organisation: General, Members, AI provider"),
                                                    QStringLiteral("More: Privacy & legal, Get help")};
    QTest::newRow("nothing") << QStringLiteral("zebra") << QStringList{};
}

void TestSettingsPage::railFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, rail);
    QCOMPARE(railLabels(settings_group::railFor(query)), rail);
    QCOMPARE(settings_group::noMatchLine(QStringLiteral("  Zebra ")), QStringLiteral("No settings match \u201CZebra\u201D."));
}

void TestSettingsPage::exportIsIndentedByTwoSpaces()
{
    QCOMPARE(settings_text::exportJson({}), QStringLiteral("{}"));
    const QVariantMap nested{{QStringLiteral("user"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Olga")},
                                                                  {QStringLiteral("tags"), QVariantList{1, 2}}}}};
    const QString text = settings_text::exportJson(nested);
    QCOMPARE(text, QStringLiteral("{\n  \"user\": {\n    \"name\": \"Olga\",\n    \"tags\": [\n      1,\n      2\n    ]\n  }\n}"));
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).toVariant().toMap(), nested);
}

void TestSettingsPage::accountNameAndInitial_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("initial");
    QTest::newRow("named") << QStringLiteral(" olga K ") << QStringLiteral("o@x.io") << QStringLiteral("olga K") << QStringLiteral("O");
    QTest::newRow("blank name") << QStringLiteral("  ") << QStringLiteral("zed.k@x.io") << QStringLiteral("zed.k") << QStringLiteral("Z");
    QTest::newRow("neither") << QString() << QString() << QStringLiteral("Brisko user") << QStringLiteral("B");
}

void TestSettingsPage::accountNameAndInitial()
{
    QFETCH(QString, displayName);
    QFETCH(QString, email);
    QFETCH(QString, shown);
    QFETCH(QString, initial);
    FakeSettings fake;
    fake.user.displayName = displayName;
    fake.user.email = email;
    SettingsAccountPage page(fake.context);
    QCOMPARE(page.findChild<DsText *>(QStringLiteral("account-name"))->text(), shown);
    QCOMPARE(page.findChild<QWidget *>(QStringLiteral("account-initial"))->accessibleName(), initial);
    // The password row (with its reset) only for a password sign-in with an address.
    QCOMPARE(bool(page.findChild<DsRowAction *>(QStringLiteral("account-reset"))), !email.isEmpty());
}

void TestSettingsPage::deletionOutcomes_data()
{
    QTest::addColumn<std::exception_ptr>("deleteError");
    QTest::addColumn<std::exception_ptr>("signOutError");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("deleted") << std::exception_ptr() << std::exception_ptr() << QString()
                             << QStringList{QStringLiteral("deleteAccount"), QStringLiteral("signOut"), QStringLiteral("endLocalSignIn")};
    // Once the account is gone a failing sign-out is no failure of the deletion.
    QTest::newRow("sign-out fails") << std::exception_ptr()
                                    << std::make_exception_ptr(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("Offline.")))
                                    << QString()
                                    << QStringList{QStringLiteral("deleteAccount"), QStringLiteral("signOut"), QStringLiteral("endLocalSignIn")};
    QTest::newRow("refused") << std::make_exception_ptr(ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("Transfer ownership first.")))
                             << std::exception_ptr() << QStringLiteral("Delete failed: Transfer ownership first.")
                             << QStringList{QStringLiteral("deleteAccount")};
    QTest::newRow("timed out") << std::make_exception_ptr(ServerFunctionError(QStringLiteral("deadline-exceeded"), QStringLiteral("The call took too long.")))
                               << std::exception_ptr()
                               << QStringLiteral("Delete not confirmed — check before retrying: The call took too long.")
                               << QStringList{QStringLiteral("deleteAccount")};
}

void TestSettingsPage::deletionOutcomes()
{
    QFETCH(std::exception_ptr, deleteError);
    QFETCH(std::exception_ptr, signOutError);
    QFETCH(QString, notice);
    QFETCH(QStringList, calls);
    FakeSettings fake;
    fake.deleteError = deleteError;
    fake.signOutError = signOutError;
    SettingsAccountPage page(fake.context);
    runNow(page.deleteConfirmed());
    QCOMPARE(fake.calls, calls);
    QCOMPARE(page.notice(), notice);
    // A failure gives the controls back; after a deletion the page waits for the sign-in screen.
    QCOMPARE(page.isBusy(), !deleteError);
}

void TestSettingsPage::pageFollowsTheShellsGroup()
{
    FakeSettings fake;
    SettingsPage *pagePtr = nullptr;
    fake.context.selectSettingsGroup = [&](const QString &slug) {
        fake.calls << QStringLiteral("select ") + slug;
        fake.group = slug;
        pagePtr->showGroup(slug);
    };
    fake.group = QStringLiteral("help");
    SettingsPage page(fake.context, Organisation{QStringLiteral("o1"), QStringLiteral("Acme Agency"), QStringLiteral("u1"), {}});
    pagePtr = &page;
    QCOMPARE(page.group(), SettingsGroup::support);
    QCOMPARE(page.groupPage()->objectName(), QStringLiteral("settings-support"));

    SettingsRailItem *general = page.findChild<SettingsRailItem *>(QStringLiteral("settings-rail-organisation"));
    QVERIFY(general);
    general->click();
    QCOMPARE(fake.calls, QStringList{QStringLiteral("select organisation")});
    QCOMPARE(page.groupPage()->objectName(), QStringLiteral("settings-general"));

    // The same group keeps its page (and what it holds); an unknown slug shows the account page.
    QPointer<QWidget> kept = page.groupPage();
    page.showGroup(QStringLiteral("organisation"));
    QCOMPARE(page.groupPage(), kept.data());
    page.showGroup(QStringLiteral("aiProvider"));
    QCOMPARE(page.groupPage()->objectName(), QStringLiteral("settings-account"));
    QTRY_VERIFY(!kept);
    const auto selected = [&page] {
        QStringList labels;
        for (SettingsRailItem *item : page.railItems())
            if (item->isSelected())
                labels << item->text();
        return labels;
    };
    QTRY_COMPARE(selected(), QStringList{QStringLiteral("Account")});

    // On a wide window the page stands at the top left of its body, at most 680 wide; the rail
    // scrolls on its own.
    page.resize(1280, 820);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget *body = page.findChild<QWidget *>(QStringLiteral("settings-body"));
    QVERIFY(body);
    QTRY_COMPARE(page.groupPage()->width(), 680);
    const QPoint topLeft = page.groupPage()->mapTo(body, QPoint(0, 0));
    QCOMPARE(topLeft, QPoint(32, 28));
    QVERIFY(page.findChild<QScrollArea *>(QStringLiteral("settings-rail")));
}

void TestSettingsPage::railSearchLeavesMatchingEntries()
{
    FakeSettings fake;
    SettingsPage page(fake.context, Organisation{});
    const auto shown = [&page] {
        QStringList labels;
        for (SettingsRailItem *item : page.railItems())
            labels << item->text();
        return labels;
    };
    QTRY_COMPARE(shown().size(), 8);
    page.setRailQuery(QStringLiteral("key"));
    QTRY_COMPARE(shown(), QStringList{QStringLiteral("Keyboard")});
    page.setRailQuery(QStringLiteral(" zebra "));
    QTRY_COMPARE(shown(), QStringList{});
    auto *line = page.findChild<DsText *>(QStringLiteral("settings-no-match"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("No settings match \u201Czebra\u201D."));
}

void TestSettingsPage::renameAsOwnerAndAsMember()
{
    FakeSettings fake;
    const Organisation acme{QStringLiteral("o1"), QStringLiteral("Acme Agency"), QStringLiteral("u1"), QDateTime::currentDateTime()};
    {
        SettingsGeneralPage page(fake.context, acme);
        QVERIFY(page.isOwner());
        QVERIFY(page.findChild<DsRowAction *>(QStringLiteral("organisation-rename")));
        runNow(page.rename(QStringLiteral("  ")));
        runNow(page.rename(QStringLiteral(" Acme Agency ")));
        QCOMPARE(fake.calls, QStringList{});
        runNow(page.rename(QStringLiteral(" Acme Media ")));
        QCOMPARE(fake.calls, QStringList{QStringLiteral("rename o1 Acme Media")});
        QCOMPARE(page.shownName(), QStringLiteral("Acme Media"));
        QCOMPARE(page.error(), QString());

        fake.renameError = std::make_exception_ptr(ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("Offline.")));
        runNow(page.rename(QStringLiteral("Acme Studio")));
        QCOMPARE(page.shownName(), QStringLiteral("Acme Agency"));
        QCOMPARE(page.error(), QStringLiteral("Could not rename: Offline."));
        fake.renameError = nullptr;

        // "Rename" opens the "Rename organisation" dialog holding the current name; a click
        // beside it keeps it, Save renames to what was typed.
        QWidget window;
        window.resize(900, 700);
        page.setParent(&window);
        const auto unparent = qScopeGuard([&page] { page.setParent(nullptr); });
        window.show();
        page.findChild<DsRowAction *>(QStringLiteral("organisation-rename"))->click();
        RenameOrganisationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<RenameOrganisationDialog *>()) && dialog->isOpen());
        QCOMPARE(dialog->field()->text(), QStringLiteral("Acme Agency"));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(dialog->isOpen());
        dialog->field()->setText(QStringLiteral("Acme Works"));
        dialog->saveButton()->click();
        QTRY_COMPARE(fake.calls.last(), QStringLiteral("rename o1 Acme Works"));
        QCOMPARE(page.shownName(), QStringLiteral("Acme Works"));
        // Cancel renames nothing.
        const qsizetype calls = fake.calls.size();
        page.findChild<DsRowAction *>(QStringLiteral("organisation-rename"))->click();
        QTRY_VERIFY((dialog = window.findChild<RenameOrganisationDialog *>()) && dialog->isOpen());
        dialog->field()->setText(QStringLiteral("Other"));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!window.findChild<RenameOrganisationDialog *>());
        QCOMPARE(fake.calls.size(), calls);
    }
    fake.user.uid = QStringLiteral("u2");
    SettingsGeneralPage member(fake.context, acme);
    QVERIFY(!member.isOwner());
    QVERIFY(!member.findChild<DsRowAction *>(QStringLiteral("organisation-rename")));
    bool noted = false;
    for (DsText *text : member.findChildren<DsText *>())
        noted = noted || text->text() == QStringLiteral("Only the owner can rename the organisation.");
    QVERIFY(noted);
}

void TestSettingsPage::keyboardPageListsEveryShortcut()
{
    FakeSettings fake;
    std::unique_ptr<QWidget> page(makeSettingsGroupPage(SettingsGroup::keyboard, fake.context, Organisation{}, nullptr));
    QStringList keys;
    for (QWidget *cap : page->findChildren<QWidget *>(QStringLiteral("keycap")))
        keys << cap->accessibleName();
    QCOMPARE(keys, (QStringList{QStringLiteral("Ctrl+K"), QStringLiteral("Ctrl+P"), QStringLiteral("Ctrl+1"),
                                QStringLiteral("Ctrl+2"), QStringLiteral("Ctrl+3"), QStringLiteral("Ctrl+4"),
                                QStringLiteral("Ctrl+5"), QStringLiteral("Ctrl+6"), QStringLiteral("Ctrl+\\"),
                                QStringLiteral("Ctrl+."), QStringLiteral("Ctrl+Shift+A")}));
}

void TestSettingsPage::toggleAsksItsOwnerAndTakesSpace()
{
    QList<bool> asked;
    CampaignToggle toggle(true, [&asked](bool value) { asked << value; });
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(asked, QList<bool>{false});
    QVERIFY(toggle.value()); // the owner decides
    QCOMPARE(toggle.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&toggle, Qt::Key_Space);
    QCOMPARE(asked, (QList<bool>{false, false}));

    CampaignToggle disabled(false, {}, QStringLiteral("Read only"));
    QTest::mouseClick(&disabled, Qt::LeftButton);
    QCOMPARE(disabled.toolTip(), QStringLiteral("Read only"));
    QCOMPARE(disabled.cursor().shape(), Qt::ForbiddenCursor);
    QVERIFY(!disabled.value());
}

// A group chosen from the keyboard whose page shows its controls only once its data is read (the
// members' list comes from the server) puts the keyboard on its first control then, also when
// that takes well over a second.
void TestSettingsPage::groupChosenByKeysWaitsForItsControls()
{
    FakeSettings fake;
    SettingsPage *pagePtr = nullptr;
    fake.context.selectSettingsGroup = [&](const QString &slug) {
        fake.group = slug;
        pagePtr->showGroup(slug);
    };
    QPointer<QLineEdit> field;
    fake.context.membersScreen = [&field](const Organisation &, QWidget *parent) -> QWidget * {
        auto *screen = new QWidget(parent);
        auto *column = new QVBoxLayout(screen);
        QTimer::singleShot(1500, screen, [screen, column, &field] {
            field = new QLineEdit(screen);
            column->addWidget(field);
        });
        return screen;
    };
    SettingsPage page(fake.context, Organisation{QStringLiteral("o1"), QStringLiteral("Acme Agency"), QStringLiteral("u1"), {}});
    pagePtr = &page;
    page.resize(1280, 820);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    auto *members = page.findChild<SettingsRailItem *>(QStringLiteral("settings-rail-members"));
    QVERIFY(members);
    members->setFocus(Qt::TabFocusReason);
    QTest::keyClick(members, Qt::Key_Space);
    QTRY_COMPARE(page.groupPage()->objectName(), QStringLiteral("settings-members"));
    // Meanwhile the chosen entry holds the keyboard (the pressed one is replaced).
    QTest::qWait(100);
    auto *chosen = qobject_cast<SettingsRailItem *>(QApplication::focusWidget());
    QVERIFY(chosen && chosen->isSelected() && chosen->objectName() == QStringLiteral("settings-rail-members"));
    QTRY_VERIFY_WITH_TIMEOUT(field && QApplication::focusWidget() == field, 5000);
}

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
