/*
 * Runs a KnowledgePage in a shown window against a test workspace with its own server and
 * database, then checks what the page shows, what it announces and what ends up stored. Each test
 * builds its own PageFixture, so no cards carry over between tests. Input goes in through buttons,
 * keys, the page's own methods, or writes made straight to the database. Stored changes reach the
 * page later, so tests poll for them with the QTRY macros, while plain QCOMPARE and QVERIFY cover
 * what the page must settle at once. Timing rules are tested on a clock the test moves by hand.
 */
#include "tests/features/knowledge/knowledge_fixture.h"
#include "tests/features/knowledge/knowledge_workspace.h"

#include "src/design/brisko_button.h"
#include "server/function_registry.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/screens/knowledge_page.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/knowledge/widgets/knowledge_card_editor.h"
#include "src/features/knowledge/widgets/knowledge_health_strip.h"
#include "src/features/knowledge/widgets/knowledge_import_dialogs.h"
#include "src/features/knowledge/widgets/knowledge_tiles.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Calls through the local server can be slow on a loaded machine.
constexpr int kServerWait = 30000;

// Member order matters: the service is built on the workspace, the controller on the service, and
// the page on both. Destruction runs the other way, so the window takes the page down while the
// controller, service and workspace still exist.
struct PageFixture {
    explicit PageFixture(const QString &who = QStringLiteral("member"))
    {
        // The user is set before the page exists, so whatever the page starts while it is being
        // built already runs as that user.
        w.actAs(who);
        window.resize(1280, 820);
        // The callback keeps only the text of a notice, in order of arrival, so tests pick notices
        // by index. It captures this, so the fixture must not be copied or moved.
        page = new KnowledgePage(service, controller, QStringLiteral("p1"), QStringLiteral("Northwind"),
                                 [this](QWidget *, const QString &text, int) { notices << text; }, &window);
        // The window has no layout, so the page gets its size by hand before the window is shown.
        page->resize(window.size());
        window.show();
    }

    // Searches the whole tree below the window and gives null when there is no such dialog. A
    // dialog that has closed but is not yet deleted is still found, which is why callers also test
    // isOpen() or wait for null before opening the same kind again.
    template <typename T>
    T *dialog() const { return window.findChild<T *>(); }

    // One number for each health cell, in cell order. The tests rely on index 2 being the
    // constraints and index 3 the learnings.
    QList<int> counts() const { return page->healthStrip()->counts(); }
    // Labels in the order the page shows its groups; the list is empty when no accepted card is
    // shown.
    QStringList groupLabels() const
    {
        QStringList labels;
        for (const auto &group : page->shownGroups())
            labels << group.first;
        return labels;
    }
    // Titles of the suggestions left after the current health filter and search, in page order.
    QStringList suggestionTitles() const
    {
        QStringList titles;
        for (const KnowledgeCard &card : page->visibleSuggestions())
            titles << card.title;
        return titles;
    }

    KnowledgeWorkspace w;
    KnowledgeService service{*w.fb};
    KnowledgeController controller{service};
    QWidget window;
    // Not owned here: the window is its parent and deletes it.
    KnowledgePage *page = nullptr;
    QStringList notices;
};

// Replaces the whole content in one step without key events, so the field needs no focus and
// earlier text does not have to be cleared.
void typeInto(BriskoTextField *field, const QString &text)
{
    field->setText(text);
}

} // namespace

// QTest runs the private slots in the order declared here. A slot ending in _data only supplies
// rows to the slot of the same name, which then runs once for each row.
class TestKnowledgePage : public QObject {
    Q_OBJECT
private slots:
    void emptyIntroThenAddEditPinAndDelete();
    void editorChecksBothFieldsAndSendsNothing();
    void suggestionsFilterSearchAcceptAllAndDismiss();
    void doubleClickDecidesOneSuggestion();
    void streamErrorShowsTryAgainNotTheIntro();
    void mistypedDocumentIsSkipped();
    void importsAnnounceWhatTheyWrote();
    void refusedImportsStayOpenWithTheSentence();
    void importsKeepWhatWasTyped();
    void doublePressStartsOneImport_data();
    void doublePressStartsOneImport();
    void cardEditorEscapeAsksBeforeLosingText_data();
    void cardEditorEscapeAsksBeforeLosingText();
    void missingGroupAndNoMatch();
    void tileKeys_data();
    void tileKeys();
    void healthCellsByKeyboard();
};

// Takes one card through its whole life. While "Always apply" is on, the card is listed under
// "Hard constraints" whatever its category; once it is off, the category decides the group.
void TestKnowledgePage::emptyIntroThenAddEditPinAndDelete()
{
    PageFixture f;
    QVERIFY(f.page->showsEmptyIntro());
    QVERIFY(f.page->searchField()->isHidden());
    QCOMPARE(f.counts(), (QList<int>{0, 0, 0, 0, 0, 0}));
    QCOMPARE(healthText(0), QStringLiteral("Missing · add one"));

    // Add a card with "Always apply".
    f.page->addButton()->click();
    auto *editor = f.dialog<KnowledgeCardEditor>();
    QVERIFY(editor);
    // The category is never changed in this test, so this default is what later puts the unpinned
    // card under "Marketing learnings".
    QCOMPARE(editor->category(), KnowledgeCategory::marketingLearning);
    QVERIFY(!editor->alwaysApplySwitch()->isChecked());
    typeInto(editor->titleField(), QStringLiteral("Never promise same-day delivery"));
    typeInto(editor->summaryField(), QStringLiteral("Legal asked us to stop after the March complaint."));
    editor->alwaysApplySwitch()->click();
    editor->primaryButton()->click();
    // The card has to be stored and come back to the page before a group appears, hence the
    // polling.
    QTRY_COMPARE(f.groupLabels(), QStringList{QStringLiteral("Hard constraints")});
    QVERIFY(!f.page->showsEmptyIntro());
    QVERIFY(f.page->searchField()->isVisibleTo(f.page));
    QCOMPARE(f.counts().at(2), 1);
    QCOMPARE(healthText(f.counts().at(2)), QStringLiteral("Thin"));
    // Once this passes the editor is gone and the old pointer must not be used; it is fetched
    // again below.
    QTRY_VERIFY(!f.dialog<KnowledgeCardEditor>());

    // Edit it and unpin it: it moves to its category's group.
    const KnowledgeCard card = f.page->shownGroups().first().second.first();
    // There is a single card, so the first tile found must be its tile.
    auto *tile = f.page->content()->findChild<KnowledgeTile *>();
    QVERIFY(tile);
    // The middle entry depends on the state of the card: this one is pinned, so the menu offers to
    // stop that.
    QCOMPARE(tile->openMenu(), (QStringList{"Edit", "Stop always applying", "Delete"}));
    tile->chooseMenuEntry(QStringLiteral("Edit"));
    QTRY_VERIFY(f.dialog<KnowledgeCardEditor>());
    editor = f.dialog<KnowledgeCardEditor>();
    QVERIFY(editor->alwaysApplySwitch()->isChecked());
    editor->alwaysApplySwitch()->click();
    typeInto(editor->titleField(), QStringLiteral("No same-day promises"));
    editor->primaryButton()->click();
    QTRY_COMPARE(f.groupLabels(), QStringList{QStringLiteral("Marketing learnings")});
    QCOMPARE(f.page->shownGroups().first().second.first().title, QStringLiteral("No same-day promises"));
    // The card now counts at index 3, the learnings, and no longer at index 2, the constraints:
    // one card counts in one cell.
    QCOMPARE(f.counts(), (QList<int>{0, 0, 0, 1, 0, 0}));

    // Delete it through the confirmation.
    tile = f.page->content()->findChild<KnowledgeTile *>();
    tile->chooseMenuEntry(QStringLiteral("Delete"));
    // The dialog may not exist yet on the first polls, so the null test has to come before
    // isOpen().
    QTRY_VERIFY(f.dialog<ConfirmDeleteDialog>() && f.dialog<ConfirmDeleteDialog>()->isOpen());
    f.dialog<ConfirmDeleteDialog>()->confirmButton()->click();
    QTRY_VERIFY(f.page->showsEmptyIntro());
    // Deleting removes the card from the store, unlike dismissing a suggestion, which keeps it
    // with the status "rejected".
    QCOMPARE(f.w.cardCount(), 0);
    Q_UNUSED(card);
}

// One press reports both fields, not just the first bad one, and a title of blanks counts as
// empty. The editor stays open and nothing is stored.
void TestKnowledgePage::editorChecksBothFieldsAndSendsNothing()
{
    PageFixture f;
    f.page->add();
    auto *editor = f.dialog<KnowledgeCardEditor>();
    typeInto(editor->titleField(), QStringLiteral("   "));
    editor->primaryButton()->click();
    QCOMPARE(editor->titleField()->errorText(), std::optional<QString>(QStringLiteral("Please enter a title")));
    QCOMPARE(editor->summaryField()->errorText(), std::optional<QString>(QStringLiteral("Please describe the learning")));
    QVERIFY(editor->isOpen());
    // Checked without polling, since the refusal is made in the editor before anything is sent.
    QCOMPARE(f.w.cardCount(), 0);
    // A long title passes and is stored cut.
    typeInto(editor->titleField(), QString(80, u'T'));
    typeInto(editor->summaryField(), QStringLiteral("Fine."));
    editor->primaryButton()->click();
    QTRY_COMPARE(f.w.cardCount(), 1);
    // The count above reads the store; the page learns of the card separately, so it gets its own
    // wait.
    QTRY_VERIFY(!f.page->shownGroups().isEmpty());
    // The 80 characters typed are cut to 60 on the way to the store, without an error in the
    // editor.
    QCOMPARE(f.page->shownGroups().first().second.first().title.size(), 60);
}

void TestKnowledgePage::suggestionsFilterSearchAcceptAllAndDismiss()
{
    PageFixture f;
    // Writes suggestions straight into the server's database, past the page's own service, so the
    // page can learn of them only from its stream.
    HostedKnowledgeFixture hosted(*f.w.serverDb);
    hosted.suggest(QStringLiteral("p1"), QStringLiteral("Women 25–34 win on Meta"), QStringLiteral("Best ROAS in prospecting."), QStringLiteral("marketing_learning"));
    hosted.suggest(QStringLiteral("p1"), QStringLiteral("Video beats static"), QStringLiteral("Reels outperform feed images."), QStringLiteral("cross_platform"));
    hosted.suggest(QStringLiteral("p1"), QStringLiteral("Refund policy"), QStringLiteral("30 days, no questions."), QStringLiteral("business"));
    hosted.suggest(QStringLiteral("p1"), QStringLiteral("Q4 peak"), QStringLiteral("Sales double in November."), QStringLiteral("seasonality"));
    QTRY_COMPARE(f.page->visibleSuggestions().size(), 4);
    QVERIFY(!f.page->showsEmptyIntro());

    // Filter by the learnings cell: the two learnings.
    const QRect learnings = f.page->healthStrip()->cellRect(int(KnowledgeHealthDimension::learnings));
    QTest::mouseClick(f.page->healthStrip(), Qt::LeftButton, {}, learnings.center());
    QCOMPARE(f.page->healthStrip()->selected(), std::optional(KnowledgeHealthDimension::learnings));
    // The learnings cell covers both "marketing_learning" and "cross_platform"; the business and
    // seasonality suggestions drop out.
    QCOMPARE(f.suggestionTitles().size(), 2);
    // Search within them.
    f.page->searchField()->input()->setText(QStringLiteral("  REELS "));
    // The query is trimmed and compared without regard to case, and it looks beyond the title:
    // "Reels" occurs only in the text of this suggestion.
    QCOMPARE(f.suggestionTitles(), QStringList{QStringLiteral("Video beats static")});
    // One visible suggestion: no "Accept all".
    const auto buttons = [&] {
        // Labels are collected afresh on each call, because the page changes its buttons as the
        // filter and the search change.
        QStringList labels;
        for (auto *b : f.page->content()->findChildren<WorkspaceSmallButton *>())
            labels << b->text();
        return labels;
    };
    QVERIFY(!buttons().contains(QStringLiteral("Accept all")));
    f.page->searchField()->input()->clear();
    QVERIFY(buttons().contains(QStringLiteral("Accept all")));
    // "Accept all" accepts exactly the two visible ones.
    for (auto *b : f.page->content()->findChildren<WorkspaceSmallButton *>()) {
        if (b->text() == QLatin1String("Accept all")) {
            b->click();
            // Stop after the click: it can make the page rebuild its content, which would leave
            // the remaining pointers in this list dangling.
            break;
        }
    }
    // The acceptances run one after another: wait for both.
    QTRY_COMPARE(f.page->shownGroups().size(), 1);
    // Both accepted cards share one group although their categories differ, just as they share one
    // health cell.
    QTRY_COMPARE(f.page->shownGroups().first().second.size(), 2);
    QTRY_VERIFY(f.page->visibleSuggestions().isEmpty());
    // Clearing the filter by tapping the selected cell shows the two others.
    QTest::mouseClick(f.page->healthStrip(), Qt::LeftButton, {}, learnings.center());
    // The selection is optional, so a click on the selected cell leaves it empty instead of moving
    // it elsewhere.
    QVERIFY(!f.page->healthStrip()->selected());
    QCOMPARE(f.page->visibleSuggestions().size(), 2);
    // "Dismiss" hides one, and it stays in the collection as rejected.
    auto *card = f.page->content()->findChild<KnowledgeSuggestionCard *>();
    // The id is copied before the click because the card's widget may be gone once the suggestion
    // is dismissed.
    const QString dismissed = card->card().id;
    card->button(QStringLiteral("Dismiss"))->click();
    QTRY_COMPARE(f.page->visibleSuggestions().size(), 1);
    QCOMPARE(f.w.card(dismissed).value("status").toString(), QStringLiteral("rejected"));
}

// A double-click on "Dismiss" dismisses that suggestion alone: the next one, which moves into its
// place under the pointer, does not take the second click; a click after the double-click
// interval dismisses again.
void TestKnowledgePage::doubleClickDecidesOneSuggestion()
{
    PageFixture f;
    HostedKnowledgeFixture hosted(*f.w.serverDb);
    for (const QString &title : {QStringLiteral("Video beats static"), QStringLiteral("Refund policy"), QStringLiteral("Q4 peak")})
        hosted.suggest(QStringLiteral("p1"), title, QStringLiteral("Text"), QStringLiteral("marketing_learning"));
    QTRY_COMPARE(f.page->visibleSuggestions().size(), 3);
    // The clicks below go to the native window, which has to be on screen to receive them.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    qint64 now = 0;
    // Puts the page's guard on a clock that stands still until the test moves it, so a slow
    // machine cannot use up the double-click interval between two clicks.
    removal_guard::of(f.page, [&now] { return now; });
    // Finds the button by the suggestion's id and not by its place, because places shift when a
    // suggestion leaves. Hidden cards are passed over, and the result is null if no visible card
    // has that id.
    const auto dismissOf = [&f](const QString &id) -> QWidget * {
        for (auto *card : f.page->content()->findChildren<KnowledgeSuggestionCard *>())
            if (card->card().id == id && card->isVisible())
                return card->button(QStringLiteral("Dismiss"));
        return nullptr;
    };
    const QString first = f.page->visibleSuggestions().first().id;
    const QString second = f.page->visibleSuggestions().at(1).id;
    QWidget *button = dismissOf(first);
    QVERIFY(button);
    // The point is fixed in window coordinates before the first click, and later clicks reuse it
    // as a mouse that has not moved.
    const QPoint at = button->mapTo(&f.window, button->rect().center());
    // Sent to the window and not to the button, so Qt itself picks the widget under the point.
    // Clicking the button widget directly would not show which suggestion gets the second click.
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(f.page->visibleSuggestions().size(), 2, kServerWait);
    // The next suggestion's "Dismiss" is under the pointer now.
    const auto under = [&] {
        QWidget *dismiss = dismissOf(second);
        // childAt() returns the deepest child at the point, which may be a part of the button, so
        // an ancestor match counts as well.
        QWidget *hit = f.window.childAt(at);
        return dismiss && hit && (hit == dismiss || dismiss->isAncestorOf(hit));
    };
    QTRY_VERIFY(under());
    auto *next = qobject_cast<QAbstractButton *>(dismissOf(second));
    QVERIFY(next);
    QSignalSpy pressed(next, &QAbstractButton::clicked);
    // The rest of the double-click presses nothing.
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, at);
    // The clock has not moved since the first click, so the guard still holds this one back.
    QCOMPARE(pressed.size(), 0);
    // Only the suggestions are held back: the search field takes a click at once.
    QLineEdit *search = f.page->searchField()->input();
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, search->mapTo(&f.window, search->rect().center()));
    QTRY_VERIFY(search->hasFocus());
    // Exactly one interval is enough: the guard opens at the limit, not only after it.
    now += QApplication::doubleClickInterval();
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(pressed.size(), 1);
    // Read from the store by the id of the second suggestion, which proves that the later click
    // dismissed this one and not the third.
    QTRY_COMPARE_WITH_TIMEOUT(f.w.card(second).value("status").toString(), QStringLiteral("rejected"), kServerWait);
    QTRY_COMPARE(f.page->visibleSuggestions().size(), 1);
}

void TestKnowledgePage::streamErrorShowsTryAgainNotTheIntro()
{
    PageFixture f;
    // The failure count of two goes with the two expected warnings below; change them together.
    // Once both are used up, "Try again" can succeed.
    f.w.backend->failListens.insert(QStringLiteral("knowledge"), 2);
    // Each call covers one message only, so two failures need two calls. An expected message that
    // never comes fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stream failed")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stream failed")));
    // Opens the streams again so that they run into the failures set above.
    f.page->retry();
    QTRY_VERIFY(f.page->showsLoadError());
    QVERIFY(!f.page->showsEmptyIntro());
    QVERIFY(f.page->content()->findChild<QWidget *>(QStringLiteral("knowledge-load-error")));
    // An empty list caused by an error must not look like an empty workspace, or the user would be
    // invited to start over.
    QVERIFY(!f.page->content()->findChild<QWidget *>(QStringLiteral("knowledge-empty-intro")));
    // Stored while the page still shows the error, so its arrival proves that the new stream
    // delivers.
    HostedKnowledgeFixture(*f.w.serverDb).suggest(QStringLiteral("p1"), QStringLiteral("Fact"), QStringLiteral("Text"));
    // "Try again" opens the streams anew.
    for (auto *b : f.page->content()->findChildren<WorkspaceSmallButton *>()) {
        if (b->text() == QLatin1String("Try again")) {
            b->click();
            // Leaves the loop at once, since the retry replaces the content these buttons belong
            // to.
            break;
        }
    }
    QTRY_COMPARE(f.page->visibleSuggestions().size(), 1);
    QVERIFY(!f.page->showsLoadError());
}

// One bad document costs only itself: the page logs a warning, leaves it out and still shows the
// readable suggestion, with neither the error nor the intro.
void TestKnowledgePage::mistypedDocumentIsSkipped()
{
    PageFixture f;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("skipped the unreadable card")));
    // Written directly to the database with a number where a title should be text.
    f.w.serverDb->doc(QStringLiteral("projects/p1/knowledge/bad")).setNow({{"title", 42}, {"status", "accepted"}});
    HostedKnowledgeFixture(*f.w.serverDb).suggest(QStringLiteral("p1"), QStringLiteral("Good"), QStringLiteral("Readable"));
    QTRY_COMPARE(f.suggestionTitles(), QStringList{QStringLiteral("Good")});
    QVERIFY(!f.page->showsEmptyIntro());
    QVERIFY(!f.page->showsLoadError());
}

// Goes through three imports in one fixture, so the notices add up: index 0 is the empty brief, 1
// the filled brief, 2 and 3 the two constraint rounds, and the last one the refused promotions.
void TestKnowledgePage::importsAnnounceWhatTheyWrote()
{
    PageFixture f;
    // A client brief with three fields.
    f.page->runBootstrap(KnowledgeBootstrapAction::clientBrief);
    auto *brief = f.dialog<ClientBriefDialog>();
    QVERIFY(brief);
    brief->primaryButton()->click(); // nothing filled
    QCOMPARE(f.notices.value(0), QStringLiteral("Fill in at least one field."));
    QVERIFY(brief->isOpen());
    typeInto(brief->field(QStringLiteral("brandName")), QStringLiteral("Northwind"));
    typeInto(brief->field(QStringLiteral("voice")), QStringLiteral("Plain and warm"));
    typeInto(brief->field(QStringLiteral("kpis")), QStringLiteral(" ROAS > 3 "));
    brief->primaryButton()->click();
    // value() gives an empty string while the second notice is still missing; at() would assert
    // during the polling.
    QTRY_COMPARE_WITH_TIMEOUT(f.notices.value(1), QStringLiteral("Added 3 accepted cards."), kServerWait);
    // Three filled fields make three cards, one in each of these groups.
    QTRY_COMPARE(f.groupLabels(), (QStringList{"Brand & voice", "ICP & offers", "Hard constraints"}));

    // The same two constraints twice, one line ending in CR LF.
    for (int round = 0; round < 2; ++round) {
        f.page->runBootstrap(KnowledgeBootstrapAction::constraints);
        auto *constraints = f.dialog<ConstraintsBootstrapDialog>();
        QTRY_VERIFY(constraints && constraints->isOpen());
        typeInto(constraints->constraintsField(), QStringLiteral("Never claim medical results\r\nNo targeting under 25"));
        constraints->primaryButton()->click();
        // Two notices exist already, so round 0 waits for the third and round 1 for the fourth.
        QTRY_COMPARE_WITH_TIMEOUT(f.notices.size(), 3 + round, kServerWait);
        // The closed dialog has to be gone before the next round, or dialog() could return the old
        // one.
        QTRY_VERIFY(!f.dialog<ConstraintsBootstrapDialog>());
    }
    QCOMPARE(f.notices.at(2), QStringLiteral("Added 2 accepted cards."));
    // The second round writes nothing, because both lines match cards from the first. The notice
    // counts the skipped lines.
    QCOMPARE(f.notices.at(3), QStringLiteral("No new cards — 2 duplicates skipped."));

    // A promotion row with a name but no summary blocks the save.
    f.page->runBootstrap(KnowledgeBootstrapAction::promo);
    auto *promo = f.dialog<PromoCalendarDialog>();
    QVERIFY(promo);
    // The only row cannot be removed, so its remove button is hidden until there is a second one.
    QVERIFY(promo->rows().first().remove->isHidden());
    promo->addButton()->click();
    QCOMPARE(promo->rows().size(), 2);
    QVERIFY(!promo->rows().first().remove->isHidden());
    // Added by keys: the keyboard goes on into the new row's name, in sight, never left on the
    // button the new rows push down out of it.
    QVERIFY(QTest::qWaitForWindowActive(promo->window()));
    for (int i = 0; i < 3; ++i) {
        // The previous turn left the focus in a row's name field, so it has to be put back on the
        // button.
        promo->addButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(promo->addButton(), Qt::Key_Return);
        QWidget *name = promo->rows().last().name->editor();
        QCOMPARE(QApplication::focusWidget(), name);
        // Having the focus is not enough: part of the field must really be visible and not
        // scrolled out of view. This may take a moment, so it is polled.
        QTRY_VERIFY(!name->visibleRegion().isEmpty());
    }
    // Two rows from before and three added by key.
    QCOMPARE(promo->rows().size(), 5);
    typeInto(promo->rows().at(0).name, QStringLiteral("BFCM"));
    typeInto(promo->rows().at(0).summary, QStringLiteral("20% off"));
    // Row 0 is complete, row 1 has a name only, and rows 2 to 4 are blank.
    typeInto(promo->rows().at(1).name, QStringLiteral("Launch"));
    const int before = f.w.cardCount();
    promo->primaryButton()->click();
    QCOMPARE(f.notices.last(), QStringLiteral("Each promo needs both a name and a summary."));
    QVERIFY(promo->isOpen());
    // The save is all or nothing: the complete "BFCM" row is not stored either.
    QCOMPARE(f.w.cardCount(), before);
    promo->cancelButton()->click();
    QTRY_VERIFY(!f.dialog<PromoCalendarDialog>());
}

// Covers two kinds of refusal: the dialog's own check, which marks the field at once, and the
// server's answer, which arrives later as a sentence in the dialog. Either way the dialog stays
// open and no card is stored.
void TestKnowledgePage::refusedImportsStayOpenWithTheSentence()
{
    PageFixture f;
    f.page->runBootstrap(KnowledgeBootstrapAction::website);
    auto *website = f.dialog<WebsiteBootstrapDialog>();
    QVERIFY(website);
    typeInto(website->urlField(), QStringLiteral("ftp://acme.com"));
    website->primaryButton()->click();
    // Only web addresses pass: "ftp" is refused here, while "HTTPS" in capitals gets through to
    // the server below.
    QCOMPARE(website->urlField()->errorText(), std::optional<QString>(QStringLiteral("Enter a website URL")));
    typeInto(website->urlField(), QStringLiteral("HTTPS://acme.com"));
    // Must be registered before the click, as it applies only to messages logged afterwards.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KnowledgeController ServerFunctionError code=failed-precondition")));
    website->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(website->shownError().contains(QLatin1String("hosted Brisko service")), kServerWait);
    QVERIFY(website->isOpen());
    // The address stays as typed, capitals included, so the user can correct it and try again.
    QCOMPARE(website->urlField()->text(), QStringLiteral("HTTPS://acme.com"));
    website->cancelButton()->click();

    f.page->runBootstrap(KnowledgeBootstrapAction::paste);
    // A different dialog type from the one just cancelled, so the lookup cannot return the website
    // dialog while that is still closing.
    QTRY_VERIFY(f.dialog<PasteBootstrapDialog>() && f.dialog<PasteBootstrapDialog>()->isOpen());
    auto *paste = f.dialog<PasteBootstrapDialog>();
    QVERIFY(paste->shownError().isEmpty()); // the page cleared the old error
    // One character short of the minimum; the same text with 40 characters passes the check below.
    typeInto(paste->notesField(), QString(39, u'n'));
    paste->primaryButton()->click();
    QCOMPARE(paste->notesField()->errorText(), std::optional<QString>(QStringLiteral("Paste at least a short brief (40+ characters)")));
    typeInto(paste->notesField(), QString(40, u'n'));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KnowledgeController ServerFunctionError code=failed-precondition")));
    paste->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(paste->shownError().contains(QLatin1String("hosted Brisko service")), kServerWait);
    QVERIFY(paste->isOpen());
    QCOMPARE(f.w.cardCount(), 0);
}

// A click beside an import does nothing; Escape closes an untouched one at once and asks before
// it throws typed text away.
void TestKnowledgePage::importsKeepWhatWasTyped()
{
    PageFixture f;
    f.page->runBootstrap(KnowledgeBootstrapAction::clientBrief);
    auto *brief = f.dialog<ClientBriefDialog>();
    QVERIFY(brief && brief->isOpen());
    // The key goes to the inner editor of the field, where it would land while the user types.
    QTest::keyClick(brief->field(QStringLiteral("brandName"))->editor(), Qt::Key_Escape);
    QTRY_VERIFY(!f.dialog<ClientBriefDialog>());

    f.page->runBootstrap(KnowledgeBootstrapAction::clientBrief);
    // The lookup is repeated on each poll, so brief ends up pointing at the new dialog and not at
    // the one that was closed above.
    QTRY_VERIFY((brief = f.dialog<ClientBriefDialog>()) && brief->isOpen());
    BriskoTextField *name = brief->field(QStringLiteral("brandName"));
    typeInto(name, QStringLiteral("Northwind"));
    QTest::mouseClick(brief, Qt::LeftButton, {}, QPoint(4, 4)); // the barrier beside the card
    QVERIFY(brief->isOpen());
    QCOMPARE(name->text(), QStringLiteral("Northwind"));

    QTest::keyClick(name->editor(), Qt::Key_Escape);
    ConfirmDeleteDialog *ask = nullptr;
    QTRY_VERIFY((ask = f.dialog<ConfirmDeleteDialog>()) && ask->isOpen());
    ask->cancelButton()->click(); // keep editing
    QTRY_VERIFY(!f.dialog<ConfirmDeleteDialog>());
    QVERIFY(brief->isOpen());
    QCOMPARE(name->text(), QStringLiteral("Northwind"));

    QTest::keyClick(name->editor(), Qt::Key_Escape);
    QTRY_VERIFY((ask = f.dialog<ConfirmDeleteDialog>()) && ask->isOpen());
    // In this question confirming throws the text away and closes the brief; cancelling went back
    // to it.
    ask->confirmButton()->click();
    QTRY_VERIFY(!f.dialog<ClientBriefDialog>());
    QCOMPARE(f.w.cardCount(), 0);

    // The card editor is the other way round: a click beside it closes it.
    f.page->addButton()->click();
    auto *editor = f.dialog<KnowledgeCardEditor>();
    QVERIFY(editor && editor->isOpen());
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(!f.dialog<KnowledgeCardEditor>());
}

void TestKnowledgePage::cardEditorEscapeAsksBeforeLosingText_data()
{
    // True opens the editor on a stored card titled "Brand voice"; false opens it for a new card.
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("title"); // typed over the title; empty: left as it opened
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("asks");
    QTest::newRow("new, untouched") << false << "" << "" << false;
    QTest::newRow("new, a title typed") << false << "Weekend traffic converts" << "" << true;
    QTest::newRow("new, only the text typed") << false << "" << "Saturday carts close twice as often." << true;
    // The fields are filled here and yet nothing is asked: what counts is a change since opening,
    // not whether there is text.
    QTest::newRow("edit, untouched") << true << "" << "" << false;
    QTest::newRow("edit, the title changed") << true << "Brand voice, warmer" << "" << true;
}

// A click beside the card editor closes it, but Escape never throws typed text away unasked: a
// second Escape answers the question by keeping the text, with the keyboard back in the field.
void TestKnowledgePage::cardEditorEscapeAsksBeforeLosingText()
{
    QFETCH(bool, editing);
    QFETCH(QString, title);
    QFETCH(QString, summary);
    QFETCH(bool, asks);
    PageFixture f;
    if (editing) {
        // Waits until the card is stored, so the tile awaited next has something to show.
        awaitTask(f.service.create(QStringLiteral("p1"), QStringLiteral("Brand voice"), QStringLiteral("Plain"),
                                   KnowledgeCategory::brand, false));
        QTRY_VERIFY(f.page->content()->findChild<KnowledgeTile *>());
        f.page->content()->findChild<KnowledgeTile *>()->chooseMenuEntry(QStringLiteral("Edit"));
    } else {
        f.page->add();
    }
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    KnowledgeCardEditor *editor = nullptr;
    QTRY_VERIFY((editor = f.dialog<KnowledgeCardEditor>()) && editor->isOpen());
    QWidget *field = editor->titleField()->editor();
    // The editor opens with the keyboard in the title, which is also where it must return after
    // the question.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    if (!title.isEmpty())
        typeInto(editor->titleField(), title);
    if (!summary.isEmpty())
        typeInto(editor->summaryField(), summary);
    // Read back from the fields instead of taken from the row, since an empty column means the
    // field kept what it opened with.
    const QString typedTitle = editor->titleField()->text();
    const QString typedSummary = editor->summaryField()->text();

    QTest::keyClick(field, Qt::Key_Escape);
    if (!asks) {
        QTRY_VERIFY(!f.dialog<KnowledgeCardEditor>());
        // The untouched editor closed by itself, without a question left behind.
        QVERIFY(!f.dialog<ConfirmDeleteDialog>());
        return;
    }
    ConfirmDeleteDialog *ask = nullptr;
    QTRY_VERIFY((ask = f.dialog<ConfirmDeleteDialog>()) && ask->isOpen());
    QCOMPARE(ask->confirmButton()->text(), QStringLiteral("Discard"));
    QVERIFY(editor->isOpen());
    // Goes to whatever the question gave the focus to, as a second press of the key would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // keeps editing
    QTRY_VERIFY(!f.dialog<ConfirmDeleteDialog>());
    QVERIFY(editor->isOpen());
    QCOMPARE(editor->titleField()->text(), typedTitle);
    QCOMPARE(editor->summaryField()->text(), typedSummary);
    QTRY_COMPARE(QApplication::focusWidget(), field);

    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY((ask = f.dialog<ConfirmDeleteDialog>()) && ask->isOpen());
    ask->confirmButton()->click();
    QTRY_VERIFY(!f.dialog<KnowledgeCardEditor>());
    // Discarding touches no stored card: the edited one is still there, and a new one was never
    // written.
    QCOMPARE(f.w.cardCount(), editing ? 1 : 0);
}

void TestKnowledgePage::missingGroupAndNoMatch()
{
    PageFixture f;
    awaitTask(f.service.create(QStringLiteral("p1"), QStringLiteral("Brand voice"), QStringLiteral("Plain"), KnowledgeCategory::brand, false));
    QTRY_COMPARE(f.groupLabels(), QStringList{QStringLiteral("Brand & voice")});
    f.page->selectDimension(KnowledgeHealthDimension::constraints);
    // The only card is a brand card, so the constraints filter is empty and shows its placeholder.
    QVERIFY(f.page->content()->findChild<QWidget *>(QStringLiteral("knowledge-missing")));
    f.page->setQuery(QStringLiteral("zebra"));
    // With a query set, the line about the search takes the place of the placeholder for the
    // missing group.
    QVERIFY(!f.page->content()->findChild<QWidget *>(QStringLiteral("knowledge-missing")));
    auto *line = f.page->content()->findChild<DsText *>(QStringLiteral("knowledge-no-match"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("No knowledge matches “zebra”."));
    // A query of blanks counts as no query, so the card is listed again once the filter is cleared
    // too.
    f.page->setQuery(QStringLiteral("   "));
    f.page->selectDimension(std::nullopt);
    QCOMPARE(f.groupLabels(), QStringList{QStringLiteral("Brand & voice")});
}

// Each row: a key pressed on an accepted card that has the keyboard, and whether the editor or
// the card's menu opens.
void TestKnowledgePage::tileKeys_data()
{
    // Key and modifiers travel as plain ints and are cast back where the key is sent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<bool>("menu");

    QTest::newRow("Return opens it") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
    QTest::newRow("Space opens it") << int(Qt::Key_Space) << int(Qt::NoModifier) << true << false;
    QTest::newRow("Shift+F10 offers the menu") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << true;
    QTest::newRow("menu key offers the menu") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false << true;
    QTest::newRow("a letter does nothing") << int(Qt::Key_E) << int(Qt::NoModifier) << false << false;
}

void TestKnowledgePage::tileKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, editor);
    QFETCH(bool, menu);

    PageFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.page->addButton()->click();
    // The editor exists as soon as the button is clicked, so no polling is needed here.
    QVERIFY(f.dialog<KnowledgeCardEditor>());
    typeInto(f.dialog<KnowledgeCardEditor>()->titleField(), QStringLiteral("Weekend traffic converts"));
    typeInto(f.dialog<KnowledgeCardEditor>()->summaryField(), QStringLiteral("Saturday carts close twice as often."));
    f.dialog<KnowledgeCardEditor>()->primaryButton()->click();
    QTRY_VERIFY(f.page->content()->findChild<KnowledgeTile *>());
    QTRY_VERIFY(!f.dialog<KnowledgeCardEditor>());

    // Tab from the page's search field reaches the card, then its "more" button.
    KnowledgeTile *tile = f.page->content()->findChild<KnowledgeTile *>();
    QTRY_VERIFY(tile->isVisible());
    f.page->healthStrip()->setFocus(Qt::TabFocusReason);
    // The limit of 40 presses makes a broken tab order fail on the next check instead of looping
    // forever.
    for (int i = 0; i < 40 && QApplication::focusWidget() != tile->frame(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tile->frame());
    QTest::keyClick(tile->frame(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Checked straight after the key, so the editor has to open within the key press itself.
    QCOMPARE(bool(f.dialog<KnowledgeCardEditor>()), editor);
    // Rows of a closed menu may still exist below the window, so only a visible one counts as an
    // open menu.
    bool menuShown = false;
    for (PopoverRow *row : f.window.findChildren<PopoverRow *>())
        menuShown = menuShown || row->isVisible();
    QCOMPARE(menuShown, menu);
    if (menu) {
        // The menu has the keyboard: Down, Return runs "Edit"; the keyboard comes back after.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(f.dialog<KnowledgeCardEditor>());
    }
}

void TestKnowledgePage::healthCellsByKeyboard()
{
    PageFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    KnowledgeHealthStrip *strip = f.page->healthStrip();
    QTRY_VERIFY(strip->isVisible());
    // The strip takes the keyboard by Tab but not by a mouse click.
    QCOMPARE(strip->focusPolicy(), Qt::TabFocus);
    strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(strip, Qt::Key_Left); // stays on the first cell
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    // Left at the first cell does not wrap round to the last, so the cell goes 0, 0, 1, 2.
    QCOMPARE(strip->keyboardCell(), 2);
    QTest::keyClick(strip, Qt::Key_Return);
    // Moving along the cells selects nothing; the filter changes only when Return or Space is
    // pressed.
    QTRY_COMPARE(strip->selected(), std::optional(KnowledgeHealthDimension::constraints));
    QTest::keyClick(strip, Qt::Key_End);
    QTest::keyClick(strip, Qt::Key_Space);
    // End jumps to the last cell, which is the decisions.
    QTRY_COMPARE(strip->selected(), std::optional(KnowledgeHealthDimension::decisions));
    QTest::keyClick(strip, Qt::Key_Space); // again: the selection clears, as a second click does
    QTRY_COMPARE(strip->selected(), std::nullopt);
}

void TestKnowledgePage::doublePressStartsOneImport_data()
{
    QTest::addColumn<int>("key"); // 0: a double click on "Extract knowledge"
    QTest::addColumn<bool>("inField");
    // Milliseconds by which the test's clock moves on between the two presses.
    QTest::addColumn<qint64>("pause");
    QTest::addColumn<int>("imports");
    QTest::newRow("a double Return in the address") << int(Qt::Key_Return) << true << qint64(60) << 1;
    QTest::newRow("a double Space on Extract knowledge") << int(Qt::Key_Space) << false << qint64(60) << 1;
    // Three quarters of the interval: with 400 ms that is 300 ms, late but still part of a double
    // click.
    QTest::newRow("a double click on Extract knowledge") << 0 << false << qint64(QApplication::doubleClickInterval() * 3 / 4) << 1;
    // At exactly one full interval the press counts as a new one, so a second import is expected.
    QTest::newRow("Return again once the double-click interval has gone") << int(Qt::Key_Return) << true
                                                                          << qint64(QApplication::doubleClickInterval()) << 2;
}

// The import is refused at once (the workspace has no hosted service), and the dialog stays as it
// was: the rest of a double press starts no second import.
void TestKnowledgePage::doublePressStartsOneImport()
{
    QFETCH(int, key);
    QFETCH(bool, inField);
    QFETCH(qint64, pause);
    QFETCH(int, imports);
    PageFixture f;
    server::FunctionRegistry &registry = f.w.server->registry();
    // The original handler is copied out first, because the entry is replaced next and the
    // counting handler still needs it to give the real refusal.
    const server::FunctionRegistry::Handler refusal = registry.find(QStringLiteral("bootstrapKnowledge"))->handler;
    int calls = 0;
    registry.add(QStringLiteral("bootstrapKnowledge"), [&calls, refusal](const server::CallContext &call) {
        // Counted on the server's side, so a press that the dialog holds back leaves no trace
        // here.
        ++calls;
        return refusal(call);
    });
    f.page->runBootstrap(KnowledgeBootstrapAction::website);
    auto *website = f.dialog<WebsiteBootstrapDialog>();
    QVERIFY(website);
    qint64 now = 1000;
    press_gate::shut(website, [&now] { return now; }); // the dialog's gate on the test's clock
    // The gate was shut at 1000; moving on by one interval opens it for the first press. With 400
    // ms that is 1400.
    now += QApplication::doubleClickInterval();
    typeInto(website->urlField(), QStringLiteral("https://acme.com"));
    QWidget *target = inField ? static_cast<QWidget *>(website->urlField()->editor()) : website->primaryButton();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    const auto press = [&] {
        // A key goes to whatever has the focus at that moment, so the second press also depends on
        // the focus staying where it was.
        if (key)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        else
            QTest::mouseClick(website->primaryButton(), Qt::LeftButton);
    };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KnowledgeController ServerFunctionError code=failed-precondition")));
    press();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kServerWait);
    // The first import must be over before the second press. Otherwise the controller being busy
    // could be what stops it, and the gate would go untested.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.busy() && !website->shownError().isEmpty(), kServerWait);
    QVERIFY(website->isOpen());
    now += pause;
    // The second warning is announced only where a second import is due; in the other rows it
    // would never come and the test would fail.
    if (imports > 1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^KnowledgeController ServerFunctionError code=failed-precondition")));
    press();
    // Had the press wrongly started an import, this lets it finish, so that it shows up in the
    // count below.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.busy(), kServerWait);
    QTRY_COMPARE_WITH_TIMEOUT(calls, imports, kServerWait);
    QCOMPARE(website->urlField()->text(), QStringLiteral("https://acme.com"));
}

// The test class is declared in this .cpp, so the moc output included below has to follow it;
// without that the Q_OBJECT members would have no definitions.
QTEST_MAIN(TestKnowledgePage)
#include "test_knowledge_page.moc"
