/*
 * Tests the research card, its apply dialog and the shelf that stacks the cards, using hand-made
 * models and stub callbacks in place of a server. panelDeps and openDialog connect the widgets to
 * m_loader and to members that record what was applied or announced, and init clears those before
 * each test. The tests move outwards: the panel, the dialog, the panel through its dialog to the
 * apply callback, then the shelf, and last the keyboard inside a ShelfWindow. In the shelf tests
 * applyMessages comes first, because it sets which replies are followed; applyActions and
 * applyResearch then supply the content for one reply id.
 */
#include "tests/features/agent/agent_test_support.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/widgets/audience_apply_dialog.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/models/chat_drafts.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/ds_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Holds a load open: Loader waits on the signal, so a test chooses the moment a load finishes by
// emitting it.
class ShelfGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Row i gets the id "600" followed by i, so row 0 is 6000 and row 11 is 60011. The ids do not
// depend on the row count, so the same rows can be recognised when a result grows from 3 to 12.
// With rows = 0 the result list is empty.
AudienceResearchArtifact artifact(const QString &platform, const QString &category, int rows, const QString &id = QStringLiteral("r1"))
{
    QVariantList results;
    for (int i = 0; i < rows; ++i)
        results << QVariantMap{{QStringLiteral("id"), QStringLiteral("600%1").arg(i)},
                               {QStringLiteral("name"), i == 0 ? QStringLiteral("running") : QStringLiteral("trail running %1").arg(i)},
                               {QStringLiteral("audienceSizeLower"), 1200000}, {QStringLiteral("audienceSizeUpper"), 1500000}};
    return AudienceResearchArtifact::fromMap(id, {{QStringLiteral("platform"), platform}, {QStringLiteral("category"), category},
                                                  {QStringLiteral("query"), QStringLiteral("runners")},
                                                  {QStringLiteral("results"), results}});
}

// The external id is "ext_" plus the id, so a check can tell which of the two a result carries: c2
// gives ext_c2.
Campaign campaign(const QString &id, const QString &platform, const QString &currency = QStringLiteral("USD"))
{
    return Campaign::fromMap(id, {{QStringLiteral("name"), QString(QStringLiteral("Campaign ") + id)}, {QStringLiteral("platform"), platform},
                                  {QStringLiteral("currency"), currency}, {QStringLiteral("externalId"), QString(QStringLiteral("ext_") + id)}});
}

// Like campaign(), but with "x_" as the prefix: the ad set "new" has the external id x_new.
AdGroup adGroup(const QString &id)
{
    return AdGroup::fromMap(id, {{QStringLiteral("name"), QString(QStringLiteral("Ad set ") + id)}, {QStringLiteral("externalId"), QString(QStringLiteral("x_") + id)}});
}

// An assistant message. The dismissedResearchIds field is left out entirely when the list is
// empty, which stands for a snapshot without a stored dismissal.
Message reply(const QString &id, const QStringList &dismissed = {})
{
    QVariantMap data{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), QStringLiteral("Done")}};
    if (!dismissed.isEmpty())
        data.insert(QStringLiteral("dismissedResearchIds"), dismissed);
    return Message::fromMap(id, data);
}

// Stands between replies to show that messages of the user take no place in the shelf's window of
// replies.
Message userMessage(const QString &id)
{
    return Message::fromMap(id, {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("Hi")}});
}

// Just an id and a lifecycle, which is what the waiting count is tested on; the default is the
// state that counts as waiting.
AgentAction action(const QString &id, const QString &lifecycle = QStringLiteral("awaiting_approval"))
{
    return AgentAction::fromMap(id, {{QStringLiteral("lifecycle"), lifecycle}});
}

// Loads ad sets per campaign; a load can be held until the test releases it.
struct Loader {
    // Gates by campaign id. The pointers are not owned: the gate lives on a test's stack, and init
    // drops the pointer by replacing the Loader.
    QHash<QString, ShelfGate *> held;
    // Ad sets by campaign id; a campaign that is not listed loads as an empty list.
    QHash<QString, QList<AdGroup>> lists;
    // The campaign is taken by value because a coroutine's reference parameter could dangle once
    // it suspends. Without a gate for the id the load finishes without waiting. With one it stops
    // until opened() and reads its list after that. The coroutine uses the Loader's members when
    // it resumes, so the Loader has to be alive then.
    QCoro::Task<QList<AdGroup>> load(Campaign c)
    {
        const QString id = c.id;
        if (ShelfGate *gate = held.value(id)) {
            auto opened = signalOrGone(gate, &ShelfGate::opened);
            co_await opened;
        }
        co_return lists.value(id);
    }
};

} // namespace

// Qt Test runs the private slots in order of declaration on one object, so members carry over from
// test to test unless init resets them. A slot ending in _data supplies the rows for the test of
// the same name.
class TestResearchShelf : public QObject {
    Q_OBJECT
private slots:
    void panelHeaderAndSelection();
    void rowsSitFlushInTheirBox_data();
    void rowsSitFlushInTheirBox();
    void headerKeepsItsSubtitleWhole_data();
    void headerKeepsItsSubtitleWhole();
    void sharedIdsTickTogether();
    void footerButtons_data();
    void footerButtons();
    void noRowsNoDialog();
    void dialogFields_data();
    void dialogFields();
    void budgetInTheCampaignsCurrency();
    void dialogChecks_data();
    void dialogChecks();
    void linkedInTargetsTheCampaign();
    void lateAdSetLoadIsIgnored();
    void applyFlowNotices();
    void panelGoneWhileDialogOpen();
    void shelfFollowsEightReplies();
    void shelfWaitingPill();
    void unchangedListsDoNotRebuild();
    void cardFollowsItsResult();
    void dismissHidesAtOnce();
    void collapsedCardGivesItsRoomBack();
    void foldedCardStaysFoldedOnTheNextShelf();
    void cardByKeysAlone();
    void dismissByKeyHandsTheKeyboardOn();
    void waitingPillByKeys();

private:
    // Made on first use, then shared by the tests that need a shown window as parent for a dialog
    // or panel. init does not touch it, so a test that puts its own panel on it has to take it off
    // or delete it.
    QWidget *host()
    {
        if (!m_host) {
            m_host = std::make_unique<QWidget>();
            m_host->resize(900, 700);
            m_host->show();
        }
        return m_host.get();
    }
    // Callbacks that write down what the panel asks for instead of doing it. They capture this, so
    // panels built with them must not outlive the test object.
    ResearchPanelDeps panelDeps()
    {
        ResearchPanelDeps deps;
        deps.loadAdGroups = [this](Campaign c) { return m_loader.load(std::move(c)); };
        deps.apply = [this](QString mode, QList<QVariantMap> rows, AudienceApplyResult result) -> QCoro::Task<> {
            // Recorded before the failure check, so a test can see that an apply was attempted
            // even when it throws.
            m_applied << mode;
            m_appliedRows = rows;
            m_lastResult = result;
            if (!m_applyFailure.isEmpty())
                throw ServerFunctionError(QStringLiteral("failed-precondition"), m_applyFailure);
            // Makes the lambda a coroutine although it awaits nothing. The exception thrown above
            // is therefore kept in the Task and reaches the panel when it awaits the result,
            // instead of escaping from the call itself.
            co_return;
        };
        deps.dismiss = [this] { ++m_dismissals; };
        deps.notice = [this](const QString &text) { m_notices << text; };
        return deps;
    }
    // Opens the dialog without a panel, so a test can pick any mode, platform and category. The
    // host is its parent, but a closed dialog deletes itself before that; callers keep a QPointer,
    // which turns null at that moment.
    AudienceApplyDialog *openDialog(const QString &mode, const QString &platform, const QString &category,
                                    QList<Campaign> campaigns, int selected = 3)
    {
        AudienceApplyInput input;
        input.mode = mode;
        input.platform = platform;
        input.category = category;
        input.query = QStringLiteral("runners");
        input.selectedCount = selected;
        input.campaigns = std::move(campaigns);
        input.loadAdGroups = [this](Campaign c) { return m_loader.load(std::move(c)); };
        // What the result should be named when the name field holds nothing but spaces;
        // dialogChecks relies on this text.
        input.defaultName = QStringLiteral("running, trail running");
        // Asks the panel's own rule instead of repeating it here, so the budget row appears for
        // the same modes and platforms as in the real flow.
        input.needsBudget = AudienceResearchPanel::needsBudget(mode, platform);
        auto *dialog = new AudienceApplyDialog(host(), input);
        dialog->open();
        return dialog;
    }

    std::unique_ptr<QWidget> m_host;
    Loader m_loader;
    QStringList m_applied;
    QList<QVariantMap> m_appliedRows;
    // Empty until the apply callback has run, so reading it before that would be an error.
    std::optional<AudienceApplyResult> m_lastResult;
    // When not empty, the apply callback throws a ServerFunctionError with this message.
    QString m_applyFailure;
    QStringList m_notices;
    int m_dismissals = 0;

private slots:
    // Qt Test calls this before each test function and before each data row. Replacing the Loader
    // also removes pointers to gates that died with an earlier test's stack.
    void init()
    {
        m_applied.clear();
        m_appliedRows.clear();
        m_lastResult.reset();
        m_applyFailure.clear();
        m_notices.clear();
        m_dismissals = 0;
        m_loader = Loader{};
    }
};

// Rows start selected. The link says "Clear" while the whole list is selected and "Select all"
// otherwise, so toggleAll on a partial selection completes it instead of inverting it. The count
// goes 12, 0, 12, 11, 12.
void TestResearchShelf::panelHeaderAndSelection()
{
    AudienceResearchPanel panel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12), {}, panelDeps());
    QCOMPARE(panel.subtitle(), QStringLiteral("Meta \u00b7 12 audiences \u00b7 12 selected"));
    QCOMPARE(panel.selectionLinkText(), QStringLiteral("Clear"));
    panel.toggleAll();
    QCOMPARE(panel.subtitle(), QStringLiteral("Meta \u00b7 12 audiences \u00b7 0 selected"));
    QCOMPARE(panel.selectionLinkText(), QStringLiteral("Select all"));
    panel.toggleAll();
    panel.toggleRow(3);
    QCOMPARE(panel.selectionLinkText(), QStringLiteral("Select all"));
    panel.toggleAll();
    QCOMPARE(panel.selectedCount(), 12);
    panel.setCollapsed(true);
    // A collapsed card offers no selection link, hence the empty text.
    QCOMPARE(panel.selectionLinkText(), QString());
    QCOMPARE(panel.selectedCount(), 12); // the selection survives collapsing

    AudienceResearchPanel one(artifact(QStringLiteral("google"), QStringLiteral("keywords"), 1), {}, panelDeps());
    // The noun stays "audiences" for a single row and for keywords too.
    QCOMPARE(one.subtitle(), QStringLiteral("Google \u00b7 1 audiences \u00b7 1 selected"));
    // Two middle dots and then at most the last four characters: 6003456 becomes 3456, and the
    // shorter abc is shown whole.
    QCOMPARE(AudienceResearchPanel::idTail(QStringLiteral("abc")), QStringLiteral("\u00b7\u00b7abc"));
    QCOMPARE(AudienceResearchPanel::idTail(QStringLiteral("6003456")), QStringLiteral("\u00b7\u00b73456"));
}

// Two widths make the card's texts wrap differently, and two row counts give lists of different
// length; the list's height may depend on the second but not on the first.
void TestResearchShelf::rowsSitFlushInTheirBox_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("dock, 12 rows") << 320 << 12;
    QTest::newRow("dock, 2 rows") << 320 << 2;
    QTest::newRow("wide, 12 rows") << 720 << 12;
}

// However the card's texts wrap, the rows' box is as tall as its rows (up to 232) and the rows
// start at its top edge: no blank band above or below them.
void TestResearchShelf::rowsSitFlushInTheirBox()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new AudienceResearchPanel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), rows), {}, panelDeps());
    layout->addWidget(panel);
    // Gives the column the height its layout asks for at this width. heightForWidth returns -1
    // when the layout has no such dependency, and then the size hint is used instead.
    column.resize(width, column.heightForWidth(width) > 0 ? column.heightForWidth(width) : column.sizeHint().height());
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    const QList<QScrollArea *> scrolls = panel->findChildren<QScrollArea *>();
    // With exactly one scroll area in the panel, first() is sure to be the rows' list.
    QCOMPARE(scrolls.size(), 1);
    const QScrollArea *list = scrolls.first();
    // The limit of 232 belongs to the surrounding box, which keeps one pixel free at the top and
    // one at the bottom. The list therefore gets at most 230, starts at y = 1, and its parent is 2
    // taller than the list.
    const int expected = std::min(232 - 2, rows * ResearchRowList::kRowHeight);
    QTRY_COMPARE(list->height(), expected);
    QCOMPARE(list->y(), 1);
    QCOMPARE(list->parentWidget()->height(), expected + 2);
}

// The narrow width is the hard case, where title and links compete for the same line.
void TestResearchShelf::headerKeepsItsSubtitleWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrow dock") << 336;
    QTest::newRow("wide chat") << 720;
}

// The title wraps beside the links; the subtitle, below them, runs on under them and is not cut.
void TestResearchShelf::headerKeepsItsSubtitleWhole()
{
    QFETCH(int, width);
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new AudienceResearchPanel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12), {}, panelDeps());
    layout->addWidget(panel);
    column.resize(width, column.heightForWidth(width));
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    auto *header = panel->findChild<AgentCardHeader *>();
    QVERIFY(header);
    DsText *subtitle = header->subtitleLabel();
    QCOMPARE(subtitle->text(), QStringLiteral("Meta \u00b7 12 audiences \u00b7 12 selected"));
    // Polls because the layout settles after the window is exposed, and allows one pixel of
    // difference. On failure the actual width is printed.
    QTRY_VERIFY2(subtitle->width() >= subtitle->sizeHint().width() - 1, qPrintable(QString::number(subtitle->width())));
    QWidget *links = nullptr;
    // The links' container is found through the button labelled "Dismiss", so renaming that link
    // makes the QVERIFY below fail.
    for (QAbstractButton *link : header->findChildren<QAbstractButton *>()) {
        if (link->text() == QLatin1String("Dismiss"))
            links = link->parentWidget();
    }
    QVERIFY(links);
    // Title and links share the upper part without overlapping, and the subtitle begins below the
    // links.
    QVERIFY(header->titleLabel()->geometry().right() < links->geometry().left());
    QVERIFY(subtitle->geometry().top() >= links->geometry().bottom());
    // A shorter link ("Select all" for "Clear") moves the column's lines with it.
    panel->toggleRow(0);
    QTRY_COMPARE(subtitle->text(), QStringLiteral("Meta \u00b7 12 audiences \u00b7 11 selected"));
    QTRY_VERIFY(header->titleLabel()->geometry().right() < links->geometry().left());
    // QRect::right() is x + width - 1, hence the extra 1 after the margin of 14. In a header 336
    // wide the links would end at 321.
    QCOMPARE(links->geometry().right(), header->width() - 14 - 1);
}

// Selection is kept by id and not by row. Neither row has an id here, so both stand for the same
// entry.
void TestResearchShelf::sharedIdsTickTogether()
{
    const AudienceResearchArtifact a = AudienceResearchArtifact::fromMap(
        QStringLiteral("r"), {{QStringLiteral("platform"), QStringLiteral("meta")},
                              {QStringLiteral("results"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("a")}},
                                                                       QVariantMap{{QStringLiteral("name"), QStringLiteral("b")}}}}});
    AudienceResearchPanel panel(a, {}, panelDeps());
    QVERIFY(panel.isSelected(0) && panel.isSelected(1));
    QCOMPARE(panel.selectionLinkText(), QStringLiteral("Select all")); // one id for two rows
    // Unticking row 0 removes the shared entry, and row 1 goes with it.
    panel.toggleRow(0);
    QVERIFY(!panel.isSelected(0) && !panel.isSelected(1));
}

// The first button depends on both columns: places on Meta change its label, and places on Google
// remove it, leaving the two buttons that create something new.
void TestResearchShelf::footerButtons_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("buttons");
    // Qt Test converts plain literals to QString for QString columns; the list column needs a real
    // QStringList.
    QTest::newRow("meta interests") << "meta" << "interests" << QStringList{"Add to existing", "New ad set", "New campaign"};
    QTest::newRow("meta places") << "meta" << "locations" << QStringList{"Target in existing ad set", "New ad set", "New campaign"};
    QTest::newRow("google places") << "google" << "locations" << QStringList{"New ad set", "New campaign"};
}

void TestResearchShelf::footerButtons()
{
    QFETCH(QString, platform);
    QFETCH(QString, category);
    QFETCH(QStringList, buttons);
    AudienceResearchPanel panel(artifact(platform, category, 2), {}, panelDeps());
    QCOMPARE(panel.buttonLabels(), buttons);
}

// With nothing selected, start() gives its notice and stops before making a dialog. The checks do
// not poll, so this must happen within the call.
void TestResearchShelf::noRowsNoDialog()
{
    AudienceResearchPanel panel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3), {}, panelDeps());
    host();
    panel.toggleAll(); // clears
    panel.start(QStringLiteral("createAdSet"));
    QCOMPARE(m_notices, QStringList{"Select at least one audience row."});
    QVERIFY(!panel.openDialog());
    QVERIFY(m_applied.isEmpty());
}

// The labels are compared whole and in order, so a missing, extra or moved row fails. Creating an
// ad set asks for a budget on TikTok but not on Meta. Google asks for a location for a new
// campaign, except when the research itself consists of places.
void TestResearchShelf::dialogFields_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("meta new ad set: no budget") << "createAdSet" << "meta" << "interests"
                                                << QStringList{"Campaign", "Copy settings from", "Name"};
    QTest::newRow("tiktok new ad set: budget") << "createAdSet" << "tiktok" << "interests"
                                               << QStringList{"Campaign", "Copy settings from", "Name", "Daily budget"};
    QTest::newRow("update: no name or budget") << "update" << "meta" << "interests"
                                               << QStringList{"Campaign", "Ad set", "Existing targeting"};
    QTest::newRow("update places: no replace") << "update" << "meta" << "locations" << QStringList{"Campaign", "Ad set"};
    QTest::newRow("google campaign: location") << "createCampaign" << "google" << "keywords"
                                               << QStringList{"Name", "Daily budget", "Location"};
    QTest::newRow("google places campaign: no location") << "createCampaign" << "google" << "locations"
                                                         << QStringList{"Name", "Daily budget"};
}

void TestResearchShelf::dialogFields()
{
    QFETCH(QString, mode);
    QFETCH(QString, platform);
    QFETCH(QString, category);
    QFETCH(QStringList, rows);
    // A QPointer, because the dialog is deleted some time after dismiss() and the last line waits
    // for that.
    QPointer<AudienceApplyDialog> dialog = openDialog(mode, platform, category, {campaign(QStringLiteral("c1"), platform)});
    QCOMPARE(dialog->rowLabels(), rows);
    // Null when the mode shows no budget row; where there is one it starts at 20.
    if (dialog->budgetEdit())
        QCOMPARE(dialog->budgetEdit()->text(), QStringLiteral("20"));
    dialog->dismiss();
    QTRY_VERIFY(!dialog);
}

// The prefix follows the chosen campaign: c1 has the default USD and is chosen first, c2 shows
// that a lower-case "gbp" is recognised, and c3 has a currency without a symbol here, which gives
// an empty prefix.
void TestResearchShelf::budgetInTheCampaignsCurrency()
{
    QPointer<AudienceApplyDialog> dialog =
        openDialog(QStringLiteral("createAdSet"), QStringLiteral("tiktok"), QStringLiteral("interests"),
                   {campaign(QStringLiteral("c1"), QStringLiteral("tiktok")), campaign(QStringLiteral("c2"), QStringLiteral("tiktok"), QStringLiteral("gbp")),
                    campaign(QStringLiteral("c3"), QStringLiteral("tiktok"), QStringLiteral("SEK"))});
    QCOMPARE(dialog->budgetPrefix(), QStringLiteral("$"));
    dialog->chooseCampaign(QStringLiteral("c2"));
    QCOMPARE(dialog->budgetPrefix(), QStringLiteral("\u00a3"));
    dialog->chooseCampaign(QStringLiteral("c3"));
    QCOMPARE(dialog->budgetPrefix(), QString());
    QCOMPARE(dialog->budgetEdit()->text(), QStringLiteral("20")); // the amount stays
    dialog->dismiss();
    QTRY_VERIFY(!dialog);
}

// A null error marks the row that must be accepted; the other rows must leave the dialog open with
// that text.
void TestResearchShelf::dialogChecks_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("zero budget") << "createCampaign" << "meta" << "0" << "" << "Enter a positive daily budget.";
    QTest::newRow("negative budget") << "createCampaign" << "meta" << "-5" << "" << "Enter a positive daily budget.";
    QTest::newRow("letters") << "createCampaign" << "meta" << "abc" << "" << "Enter a positive daily budget.";
    QTest::newRow("no location on google") << "createCampaign" << "google" << "20" << ""
                                           << "Enter a location (e.g. \"London\"). Without one Google would serve this campaign worldwide.";
    QTest::newRow("12.50 and spaces for a name") << "createCampaign" << "meta" << "12.50" << "   " << QString();
}

// The campaign list is empty because these rows create a campaign and so have none to pick.
void TestResearchShelf::dialogChecks()
{
    QFETCH(QString, mode);
    QFETCH(QString, platform);
    QFETCH(QString, budget);
    QFETCH(QString, name);
    QFETCH(QString, error);
    QPointer<AudienceApplyDialog> dialog = openDialog(mode, platform, QStringLiteral("interests"), {});
    MaybeApplyResult result;
    // Kept apart from result, because a dismissed dialog also emits finished, with an empty
    // result. The flag tells "closed without a result" from "not closed yet".
    bool finished = false;
    connect(dialog, &AudienceApplyDialog::finished, this, [&](MaybeApplyResult r) {
        result = r;
        finished = true;
    });
    dialog->budgetEdit()->setText(budget);
    dialog->nameEdit()->setText(name);
    // What follows does not poll: submit() has to set the error or emit finished before it
    // returns.
    dialog->submit();
    if (!error.isEmpty()) {
        QCOMPARE(dialog->errorText(), error);
        QVERIFY(!finished);
        // A rejected submit leaves the dialog usable, and dismissing it then ends it once with an
        // empty result.
        dialog->dismiss();
        QVERIFY(finished && !result);
        return;
    }
    QVERIFY(finished && result);
    // The typed "12.50" arrives as the number 12.5, and the name of three spaces is replaced by
    // the default name.
    QCOMPARE(result->budgetAmount, std::optional<double>(12.5));
    QCOMPARE(result->name, std::optional<QString>(QStringLiteral("running, trail running")));
    // A new campaign has no existing target, so neither a campaign id nor an add-or-replace mode
    // is set.
    QVERIFY(!result->campaignId);
    QVERIFY(!result->keywordMode);
}

// For LinkedIn an update is aimed at the campaign: no ad set is needed, and adSetId carries the
// campaign's external id, ext_li1.
void TestResearchShelf::linkedInTargetsTheCampaign()
{
    QPointer<AudienceApplyDialog> dialog = openDialog(QStringLiteral("update"), QStringLiteral("linkedin"), QStringLiteral("interests"),
                                                      {campaign(QStringLiteral("li1"), QStringLiteral("linkedin"))});
    QTRY_VERIFY(!dialog->isLoading());
    MaybeApplyResult result;
    connect(dialog, &AudienceApplyDialog::finished, this, [&](MaybeApplyResult r) { result = r; });
    dialog->submit();
    QVERIFY(result);
    QCOMPARE(result->adSetId, std::optional<QString>(QStringLiteral("ext_li1")));
    QVERIFY(!result->sourceAdSetId);
    // "add" is the mode when setReplace was not called.
    QCOMPARE(result->keywordMode, std::optional<QString>(QStringLiteral("add")));

    // Elsewhere an update without an ad set stays open with its error.
    QPointer<AudienceApplyDialog> meta = openDialog(QStringLiteral("update"), QStringLiteral("meta"), QStringLiteral("interests"),
                                                    {campaign(QStringLiteral("m1"), QStringLiteral("meta"))});
    // m1 has no list in the Loader, so the load ends with no ad set to pick.
    QTRY_VERIFY(!meta->isLoading());
    meta->submit();
    QCOMPARE(meta->errorText(), QStringLiteral("Pick an ad set / ad group."));
    meta->dismiss();
}

// Chooses c1, whose load is held, then c2, whose load finishes at once. When c1's list is finally
// released, the dialog must drop it, or the ad set "old" would be offered under campaign c2.
void TestResearchShelf::lateAdSetLoadIsIgnored()
{
    ShelfGate slow;
    // Registered before the dialog opens, because opening already starts the load for the first
    // campaign.
    m_loader.held.insert(QStringLiteral("c1"), &slow);
    m_loader.lists.insert(QStringLiteral("c1"), {adGroup(QStringLiteral("old"))});
    m_loader.lists.insert(QStringLiteral("c2"), {adGroup(QStringLiteral("new"))});
    QPointer<AudienceApplyDialog> dialog =
        openDialog(QStringLiteral("update"), QStringLiteral("meta"), QStringLiteral("interests"),
                   {campaign(QStringLiteral("c1"), QStringLiteral("meta")), campaign(QStringLiteral("c2"), QStringLiteral("meta"))});
    QVERIFY(dialog->isLoading());
    dialog->chooseCampaign(QStringLiteral("c2"));
    QTRY_VERIFY(!dialog->isLoading());
    emit slow.opened(); // the first choice's list arrives last
    // Gives the released load the chance to finish before the checks; otherwise a late overwrite
    // could go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(dialog->adSetSelect()->items().size(), 1);
    QCOMPARE(dialog->adSetSelect()->value().toString(), QStringLiteral("new"));
    MaybeApplyResult result;
    connect(dialog, &AudienceApplyDialog::finished, this, [&](MaybeApplyResult r) { result = r; });
    dialog->setReplace(true);
    dialog->submit();
    // The result carries external ids, ext_c2 and x_new, while the select's value above is the ad
    // set's own id, "new".
    QCOMPARE(result->campaignId, std::optional<QString>(QStringLiteral("ext_c2")));
    QCOMPARE(result->adSetId, std::optional<QString>(QStringLiteral("x_new")));
    QCOMPARE(result->keywordMode, std::optional<QString>(QStringLiteral("replace")));
}

// Takes one panel through three rounds: dismissed with no campaign to pick, failed in the apply
// callback, then accepted. Each round must leave the panel ready for the next.
void TestResearchShelf::applyFlowNotices()
{
    AudienceResearchPanel panel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12), {}, panelDeps());
    host();
    panel.setParent(host());
    panel.show();
    panel.start(QStringLiteral("createAdSet"));
    QTRY_VERIFY(panel.openDialog());
    // No Meta campaign: the note, and "Pick a campaign." on submit.
    QCOMPARE(panel.openDialog()->note(),
             QStringLiteral("No Meta Ads campaigns found in this project. Sync campaigns or create a new campaign instead."));
    // The failed submit keeps this dialog open, so it has to be dismissed before the next start.
    panel.openDialog()->submit();
    QCOMPARE(panel.openDialog()->errorText(), QStringLiteral("Pick a campaign."));
    panel.openDialog()->dismiss();
    QTRY_VERIFY(!panel.openDialog());
    QVERIFY(m_applied.isEmpty());

    // From here the apply callback records the call and then throws; the panel puts "Could not
    // draft apply: " before the message.
    m_applyFailure = QStringLiteral("The agent needs the hosted Brisko service, which this local workspace does not reach.");
    panel.start(QStringLiteral("createCampaign"));
    QTRY_VERIFY(panel.openDialog());
    panel.openDialog()->submit();
    QTRY_COMPARE(m_notices, QStringList{"Could not draft apply: The agent needs the hosted Brisko service, which this local "
                                        "workspace does not reach."});
    QCOMPARE(m_applied, QStringList{"createCampaign"});
    // The rows arrive as maps, with the twelve selected rows starting at id 6000.
    QCOMPARE(m_appliedRows.size(), 12);
    QCOMPARE(m_appliedRows.first().value(QStringLiteral("id")).toString(), QStringLiteral("6000"));
    QCOMPARE(m_lastResult->budgetAmount, std::optional<double>(20));
    // The failure has to end the drafting state too, and the next start on the same panel depends
    // on it.
    QVERIFY(!panel.isDrafting());
    QCOMPARE(panel.selectedCount(), 12); // the selection stays

    // Emptied so that the next comparison sees the success notice alone.
    m_notices.clear();
    m_applyFailure.clear();
    panel.start(QStringLiteral("createCampaign"));
    QTRY_VERIFY(panel.openDialog());
    panel.openDialog()->submit();
    QTRY_COMPARE(m_notices, QStringList{"Queued for approval"});
    // Takes the panel off the shared host, which lives on after this stack object is gone.
    panel.setParent(nullptr);
}

// Deleting the panel must take its open dialog along without applying or announcing anything.
void TestResearchShelf::panelGoneWhileDialogOpen()
{
    // On the heap so that the test can delete it midway; deleting it also removes it from the
    // host's children.
    auto *panel = new AudienceResearchPanel(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2), {}, panelDeps(), host());
    panel->start(QStringLiteral("createCampaign"));
    QPointer<AudienceApplyDialog> dialog = panel->openDialog();
    QVERIFY(dialog);
    delete panel;
    QTRY_VERIFY(!dialog);
    QVERIFY(m_applied.isEmpty());
    QVERIFY(m_notices.isEmpty());
}

// Nine replies, m1 to m9, alternate with user messages. The shelf follows the newest eight, listed
// oldest first, so the list starts at m2. Adding m10 moves the window to m3 and later.
void TestResearchShelf::shelfFollowsEightReplies()
{
    ComposerActionShelf shelf({});
    QList<Message> messages{userMessage(QStringLiteral("u0"))};
    for (int i = 1; i <= 9; ++i)
        messages << reply(QStringLiteral("m%1").arg(i)) << userMessage(QStringLiteral("u%1").arg(i));
    shelf.applyMessages(messages);
    QCOMPARE(shelf.trackedIds().size(), 8);
    QCOMPARE(shelf.trackedIds().first(), QStringLiteral("m2"));
    // Placed on the oldest followed reply, the one that drops out when m10 arrives.
    shelf.applyResearch(QStringLiteral("m2"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3, QStringLiteral("old"))});
    shelf.applyResearch(QStringLiteral("m9"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2, QStringLiteral("a")),
                                               artifact(QStringLiteral("meta"), QStringLiteral("interests"), 0, QStringLiteral("empty")),
                                               artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2, QStringLiteral("b"))});
    // Newest reply first, within a reply the reverse of the stream's order; no card without rows.
    QCOMPARE(shelf.cardKeys(), (QStringList{"research_m9_b", "research_m9_a", "research_m2_old"}));
    // Kept to compare pointers at the end: a card that stays in the window must keep its widget
    // and not be replaced by an equal one.
    AudienceResearchPanel *kept = shelf.panel(QStringLiteral("research_m9_a"));
    messages << reply(QStringLiteral("m10"));
    shelf.applyMessages(messages);
    // The ninth-newest reply falls out of the window and takes its research with it.
    QCOMPARE(shelf.cardKeys(), (QStringList{"research_m9_b", "research_m9_a"}));
    QCOMPARE(shelf.panel(QStringLiteral("research_m9_a")), kept);
}

// Two of the three actions await approval and the completed one does not count. The pill shows
// that number once the reader has left the bottom.
void TestResearchShelf::shelfWaitingPill()
{
    int jumps = 0;
    // The fourth member is the callback that a click on the pill runs; the first three are left
    // empty.
    ComposerActionShelf shelf({nullptr, nullptr, {}, [&jumps] { ++jumps; }});
    shelf.applyMessages({reply(QStringLiteral("m1"))});
    shelf.applyActions(QStringLiteral("m1"), {action(QStringLiteral("a1")), action(QStringLiteral("a2")),
                                              action(QStringLiteral("a3"), QStringLiteral("completed"))});
    QCOMPARE(shelf.waitingCount(), 2);
    QVERIFY(!shelf.isPillShown()); // at the bottom
    shelf.setAtBottom(false);
    QVERIFY(shelf.isPillShown());
    QCOMPARE(shelf.pill()->text(), QStringLiteral("2 waiting"));
    emit shelf.pill()->clicked();
    QCOMPARE(jumps, 1);
    // The new list replaces the reply's previous one. With a1 queued, a2 alone is still waiting.
    shelf.applyActions(QStringLiteral("m1"), {action(QStringLiteral("a1"), QStringLiteral("queued")), action(QStringLiteral("a2")),
                                              action(QStringLiteral("a3"), QStringLiteral("completed"))});
    QCOMPARE(shelf.pill()->text(), QStringLiteral("1 waiting"));
    shelf.setAtBottom(true);
    QVERIFY(!shelf.isPillShown());
}

// Feeds the shelf the same content in newly built objects, so the comparison has to go by value.
// The edited message text differs, but the shelf does not use it and must not rebuild for it.
void TestResearchShelf::unchangedListsDoNotRebuild()
{
    ComposerActionShelf shelf({});
    const QList<Message> messages{reply(QStringLiteral("m1")), reply(QStringLiteral("m2"))};
    shelf.applyMessages(messages);
    shelf.applyActions(QStringLiteral("m1"), {action(QStringLiteral("a1"))});
    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3)});
    // Read after the first fill, whose own rebuilds are of no interest here.
    const int rebuilds = shelf.rebuildCount();
    QList<Message> touched = messages;
    touched[1].content = QStringLiteral("Edited text the shelf does not follow");
    shelf.applyMessages(touched);
    shelf.applyActions(QStringLiteral("m1"), {action(QStringLiteral("a1"))});
    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3)});
    QCOMPARE(shelf.rebuildCount(), rebuilds);
}

// The same research arriving with more rows, then fewer: the kept card shows the latest rows,
// a row unticked before stays unticked and new rows start ticked.
void TestResearchShelf::cardFollowsItsResult()
{
    // The research keeps its default id r1 throughout, so each new list belongs to the card
    // research_m1_r1.
    ComposerActionShelf shelf({});
    shelf.resize(420, 600);
    shelf.show();
    shelf.applyMessages({reply(QStringLiteral("m1"))});
    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3)});
    AudienceResearchPanel *panel = shelf.panel(QStringLiteral("research_m1_r1"));
    QVERIFY(panel);
    // Unticks the id 6001, leaving two of three.
    panel->toggleRow(1);
    QCOMPARE(panel->subtitle(), QStringLiteral("Meta \u00b7 3 audiences \u00b7 2 selected"));

    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12)});
    // The same widget has to take over the new rows. The two ticked rows stay ticked and nine new
    // ones join them, which makes 11 of 12.
    QCOMPARE(shelf.panel(QStringLiteral("research_m1_r1")), panel);
    QCOMPARE(panel->subtitle(), QStringLiteral("Meta \u00b7 12 audiences \u00b7 11 selected"));
    QVERIFY(!panel->isSelected(1));
    QVERIFY(panel->isSelected(11));
    // The size hint is right at once, while the real height follows when the layout has run, hence
    // the polling check after it.
    QCOMPARE(panel->rowList()->sizeHint().height(), 12 * ResearchRowList::kRowHeight);
    QTRY_COMPARE(panel->rowList()->height(), 12 * ResearchRowList::kRowHeight);

    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2)});
    // Rows 0 and 1 remain, and row 1 is still unticked, so one of two is selected.
    QCOMPARE(panel->subtitle(), QStringLiteral("Meta \u00b7 2 audiences \u00b7 1 selected"));
    QCOMPARE(panel->selectedCount(), 1);
    QCOMPARE(panel->selectionLinkText(), QStringLiteral("Select all"));
}

// Hiding is local and immediate. The shelf has no services here, so the test plays the store's
// later snapshots itself through applyMessages.
void TestResearchShelf::dismissHidesAtOnce()
{
    ComposerActionShelf shelf({});
    shelf.resize(400, 600);
    shelf.show();
    shelf.applyMessages({reply(QStringLiteral("m1"))});
    shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3, QStringLiteral("r1"))});
    QCOMPARE(shelf.cardKeys(), QStringList{"research_m1_r1"});
    QVERIFY(QTest::qWaitForWindowExposed(&shelf));
    // Through the card's own link: the card goes while its link's click is being handled.
    QPointer<QAbstractButton> dismiss;
    for (QAbstractButton *link : shelf.findChildren<QAbstractButton *>()) {
        if (link->text() == QLatin1String("Dismiss"))
            dismiss = link;
    }
    // A QPointer, since the click may destroy the very button it lands on.
    QVERIFY(dismiss);
    // A mouse click reaches the button only once it is laid out and shown.
    QTRY_VERIFY(dismiss->isVisible());
    QTest::mouseClick(dismiss, Qt::LeftButton);
    QVERIFY(shelf.cardKeys().isEmpty());
    // Accepts either outcome, the button already deleted or merely hidden.
    QVERIFY(!dismiss || !dismiss->isVisible());
    // The stored dismissal arrives with the next snapshot (also from another device).
    shelf.applyMessages({reply(QStringLiteral("m1"), {QStringLiteral("r1")})});
    QVERIFY(shelf.cardKeys().isEmpty());
    // A snapshot without it brings the card back (a dismissal that was not stored).
    shelf.applyMessages({reply(QStringLiteral("m1"))});
    QCOMPARE(shelf.cardKeys(), QStringList{"research_m1_r1"});
}

// The cards' column is as tall as its cards at the shelf's width (at most 380): a collapsed card
// leaves only its header, and expanding it takes the room back.
void TestResearchShelf::collapsedCardGivesItsRoomBack()
{
    // The stretch below the shelf takes the spare room of the window, so the shelf's height is
    // what its cards ask for.
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *shelf = new ComposerActionShelf({});
    layout->addWidget(shelf);
    layout->addStretch(1);
    host.resize(340, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    shelf->applyMessages({reply(QStringLiteral("m1"))});
    shelf->applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12, QStringLiteral("r1"))});
    AudienceResearchPanel *panel = shelf->panel(QStringLiteral("research_m1_r1"));
    QVERIFY(panel);
    // Twelve rows ask for more than the limit, so the shelf stops exactly there.
    QTRY_COMPARE(shelf->height(), ComposerActionShelf::kMaxCardsHeight);

    panel->setCollapsed(true);
    // 120 and 100 are loose upper bounds for a header alone; the exact height depends on fonts and
    // wrapping.
    QTRY_VERIFY(shelf->height() < 120);
    QTRY_VERIFY(panel->height() < 100);
    panel->setCollapsed(false);
    QTRY_COMPARE(shelf->height(), ComposerActionShelf::kMaxCardsHeight);
}

// Folding is the person's choice: the shelf a later chat screen makes folds the same card again,
// and the cards left open stay open.
void TestResearchShelf::foldedCardStaysFoldedOnTheNextShelf()
{
    // Declared outside both shelves because it carries the folded state from the first to the
    // second.
    TypedDrafts drafts;
    // Fills both shelves alike, so the cards have the same keys, research_m1_r1 and
    // research_m1_r2, by which the folding is remembered.
    const auto fill = [](ComposerActionShelf &shelf) {
        shelf.applyMessages({reply(QStringLiteral("m1"))});
        shelf.applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3, QStringLiteral("r1")),
                                                   artifact(QStringLiteral("meta"), QStringLiteral("interests"), 3, QStringLiteral("r2"))});
    };
    {
        // The inner scope destroys the first shelf before the second one is made, as when a chat
        // screen is left.
        ShelfDeps deps;
        deps.drafts = &drafts;
        ComposerActionShelf shelf(deps);
        fill(shelf);
        AudienceResearchPanel *panel = shelf.panel(QStringLiteral("research_m1_r1"));
        QVERIFY(panel);
        // Folds by clicking the chevron, found by its accessible name, to take the same path as a
        // person would.
        QAbstractButton *chevron = nullptr;
        for (QAbstractButton *b : panel->findChildren<QAbstractButton *>()) {
            if (b->accessibleName() == QLatin1String("Collapse"))
                chevron = b;
        }
        QVERIFY(chevron);
        chevron->click();
        QVERIFY(panel->isCollapsed());
    }
    ShelfDeps deps;
    deps.drafts = &drafts;
    ComposerActionShelf shelf(deps);
    fill(shelf);
    QVERIFY(shelf.panel(QStringLiteral("research_m1_r1"))->isCollapsed());
    QVERIFY(!shelf.panel(QStringLiteral("research_m1_r2"))->isCollapsed());
    // Unfolded again, it comes back open.
    shelf.panel(QStringLiteral("research_m1_r1"))->setCollapsed(false);
    // Unfolding through setCollapsed has to reach the drafts as well, under the card's key.
    QVERIFY(!chat_drafts::isFolded(drafts, QStringLiteral("research_m1_r1")));
}

namespace {

// Gives a widget a readable name for comparing focus: its accessible name first, then a button's
// text, then its class name. A null widget has its own text, so lost focus shows up as a failed
// comparison.
QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("<nothing>");
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// Sends the key to whatever has the focus at that moment, so a series of presses follows the focus
// as it moves. Some widget must have the focus when it is called.
void press(int key)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
}

// A shelf in a window that has the keyboard, below a control that stands for what comes before
// it on the screen.
struct ShelfWindow {
    // Owns the button and the shelf as its children; the two pointers below do not own anything.
    QWidget window;
    QAbstractButton *before = nullptr;
    ComposerActionShelf *shelf = nullptr;
    // Counts how often the shelf passed the keyboard on to what comes after it.
    int keyboardBelow = 0;

    // Replaces whatever keyboardBelow the caller passed with the counter, before the deps are
    // moved into the shelf. The window is shown here but may not be active yet, so the tests wait
    // for that before they rely on focus.
    explicit ShelfWindow(ShelfDeps deps = {})
    {
        auto *layout = new QVBoxLayout(&window);
        before = new QPushButton(QStringLiteral("before"), &window);
        layout->addWidget(before);
        deps.keyboardBelow = [this] { ++keyboardBelow; };
        shelf = new ComposerActionShelf(std::move(deps), &window);
        layout->addWidget(shelf);
        window.resize(480, 640);
        window.show();
    }
};

} // namespace

// Tab reaches every control of a research card, each with the kit's ring: the header's links and
// chevron, the rows (one stop: the arrows move over them, Space ticks) and the footer's buttons.
void TestResearchShelf::cardByKeysAlone()
{
    ShelfWindow w;
    // Focus is tied to the active window; without this wait the key presses could have no target.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.shelf->applyMessages({reply(QStringLiteral("m1"))});
    w.shelf->applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12)});
    AudienceResearchPanel *panel = w.shelf->panel(QStringLiteral("research_m1_r1"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->rowList()->isVisible());
    w.before->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // Seven presses for seven stops: three in the header, one for the row list and three in the
    // footer. The first link reads "Clear" because the rows start selected.
    for (int i = 0; i < 7; ++i) {
        press(Qt::Key_Tab);
        walked << nameOf(QApplication::focusWidget());
    }
    QCOMPARE(walked, (QStringList{"Clear", "Dismiss", "Collapse", "Audiences", "Add to existing", "New ad set", "New campaign"}));

    // The rows: the ring starts on the first, Down moves it, Space ticks the row under it.
    QWidget *rows = panel->rowList();
    // Tab has moved on to the footer, so the focus is put back on the list.
    rows->setFocus(Qt::TabFocusReason);
    QCOMPARE(panel->rowList()->ringRow(), 0);
    // Unticks row 0, then row 2 after two steps down, then row 11 after End, the last with Return
    // instead of Space. That leaves 12 - 3 = 9 selected.
    press(Qt::Key_Space);
    QVERIFY(!panel->isSelected(0));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(panel->rowList()->ringRow(), 2);
    press(Qt::Key_Space);
    press(Qt::Key_End);
    QCOMPARE(panel->rowList()->ringRow(), 11);
    press(Qt::Key_Return);
    QCOMPARE(panel->selectedCount(), 9);
    QVERIFY(!panel->isSelected(2) && !panel->isSelected(11) && panel->isSelected(1));
    // The last row is scrolled into the box's view.
    auto *box = panel->findChild<QScrollArea *>();
    // The last row's rectangle in the viewport's coordinates; contains() demands that it is
    // visible in full, not just touched.
    const QRect last(rows->mapTo(box->viewport(), QPoint(0, 11 * ResearchRowList::kRowHeight)),
                     QSize(rows->width(), ResearchRowList::kRowHeight));
    QVERIFY(box->viewport()->rect().contains(last));
    // A rebuild keeps the ring on its row, found by its id.
    panel->setArtifact(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 14));
    // Row 11 still has the id 60011 among the 14 rows.
    QCOMPARE(panel->rowList()->ringRow(), 11);
    // Back to 12 rows, which the count after "Select all" depends on.
    panel->setArtifact(artifact(QStringLiteral("meta"), QStringLiteral("interests"), 12));

    // "Select all" by Space, the chevron by Return, both keeping the keyboard.
    press(Qt::Key_Backtab);
    // Three steps back lead from the rows over the chevron and "Dismiss" to the first link, which
    // reads "Select all" while 9 of 12 are ticked.
    press(Qt::Key_Backtab);
    press(Qt::Key_Backtab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Select all"));
    press(Qt::Key_Space);
    QCOMPARE(panel->selectedCount(), 12);
    // The link changes its text in place, so the same control keeps the focus.
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Clear"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Collapse"));
    press(Qt::Key_Return);
    QVERIFY(panel->isCollapsed());
    // The chevron's accessible name tells what it will do next, so it turns from "Collapse" to
    // "Expand".
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Expand"));
    press(Qt::Key_Return);
    QVERIFY(!panel->isCollapsed());
}

// Dismiss pressed by key: the card goes and the keyboard goes to the card now in its place, else
// below the shelf; never nowhere.
void TestResearchShelf::dismissByKeyHandsTheKeyboardOn()
{
    // Dismisses two cards in turn: the first leaves a card to receive the focus, the second leaves
    // none.
    ShelfWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.shelf->applyMessages({reply(QStringLiteral("m1"))});
    w.shelf->applyResearch(QStringLiteral("m1"), {artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2, QStringLiteral("a")),
                                                  artifact(QStringLiteral("meta"), QStringLiteral("interests"), 2, QStringLiteral("b"))});
    QCOMPARE(w.shelf->cardKeys(), (QStringList{"research_m1_b", "research_m1_a"}));
    AudienceResearchPanel *second = w.shelf->panel(QStringLiteral("research_m1_a"));
    QTRY_VERIFY(second->isVisible());
    w.before->setFocus(Qt::TabFocusReason);
    // The first Tab lands on the first link of the top card, b, and the second on its "Dismiss".
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Dismiss"));
    press(Qt::Key_Return);
    QCOMPARE(w.shelf->cardKeys(), QStringList{"research_m1_a"});
    // Polled because the focus may move after the key press has been handled; it lands on the
    // first link of card a.
    QTRY_VERIFY(second->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Clear"));
    // The hand-over below the shelf must not run while a card is left.
    QCOMPARE(w.keyboardBelow, 0);

    press(Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Dismiss"));
    // Space this time, so both activation keys are covered. With the last card gone the counter
    // goes to 1.
    press(Qt::Key_Space);
    QVERIFY(w.shelf->cardKeys().isEmpty());
    QCOMPARE(w.keyboardBelow, 1);
}

// The "N waiting" pill is a Tab stop with the kit's ring: Return brings the reader to the newest
// reply, and as the pill goes the keyboard goes on below the shelf.
void TestResearchShelf::waitingPillByKeys()
{
    // Counts calls of the jump callback, apart from the window's own keyboardBelow counter.
    int jumps = 0;
    ShelfWindow w({nullptr, nullptr, {}, [&jumps] { ++jumps; }});
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.shelf->applyMessages({reply(QStringLiteral("m1"))});
    w.shelf->applyActions(QStringLiteral("m1"), {action(QStringLiteral("a1")), action(QStringLiteral("a2"))});
    w.shelf->setAtBottom(false);
    QTRY_VERIFY(w.shelf->pill()->isVisible());
    w.before->setFocus(Qt::TabFocusReason);
    // One Tab is enough: without research there are no cards between the button and the pill.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.shelf->pill()));
    QCOMPARE(nameOf(w.shelf->pill()), QStringLiteral("2 waiting"));
    press(Qt::Key_Return);
    // Return just asks for the jump; the pill stays until the shelf is told that the bottom has
    // been reached.
    QCOMPARE(jumps, 1);
    w.shelf->setAtBottom(true); // the transcript reached the newest reply
    QVERIFY(!w.shelf->isPillShown());
    // The pill had the focus when it was hidden, so the shelf has to pass it on exactly once.
    QCOMPARE(w.keyboardBelow, 1);
}

// Provides main() with an application object; the .moc include below is needed because ShelfGate
// and the test class declare Q_OBJECT in a .cpp file.
QTEST_MAIN(TestResearchShelf)
#include "test_research_shelf.moc"
