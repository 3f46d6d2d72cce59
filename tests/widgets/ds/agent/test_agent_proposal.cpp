/*
 * Checks how a change proposed by the agent turns into a card that can be edited, approved or
 * rejected. The first half feeds tables to static helpers that turn labels, ids, targeting text
 * and budgets into what is shown. The second half builds whole cards from AgentProposalOptions:
 * the owner passes state in through the constructor, setOptions() or setBusy(), and hears back
 * through the callbacks in those same options. Several tests keep pointers to inner widgets across
 * such a call, because whether a widget was kept or replaced is the very thing they check.
 */
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_select.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using Lines = QList<AgentDiffLine>;
using Fields = QList<AgentDiffField>;
using Chips = QList<AgentAdSetChip>;

class TestAgentProposal : public QObject {
    Q_OBJECT
private slots:
    void fieldKey_data();
    void fieldKey();
    void groupDiff_data();
    void groupDiff();
    void shortId_data();
    void shortId();
    void adSetChips_data();
    void adSetChips();
    void monthlyEstimate_data();
    void monthlyEstimate();
    void subtitle_data();
    void subtitle();
    void editableFieldsReplaceTheirLines();
    void pickers_data();
    void pickers();
    void accountItems();
    void typingSurvivesNewOptions();
    void newOptionsKeepTheCardShown();
    void busyTurnsOnlyTheButtons();
    void footer_data();
    void footer();
};

void TestAgentProposal::fieldKey_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    // "Current", "New" and "Proposed" are dropped from the front and the rest is lowercased and
    // joined with underscores. This row and the next give the same key, which is what lets an old
    // and a new value be recognised as one field.
    QTest::newRow("current") << "Current daily budget" << "daily_budget";
    QTest::newRow("new") << "New daily budget" << "daily_budget";
    QTest::newRow("proposed name") << "Proposed name" << "name";
    QTest::newRow("ad account") << "Ad account" << "ad_account";
    // A prefix word standing alone is kept, as dropping it would leave an empty key.
    QTest::newRow("to alone stays") << "To" << "to";
    // Outer spaces go, and each run of underscores and spaces becomes one underscore:
    // "new_bid_strategy", and without its prefix "bid_strategy".
    QTest::newRow("underscores and spaces") << "  NEW__Bid_ strategy " << "bid_strategy";
}

void TestAgentProposal::fieldKey()
{
    QFETCH(QString, label);
    QFETCH(QString, key);
    QCOMPARE(AgentProposal::fieldKey(label), key);
}

void TestAgentProposal::groupDiff_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Fields>("fields");
    // The flag on a line says whether its value is the new one. Both budget lines share the key
    // daily_budget and become one field from $50 to $75, labelled without the prefix. Status has
    // only a new value, so its previous one is nullopt, which is not the same as an empty text.
    QTest::newRow("previous and new of one field")
        << Lines{{"Current daily budget", "$50", false}, {"New daily budget", "$75", true}, {"Status", "Paused", true}}
        << Fields{{"Daily budget", QStringLiteral("$50"), QStringLiteral("$75")}, {"Status", std::nullopt, QStringLiteral("Paused")}};
    // The second old value finds its slot taken and opens a field of its own instead of
    // overwriting $10.
    QTest::newRow("two previous lines of one label stay apart")
        << Lines{{"Budget", "$10", false}, {"Budget", "$20", false}}
        << Fields{{"Budget", QStringLiteral("$10"), std::nullopt}, {"Budget", QStringLiteral("$20"), std::nullopt}};
    // Repeats under several keys must neither merge nor get lost: four lines in, four fields out,
    // in the order they came.
    QTest::newRow("counter shared by all keys")
        << Lines{{"A", "1", true}, {"A", "2", true}, {"B", "3", true}, {"B", "4", true}}
        << Fields{{"A", std::nullopt, QStringLiteral("1")}, {"A", std::nullopt, QStringLiteral("2")},
                  {"B", std::nullopt, QStringLiteral("3")}, {"B", std::nullopt, QStringLiteral("4")}};
    // A blank label has no usable key, yet the line still shows, with its label exactly as given.
    QTest::newRow("empty label keeps its text") << Lines{{"  ", "x", true}} << Fields{{"  ", std::nullopt, QStringLiteral("x")}};
}

void TestAgentProposal::groupDiff()
{
    QFETCH(Lines, lines);
    QFETCH(Fields, fields);
    QCOMPARE(AgentProposal::groupDiff(lines), fields);
}

void TestAgentProposal::shortId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    // Only the digits count once there are enough of them: of 1234567890 the last seven remain,
    // 4567890, behind an ellipsis.
    QTest::newRow("act prefix") << "act_1234567890" << QStringLiteral("\u20264567890");
    QTest::newRow("dashed") << "123-456-7890" << QStringLiteral("\u20264567890");
    // Two digits are too few to stand for the id, so the text is shown as it is.
    QTest::newRow("few digits") << "abc12" << "abc12";
    // Six digits fit whole: no ellipsis, and the prefix is still dropped.
    QTest::newRow("six digits") << "act_123456" << "123456";
    QTest::newRow("twelve digits") << "123456789012" << QStringLiteral("\u20266789012");
    // Without digits the trimmed text itself is cut to its last seven characters, "n-store".
    QTest::newRow("long text without digits") << " pixel-main-store " << QStringLiteral("\u2026n-store");
}

void TestAgentProposal::shortId()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    QCOMPARE(AgentProposal::shortId(id), shown);
}

void TestAgentProposal::adSetChips_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<Chips>("chips");
    // Split at the middle dots, then at the first colon, then at commas. Interests and locations
    // give one chip for each entry, the age range gives a single chip that is marked and gets an
    // en dash, and a piece without a key becomes a chip with a capital first letter.
    QTest::newRow("full line")
        << "Interests: running, yoga \u00b7 Age: 25-44 \u00b7 Locations: UK, Ireland \u00b7 automatic placements"
        << Chips{{"running", false}, {"yoga", false}, {QStringLiteral("25\u201344"), true}, {"UK", false}, {"Ireland", false},
                 {"Automatic placements", false}};
    QTest::newRow("age alone") << "Age: 18-24" << Chips{{QStringLiteral("18\u201324"), true}};
    // A piece that is nothing but a dash is dropped, while a dash given as the value of a key is
    // kept as that key's only chip.
    QTest::newRow("dash piece skipped, dash value kept")
        << QStringLiteral("\u2014 \u00b7 Locations: \u2014") << Chips{{QStringLiteral("\u2014"), false}};
    // An unfamiliar key is left out as well, and its value gets a capital: "feeds" becomes
    // "Feeds".
    QTest::newRow("other key hides the key") << "Placements: feeds" << Chips{{"Feeds", false}};
    // Nothing stands before the colon, so there is no key to take off and the piece stays whole.
    QTest::newRow("colon first is no key") << ":odd" << Chips{{":odd", false}};
    QTest::newRow("geo") << "Geo: Paris ,Lyon" << Chips{{"Paris", false}, {"Lyon", false}};
}

void TestAgentProposal::adSetChips()
{
    QFETCH(QString, value);
    QFETCH(Chips, chips);
    QCOMPARE(AgentProposal::adSetChips(value), chips);
}

void TestAgentProposal::monthlyEstimate_data()
{
    QTest::addColumn<QString>("budget");
    QTest::addColumn<int>("adSets");
    QTest::addColumn<QString>("estimate");
    // A month is 30.4 days: 50 x 30.4 = 1520, and 75 x 30.4 = 2280 in the next row.
    QTest::newRow("50") << "50" << 0 << QStringLiteral("\u2248 $1,520 / month");
    QTest::newRow("75") << "75" << 1 << QStringLiteral("\u2248 $2,280 / month");
    // The number of ad sets only adds words; the amount is the same as for 50 alone. A single ad
    // set, as in the row above, is not mentioned.
    QTest::newRow("three ad sets") << "50" << 3 << QStringLiteral("\u2248 $1,520 / month across 3 ad sets");
    QTest::newRow("1000") << "1000" << 0 << QStringLiteral("\u2248 $30,400 / month");
    QTest::newRow("40 rounds") << "40" << 0 << QStringLiteral("\u2248 $1,216 / month");
    // No amount, zero and an unreadable number all give an empty text, never an estimate of $0.
    QTest::newRow("empty") << "" << 0 << QString();
    QTest::newRow("zero") << "0" << 0 << QString();
    QTest::newRow("two dots") << "1.2.3" << 0 << QString();
}

void TestAgentProposal::monthlyEstimate()
{
    QFETCH(QString, budget);
    QFETCH(int, adSets);
    QFETCH(QString, estimate);
    QCOMPARE(AgentProposal::monthlyEstimate(budget, QStringLiteral("$"), adSets), estimate);
}

void TestAgentProposal::subtitle_data()
{
    QTest::addColumn<QString>("platformLabel");
    QTest::addColumn<bool>("nameEditable");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("meta") << "Meta" << false << QStringLiteral("Meta \u00b7 Campaign \u00b7 Spring sale");
    // "Google Ads" is shortened to "Google"; "Meta" is shown as it is.
    QTest::newRow("google ads") << "Google Ads" << false << QStringLiteral("Google \u00b7 Campaign \u00b7 Spring sale");
    // The name leaves the subtitle once it can be edited, since it then stands in a field of its
    // own.
    QTest::newRow("name editable") << "Meta" << true << QStringLiteral("Meta \u00b7 Campaign");
}

void TestAgentProposal::subtitle()
{
    QFETCH(QString, platformLabel);
    QFETCH(bool, nameEditable);
    QFETCH(QString, subtitle);
    AgentProposalOptions o;
    o.platformLabel = platformLabel;
    o.entityLevelLabel = QStringLiteral("Campaign");
    // The spaces around the name must not show up in the subtitle.
    o.entityName = QStringLiteral(" Spring sale ");
    if (nameEditable) {
        // edits is an optional: it has to be filled before a member of it can be set, and filling
        // it is what makes the card editable at all.
        o.edits = AgentProposalEdits{};
        o.edits->name = QStringLiteral("Spring sale");
    }
    QCOMPARE(AgentProposal::subtitle(o), subtitle);
}

void TestAgentProposal::editableFieldsReplaceTheirLines()
{
    AgentProposalOptions o;
    // Six lines go in and three rows come out, as checked below.
    o.differences = {{"Current daily budget", "$50", false}, {"New daily budget", "$75", true}, {"Platform", "Meta", false},
                     {"Ad account", "act_1", false}, {"Ad set — Runners", "Age: 18-24", true}, {"Status", "Paused", true}};
    o.edits = AgentProposalEdits{};
    o.edits->budget = QStringLiteral("50");
    o.edits->currencySymbol = QStringLiteral("$");
    AgentProposal proposal(o);
    // The budget field replaces both budget lines, "Platform" never shows, the ad account shows
    // without a picker, the ad set goes to its own section.
    QCOMPARE(proposal.rowLabels(), (QStringList{"Daily budget", "Ad account", "Status"}));
    QCOMPARE(proposal.adSetNames(), QStringList{"Runners"});
    QCOMPARE(proposal.estimateText(), QStringLiteral("\u2248 $1,520 / month"));
    // Changing the field's text alone must refresh the estimate, with no new options from the
    // owner.
    proposal.budgetEdit()->setText(QStringLiteral("75"));
    QCOMPARE(proposal.estimateText(), QStringLiteral("\u2248 $2,280 / month"));

    // With accounts to choose from, the account line becomes a picker, and pickers stand above the
    // budget field, hence the changed order.
    o.accountOptions = {{"act_1", "Main"}};
    proposal.setOptions(o);
    QCOMPARE(proposal.rowLabels(), (QStringList{"Ad account", "Daily budget", "Status"}));
}

void TestAgentProposal::pickers_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("conversions");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("accountChangeable");
    // A lone account is still shown, so the user sees where the change goes, but the picker is
    // disabled because there is nothing to choose.
    QTest::newRow("one account: shown, cannot open") << 1 << false << 0 << 0 << QStringList{"Ad account"} << false;
    QTest::newRow("two accounts") << 2 << false << 0 << 0 << QStringList{"Ad account"} << true;
    QTest::newRow("two accounts, busy") << 2 << true << 0 << 0 << QStringList{"Ad account"} << false;
    // Conversions take precedence: as soon as there is one, the pixel picker is left out, even
    // with two pixels.
    QTest::newRow("two pixels, one conversion: only optimise for") << 0 << false << 2 << 1 << QStringList{"Optimise for"} << false;
    QTest::newRow("two pixels") << 0 << false << 2 << 0 << QStringList{"Pixel"} << false;
    // Unlike a lone account, a lone pixel gets no row.
    QTest::newRow("one pixel") << 0 << false << 1 << 0 << QStringList{} << false;
}

void TestAgentProposal::pickers()
{
    QFETCH(int, accounts);
    QFETCH(bool, busy);
    QFETCH(int, pixels);
    QFETCH(int, conversions);
    QFETCH(QStringList, rows);
    QFETCH(bool, accountChangeable);
    AgentProposalOptions o;
    // Builds ids act_0, act_1 and so on. No selection is ever named, so the first option has to
    // show as the chosen one.
    for (int i = 0; i < accounts; ++i)
        o.accountOptions << AgentChoice{QStringLiteral("act_%1").arg(i), QStringLiteral("Account %1").arg(i)};
    for (int i = 0; i < pixels; ++i)
        o.pixelOptions << AgentChoice{QStringLiteral("px%1").arg(i), QStringLiteral("Pixel %1").arg(i)};
    for (int i = 0; i < conversions; ++i)
        o.conversionOptions << AgentChoice{QStringLiteral("purchase%1").arg(i), QStringLiteral("Purchase")};
    o.onAccountChange = [](const QString &) {};
    o.onPixelChange = [](const QString &) {};
    o.onConversionChange = [](const QString &) {};
    o.onApprove = [] {};
    o.busy = busy;
    AgentProposal proposal(o);
    QCOMPARE(proposal.rowLabels(), rows);
    // Null when the card has no such row. That is no gap in the check, as rowLabels() above has
    // already settled which rows must exist; accountChangeable means nothing in the rows without
    // accounts.
    if (BriskoSelect *select = proposal.select(QStringLiteral("Ad account"))) {
        QCOMPARE(select->isEnabled(), accountChangeable);
        // Nothing named: the first option shows as chosen.
        QCOMPARE(select->value().toString(), QStringLiteral("act_0"));
    }
    if (BriskoSelect *select = proposal.select(QStringLiteral("Pixel")))
        QCOMPARE(select->value().toString(), QStringLiteral("px0"));
    // Busy, Approve keeps the keyboard it may hold (it stays enabled) and presses nothing.
    QCOMPARE(proposal.approveButton()->isBusy(), busy);
    QVERIFY(proposal.approveButton()->isEnabled());
}

void TestAgentProposal::accountItems()
{
    AgentProposalOptions o;
    o.platform = AdPlatform::meta;
    // Four kinds of account: a name with a long id, a name equal to its id, a short id made only
    // of digits, and a blank name.
    o.accountOptions = {{"act_1234567890", "Main store"}, {"act_5", "act_5"}, {"123456", "Shop"}, {"act_9", "  "}};
    o.selectedAccount = QStringLiteral("123456");
    AgentProposal proposal(o);
    BriskoSelect *select = proposal.select(QStringLiteral("Ad account"));
    QVERIFY(select);
    const QList<BriskoSelectItem> items = select->items();
    // The long id is shortened in the same way as by shortId().
    QCOMPARE(items.at(0).detail, QStringLiteral("\u20264567890"));
    QCOMPARE(items.at(1).label, QStringLiteral("act_5")); // the id once, no detail
    QCOMPARE(items.at(1).detail, QString());
    QCOMPARE(items.at(2).detail, QStringLiteral("123456"));
    // A blank name gives way to the id, so no entry in the list is unlabelled.
    QCOMPARE(items.at(3).label, QStringLiteral("act_9"));
    QVERIFY(!items.at(0).leading.isNull());
    // The value is the full id; only the detail text is ever shortened.
    QCOMPARE(select->value().toString(), QStringLiteral("123456"));
}

void TestAgentProposal::typingSurvivesNewOptions()
{
    QString typed;
    AgentProposalOptions o;
    o.edits = AgentProposalEdits{};
    o.edits->name = QStringLiteral("Spring");
    o.edits->onNameEdited = [&typed](const QString &text) { typed = text; };
    AgentProposal proposal(o);
    QLineEdit *edit = proposal.nameEdit();
    // Setting the text from code counts as an edit too, so the callback has run by the next line.
    edit->setText(QStringLiteral("Spring sale"));
    QCOMPARE(typed, QStringLiteral("Spring sale"));
    // The owner passes the typed text back with new options: the same field, untouched.
    o.edits->name = typed;
    // Busy is switched on along with the text, so the same call also has to lock the field.
    o.busy = true;
    proposal.setOptions(o);
    // Compares the pointers, not the texts: a new field with the right text would still lose the
    // caret and the focus in the middle of a word.
    QCOMPARE(proposal.nameEdit(), edit);
    QCOMPARE(edit->text(), QStringLiteral("Spring sale"));
    QVERIFY(!edit->isEnabled());
}

// New options (the owner rebuilds on every stream delivery) leave no moment without the card:
// a proposal standing empty would shorten the reply around it and make the transcript jump.
void TestAgentProposal::newOptionsKeepTheCardShown()
{
    AgentProposalOptions o;
    o.title = QStringLiteral("Raise the Runners budget");
    o.differences = {{QStringLiteral("Daily budget"), QStringLiteral("$75"), true}};
    o.onApprove = [] {};
    o.onReject = [] {};
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *proposal = new AgentProposal(o, &host);
    column->addWidget(proposal);
    host.resize(420, 420);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The height of the card before the change, which the reply around it relies on.
    const int height = proposal->sizeHint().height();
    QVERIFY(height > 0);
    o.busy = true;
    // No events are handled between this call and the checks, so they see the card just as the
    // next layout or paint would find it.
    proposal->setOptions(o);
    // Direct children only, so that just the proposal's own card counts. Exactly one means that
    // the old card does not linger beside its replacement until a deferred delete.
    const QList<AgentCard *> cards = proposal->findChildren<AgentCard *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(cards.size(), 1);
    QVERIFY(cards.first()->isVisible());
    QCOMPARE(proposal->sizeHint().height(), height);
}

// Applying starts and ends without building the card again, unless inputs must lock with it;
// Reject follows, also on a card that was built busy.
void TestAgentProposal::busyTurnsOnlyTheButtons()
{
    int rejections = 0;
    AgentProposalOptions o;
    o.title = QStringLiteral("Raise the Runners budget");
    o.onApprove = [] {};
    o.onReject = [&rejections] { ++rejections; };
    o.busy = true;
    AgentProposal proposal(o);
    // A QPointer turns null when its widget is destroyed, so it can tell later whether this very
    // card survived.
    const QPointer<AgentCard> card = proposal.findChild<AgentCard *>();
    QVERIFY(proposal.approveButton()->isBusy());
    // A press on Reject while busy must not reach the callback, even though this card was busy
    // from the start.
    proposal.rejectButton()->click();
    QCOMPARE(rejections, 0);
    proposal.setBusy(false);
    // The same card as before, so setBusy() changed the buttons in place.
    QCOMPARE(proposal.findChild<AgentCard *>(), card.data());
    QVERIFY(!proposal.options().busy && !proposal.approveButton()->isBusy());
    proposal.rejectButton()->click();
    QCOMPARE(rejections, 1);
    proposal.setBusy(true);
    // Both halves matter: the card is still alive, and options() reports the new state, not only
    // what was passed to the constructor.
    QVERIFY(card && proposal.options().busy && proposal.approveButton()->isBusy());
    QVERIFY(!proposal.rejectButton()->isEnabled());
    proposal.rejectButton()->click();
    QCOMPARE(rejections, 1);

    // A name being edited locks while the change is applied.
    o.busy = false;
    o.edits = AgentProposalEdits{};
    o.edits->name = QStringLiteral("Spring");
    AgentProposal editable(o);
    // The field is asked for again after each call, because with inputs the card may be built anew
    // and a pointer kept from before would no longer be good.
    editable.setBusy(true);
    QVERIFY(!editable.nameEdit()->isEnabled());
    editable.setBusy(false);
    QVERIFY(editable.nameEdit()->isEnabled());
}

void TestAgentProposal::footer_data()
{
    QTest::addColumn<int>("reversible"); // -1 none, 0 false, 1 true
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("reject");
    QTest::addColumn<QString>("note");
    // Neither a word on reversibility nor edits: the note is empty.
    QTest::newRow("none, no edits") << -1 << false << true << QString();
    // The note about edits appears only while reversibility is unknown; the last row has edits too
    // and says just "reversible".
    QTest::newRow("none, edits") << -1 << true << true << "Edits are saved to the proposal before it runs.";
    QTest::newRow("not reversible") << 0 << false << false << "not reversible";
    QTest::newRow("reversible") << 1 << true << true << "reversible";
}

void TestAgentProposal::footer()
{
    QFETCH(int, reversible);
    QFETCH(bool, edits);
    QFETCH(bool, reject);
    QFETCH(QString, note);
    AgentProposalOptions o;
    // At -1 the optional stays empty, which means "not known" and is a different case from false.
    if (reversible >= 0)
        o.reversible = reversible == 1;
    if (edits)
        o.edits = AgentProposalEdits{};
    int approvals = 0, rejections = 0;
    o.onApprove = [&approvals] { ++approvals; };
    // Without a callback there must be no Reject button at all: rejectButton() is null below, not
    // merely disabled.
    if (reject)
        o.onReject = [&rejections] { ++rejections; };
    AgentProposal proposal(o);
    QCOMPARE(proposal.footerNote(), note);
    QCOMPARE(proposal.rejectButton() != nullptr, reject);
    // Approve has to work in every row, whatever the note says, and run its callback exactly once
    // per press.
    proposal.approveButton()->click();
    QCOMPARE(approvals, 1);
    if (reject) {
        proposal.rejectButton()->click();
        QCOMPARE(rejections, 1);
    }
}

QTEST_MAIN(TestAgentProposal)
#include "test_agent_proposal.moc"
