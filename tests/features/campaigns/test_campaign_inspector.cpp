/*
 * Drives the campaign inspector panel and its budget field as real widgets, with typed keys and
 * mouse clicks, and reads back the texts they show. The two helpers build rows through the
 * campaign service, and callbacks that count or collect calls stand in for the rest of the app.
 * The field is tested alone first: which input is offered as an approval, what gets submitted, and
 * how typed text outlives a new budget. The panel cases then vary the inputs (a normal, a stale
 * and an unknown-platform campaign, and an ad) to see what is shown, locked or left out.
 */
#include "src/features/campaigns/screens/campaign_inspector.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/widgets/ds/ds_text.h"

#include "src/design/brisko_button.h"

#include <QLineEdit>
#include <QTest>

namespace {

// The row comes from the service and is not filled by hand, so it carries what campaignRows()
// derives from a campaign, including the campaign itself, which another case copies out again.
CampaignEntityRow campaignRow(double budget = 50, BudgetType type = BudgetType::daily)
{
    Campaign c;
    c.id = QStringLiteral("meta_1");
    c.externalId = QStringLiteral("1");
    c.name = QStringLiteral("Spring sale");
    c.platformId = QStringLiteral("meta");
    c.accountId = QStringLiteral("act_0042");
    c.budgetAmount = budget;
    c.budgetType = type;
    c.status = EntityStatus::active;
    return CampaignService::campaignRows({c}).first();
}

// Starts from a campaign row and turns it into an ad, so the campaign's data, such as the account,
// is still there for the panel to show. id and apiId differ on purpose, to tell which of them is
// displayed.
CampaignEntityRow adRow()
{
    CampaignEntityRow row = campaignRow();
    row.level = CampaignEntityLevel::ads;
    row.id = QStringLiteral("ad1");
    row.apiId = QStringLiteral("9001");
    Ad ad;
    ad.id = QStringLiteral("ad1");
    ad.format = AdFormat::video;
    row.ad = ad;
    return row;
}

} // namespace

class TestCampaignInspector : public QObject {
    Q_OBJECT
private slots:
    void initialText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Whole amounts show no decimals, others show two. Zero and negative amounts give an empty
        // field instead of a number that could not be submitted.
        QTest::newRow("whole") << 50.0 << QStringLiteral("50");
        QTest::newRow("cents") << 12.5 << QStringLiteral("12.50");
        QTest::newRow("none") << 0.0 << QString();
        QTest::newRow("negative") << -3.0 << QString();
    }
    void initialText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(CampaignBudgetField::initialText(amount), text);
    }

    void currencySymbol()
    {
        QCOMPARE(CampaignBudgetField::currencySymbol(QStringLiteral("USD")), QStringLiteral("$"));
        // A currency without a known symbol is shown by its code.
        QCOMPARE(CampaignBudgetField::currencySymbol(QStringLiteral("XYZ")), QStringLiteral("XYZ"));
    }

    // Typing a different amount offers the approval; the typed text stays after submitting.
    void budgetField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<bool>("submits");
        QTest::addColumn<double>("amount");
        // amount is the value expected from the callback; the rows that do not submit leave it at
        // 0 and the test ignores it.
        QTest::newRow("same text") << QStringLiteral("50") << QString() << false << 0.0;
        // The comparison with the current budget is made on the text: "50.00" is not "50", so it
        // is offered and submits 50 again.
        QTest::newRow("same amount, other text") << QStringLiteral("50.00") << QStringLiteral("Saves as an approval") << true << 50.0;
        QTest::newRow("new amount") << QStringLiteral("75.5") << QStringLiteral("Saves as an approval") << true << 75.5;
        QTest::newRow("cleared") << QString() << QStringLiteral("Enter an amount") << false << 0.0;
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("Enter an amount") << false << 0.0;
        // The editor lets a second point through, so the amount has to be rejected when it is
        // read, not while it is typed.
        QTest::newRow("two points") << QStringLiteral("1.2.3") << QStringLiteral("Enter an amount") << false << 0.0;
    }
    void budgetField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, trailing);
        QFETCH(bool, submits);
        QFETCH(double, amount);
        // Declared before the field, because the callback holds a reference to it and the field
        // must be destroyed first.
        QList<double> submitted;
        CampaignBudgetField field(campaignRow(), [&submitted](double v) { submitted << v; }, std::nullopt);
        field.show();
        QCOMPARE(field.editor()->text(), QStringLiteral("50"));
        field.editor()->setFocus();
        field.editor()->selectAll();
        // Clearing by key press and not by setText() sends the "cleared" row through real editing
        // too, as typing its empty text adds no keys.
        QTest::keyClick(field.editor(), Qt::Key_Backspace);
        QTest::keyClicks(field.editor(), typed);
        QCOMPARE(field.editor()->text(), typed);
        QCOMPARE(field.trailingText(), trailing);
        // isVisibleTo() asks whether the button would show along with the field, so the answer
        // does not depend on the window being on screen.
        QCOMPARE(field.saveButton()->isVisibleTo(&field), trailing == QLatin1String("Saves as an approval"));
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted, submits ? QList<double>{amount} : QList<double>{});
        // A second Return, and a click on the way, queue nothing more.
        QTest::keyClick(field.editor(), Qt::Key_Return);
        if (field.saveButton()->isVisibleTo(&field))
            field.saveButton()->click();
        QCOMPARE(submitted, submits ? QList<double>{amount} : QList<double>{});
        QCOMPARE(field.editor()->text(), typed);
        if (submits) {
            // Submitting gives up the focus. The second Return above still arrives, since the key
            // event is sent to the editor directly, so the field itself has to ignore the repeat.
            QVERIFY(!field.editor()->hasFocus());
            QCOMPARE(field.trailingText(), trailing); // still offered until the text equals the budget
        }
    }

    // Letters cannot be typed; a later budget moves what the text is measured against, not the text.
    void budgetFieldKeepsTheTypedText()
    {
        QList<double> submitted;
        CampaignBudgetField field(campaignRow(), [&submitted](double v) { submitted << v; }, std::nullopt);
        field.show();
        field.editor()->setFocus();
        field.editor()->selectAll();
        // The selected "50" is replaced, the "a" is refused, and "80" remains.
        QTest::keyClicks(field.editor(), QStringLiteral("8a0"));
        QCOMPARE(field.editor()->text(), QStringLiteral("80"));
        QTest::mouseClick(field.saveButton(), Qt::LeftButton);
        QCOMPARE(submitted, QList<double>{80.0});
        // Typed anew, the amount queues again.
        QTest::keyClick(field.editor(), Qt::Key_Backspace);
        // Backspace leaves "8" and the 5 makes it "85". The edit lifts the block on repeated
        // submits, so a second amount joins the first.
        QTest::keyClicks(field.editor(), QStringLiteral("5"));
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submitted, (QList<double>{80.0, 85.0}));
        field.editor()->setText(QStringLiteral("80"));
        // The text was measured against 50 and is now measured against 80. Both are equal, so the
        // field is no longer dirty and the offer disappears.
        field.setRow(campaignRow(80));
        QCOMPARE(field.editor()->text(), QStringLiteral("80"));
        QVERIFY(!field.isDirty());
        QCOMPARE(field.trailingText(), QString());
    }

    void aDisabledFieldTellsWhy()
    {
        // A reason in the last argument disables the field and becomes its tool tip. No callback
        // is given, so submit() has to stop without needing one.
        CampaignBudgetField field(campaignRow(), {}, QStringLiteral("This budget is set on the campaign"));
        QVERIFY(!field.editor()->isEnabled());
        QCOMPARE(field.toolTip(), QStringLiteral("This budget is set on the campaign"));
        field.submit();
        QCOMPARE(field.trailingText(), QString());
    }

    void inspectorOfACampaign()
    {
        int drills = 0, copies = 0, asks = 0;
        QList<double> budgets;
        CampaignInspector::Inputs inputs;
        inputs.row = campaignRow();
        inputs.row.metrics.spend = 120;
        inputs.row.metrics.impressions = 1000;
        inputs.row.metrics.clicks = 25;
        // The button that leads to the ad sets depends on there being children; the stale case
        // below sets no count and gets no button.
        inputs.childCount = 3;
        inputs.onDrill = [&drills] { ++drills; };
        inputs.onQueueBudget = [&budgets](double v) { budgets << v; };
        inputs.onCopyAcross = [&copies] { ++copies; };
        inputs.onAskAgent = [&asks] { ++asks; };
        CampaignInspector panel(inputs);
        panel.resize(380, 700);
        panel.show();
        QVERIFY(panel.viewButton());
        QCOMPARE(panel.viewButton()->text(), QStringLiteral("View ad sets"));
        QTest::mouseClick(panel.viewButton(), Qt::LeftButton);
        QCOMPARE(drills, 1);
        // No onDuplicate callback was given, so there is no button at all. With a callback but an
        // unknown platform the button exists and is disabled, as a later case shows.
        QVERIFY(!panel.duplicateButton());
        QCOMPARE(panel.menuEntries(), (QStringList{QStringLiteral("Copy to another platform"), QStringLiteral("Ask agent")}));
        panel.chooseMenuEntry(QStringLiteral("Copy to another platform"));
        QCOMPARE(copies, 1);
        QCOMPARE(panel.statusNote(), QString());
        // Kept in a local so that begin() and end() below belong to the same list, however
        // settings() returns it.
        const auto settings = panel.settings();
        QCOMPARE(settings.first().first, QStringLiteral("Budget"));
        QVERIFY(std::any_of(settings.begin(), settings.end(), [](const auto &s) { return s.first == QLatin1String("Account") && s.second == QLatin1String("act_0042"); }));
        // The ID shown is the platform's own external id "1", not Brisko's "meta_1".
        QCOMPARE(settings.last(), (std::pair{QStringLiteral("ID"), QStringLiteral("1")}));
        QCOMPARE(panel.figures().at(3).first, QStringLiteral("CTR"));
        // 25 clicks on 1000 impressions are 25 / 1000 = 2.5 %, written with two decimals.
        QCOMPARE(panel.figures().at(3).second, QStringLiteral("2.50%"));

        // The same row again (fresh figures) keeps what was typed into the budget.
        panel.budgetField()->editor()->setText(QStringLiteral("99"));
        CampaignInspector::Inputs again = inputs;
        again.row.metrics.spend = 130;
        // Figures refresh while a user may be typing, so an update for the same row must not reset
        // the editor. The submit that follows shows the kept text is still live: 99 is what gets
        // queued.
        panel.update(again);
        QCOMPARE(panel.budgetField()->editor()->text(), QStringLiteral("99"));
        panel.budgetField()->submit();
        QCOMPARE(budgets, QList<double>{99.0});
    }

    // A stale campaign: the note, a locked budget, a "More" menu with "Ask agent" alone.
    void inspectorOfAStaleRow()
    {
        CampaignInspector::Inputs inputs;
        inputs.row = campaignRow();
        inputs.stale = true;
        // QFAIL records the failure and returns from the lambda alone, so the test itself runs on
        // after it.
        inputs.onQueueBudget = [](double) { QFAIL("a stale budget was queued"); };
        inputs.onCopyAcross = [] {};
        inputs.onAskAgent = [] {};
        CampaignInspector panel(inputs);
        QCOMPARE(panel.statusNote(), QStringLiteral("Reconnect Meta to edit"));
        QVERIFY(!panel.budgetField()->isEnabledField());
        QCOMPARE(panel.budgetField()->toolTip(), QStringLiteral("Reconnect Meta to edit"));
        // onCopyAcross was supplied, yet its entry is missing: being stale takes away the actions
        // that change something, even when a callback is there.
        QCOMPARE(panel.menuEntries(), QStringList{QStringLiteral("Ask agent")});
        QVERIFY(!panel.viewButton()); // no ad sets
    }

    // A campaign stored with a platform Brisko does not know shows that platform's id, says
    // why nothing can be changed and offers nothing that would change it.
    void inspectorOfAnUnknownPlatform()
    {
        CampaignInspector::Inputs inputs;
        // Copies the campaign out of a temporary row within this one statement, before that row is
        // destroyed.
        Campaign c = *campaignRow().campaign;
        c.id = QStringLiteral("snapchat_1");
        c.name = QStringLiteral("Lenses");
        c.platformId = QStringLiteral("snapchat");
        // Looked up again from the new id, so that the platform field does not keep what the
        // copied campaign had.
        c.platform = adPlatformFromId(c.platformId);
        inputs.row = CampaignService::campaignRows({c}).first();
        inputs.onQueueBudget = [](double) { QFAIL("a budget of an unknown platform was queued"); };
        inputs.onCopyAcross = [] {};
        inputs.onAskAgent = [] {};
        inputs.onDuplicate = [] {};
        CampaignInspector panel(inputs);
        panel.resize(400, 700);
        panel.show();
        QStringList texts;
        for (const DsText *text : panel.findChildren<DsText *>())
            texts << text->text();
        QVERIFY(texts.contains(QStringLiteral("Campaign · snapchat")));
        // Joined into one string so that a stray "Meta" inside any longer text is caught as well,
        // not just a label that equals it.
        QVERIFY(!texts.join(u' ').contains(QStringLiteral("Meta")));
        const QString why = QStringLiteral("Brisko does not know the ad platform “snapchat”, so it can’t be changed here.");
        QCOMPARE(panel.statusNote(), why);
        QVERIFY(texts.contains(why));
        QVERIFY(!panel.budgetField()->isEnabledField());
        QCOMPARE(panel.budgetField()->toolTip(), why);
        QVERIFY(!panel.duplicateButton()->isEnabled());
        QCOMPARE(panel.menuEntries(), QStringList{QStringLiteral("Ask agent")});
    }

    void inspectorOfAnAd()
    {
        CampaignInspector::Inputs inputs;
        // An ad has no budget of its own here: the panel creates no budget field, and the settings
        // start with the objective where a campaign's start with the budget.
        inputs.row = adRow();
        inputs.row.status = EntityStatus::draft;
        CampaignInspector panel(inputs);
        QVERIFY(!panel.budgetField());
        QCOMPARE(panel.statusNote(), QStringLiteral("Not published yet"));
        QStringList captions;
        for (const auto &s : panel.settings())
            captions << s.first;
        QCOMPARE(captions, (QStringList{QStringLiteral("Objective"), QStringLiteral("Format"), QStringLiteral("Account"), QStringLiteral("ID")}));
        QCOMPARE(panel.settings().at(1).second, QStringLiteral("Video"));
        // The platform's id of the ad is shown, not the internal "ad1".
        QCOMPARE(panel.idText(), QStringLiteral("9001"));
    }
};

// Widgets need a full QApplication, which this macro creates, unlike the guiless one that suits
// tests without windows.
QTEST_MAIN(TestCampaignInspector)
#include "test_campaign_inspector.moc"
