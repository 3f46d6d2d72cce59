// The report article: its sections' choices (key figures, pacing, platforms, entities,
// creatives, audit), the edit panel's values, and the article in a real report view on a real
// workspace: modes, deciding, editing and restoring through the store and its rules, and a
// failing actions stream.
#include "tests/features/reports/report_workspace.h"

#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/button_keys.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/markdown/simple_markdown.h"
#include "src/features/reports/widgets/report_narrative_table.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/widgets/shell/modal_overlay.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_audit.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/reports/widgets/report_entity_sections.h"
#include "src/features/reports/widgets/report_kpi_strip.h"
#include "src/features/reports/widgets/report_narrative.h"
#include "src/features/reports/widgets/report_pacing_sections.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/scroll_place.h"
#include "src/widgets/ds/workspace_kit.h"
#include "tests/timed_presses.h"

#include "cloud/timestamp.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts the events of one type that reach the objects it filters.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int *count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};

MetricPoP popOf(std::optional<double> current, std::optional<double> prior = std::nullopt, std::optional<double> deltaPct = std::nullopt)
{
    MetricPoP m;
    m.current = current;
    m.prior = prior;
    m.deltaPct = deltaPct;
    return m;
}

ReportEntityMetrics entity(const QString &name, std::optional<double> ctr, const QString &level = QStringLiteral("ad"))
{
    ReportEntityMetrics row;
    row.name = name;
    row.entityLevel = level;
    row.platform = QStringLiteral("meta");
    row.ctr = popOf(ctr);
    row.spend = popOf(100);
    return row;
}

AgentAction action(const QString &id, ActionLifecycle lifecycle, qint64 created, qint64 decided = 0)
{
    AgentAction a;
    a.id = id;
    a.title = id;
    a.platform = QStringLiteral("meta");
    a.lifecycle = lifecycle;
    a.createdAtMs = created;
    a.decidedAtMs = decided;
    return a;
}

// Holds a call until opened.
class ArticleGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The real service, with the actions stream and the decision in the test's hands where asked.
class ScriptedService : public ReportService {
public:
    using ReportService::ReportService;

    bool scriptActions = false;
    int actionListens = 0;
    ActionsHandler onActions;
    ErrorHandler onActionsError;
    std::optional<ServerFunctionError> decideFailure;
    ArticleGate *decideGate = nullptr;

    cloud::ListenerRegistration watchActions(const QString &projectId, const QString &reportId, ActionsHandler onData,
                                             ErrorHandler onError) override
    {
        if (!scriptActions)
            return ReportService::watchActions(projectId, reportId, std::move(onData), std::move(onError));
        ++actionListens;
        onActions = std::move(onData);
        onActionsError = std::move(onError);
        return cloud::ListenerRegistration([] {});
    }

    QCoro::Task<QString> decideAction(QString actionId, bool approve, QString projectId, QString reportId) override
    {
        if (decideGate) {
            auto opened = qCoro(decideGate, &ArticleGate::opened);
            co_await std::move(opened);
        }
        if (decideFailure)
            throw *decideFailure;
        QCoro::Task<QString> task = ReportService::decideAction(actionId, approve, projectId, reportId);
        co_return co_await std::move(task);
    }
};

struct ArticleFixture {
    explicit ArticleFixture(ReportWorkspace &ws) : service(*ws.fb), controller(service)
    {
        context = std::make_unique<ReportsContext>(ReportsContext{service, controller});
        context->notice = [this](QWidget *, const QString &text, int) { notices << text; };
        context->article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        context->clock = [] { return QDateTime::currentDateTime(); };
        window.resize(1100, 820);
        window.show();
    }

    ReportView *open(ReportWorkspace &ws, const QString &id)
    {
        view = new ReportView(*context, "p1", Report::fromMap(id, ws.report(id)), true, &window);
        view->resize(window.size());
        view->show();
        return view;
    }
    ReportArticle *article() const { return view ? view->findChild<ReportArticle *>() : nullptr; }

    ScriptedService service;
    ReportController controller;
    std::unique_ptr<ReportsContext> context;
    QWidget window;
    QPointer<ReportView> view;
    QStringList notices;
};

} // namespace

class TestReportArticle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void coerce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("whole") << "1200" << QVariant(qlonglong(1200));
        QTest::newRow("padded whole") << "  7 " << QVariant(qlonglong(7));
        QTest::newRow("real") << "12.5" << QVariant(12.5);
        QTest::newRow("real with a zero") << "1500.0" << QVariant(1500.0);
        QTest::newRow("grouped stays text") << "1,200" << QVariant(QStringLiteral("1,200"));
        QTest::newRow("empty") << "   " << QVariant(QString());
        QTest::newRow("nan stays text") << "nan" << QVariant(QStringLiteral("nan"));
        QTest::newRow("inf stays text") << "inf" << QVariant(QStringLiteral("inf"));
        QTest::newRow("overflow stays text") << "1e999" << QVariant(QStringLiteral("1e999"));
        QTest::newRow("beyond 64 bits is real") << "99999999999999999999" << QVariant(1e20);
        QTest::newRow("words") << " 3.4x " << QVariant(QStringLiteral("3.4x"));
    }
    void coerce()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        const QVariant value = reportCoerce(typed);
        QCOMPARE(value.typeId(), stored.typeId());
        QCOMPARE(value, stored);
    }

    void panelRowsAndSavedMap_data()
    {
        QTest::addColumn<QVariantMap>("metrics");
        QTest::addColumn<QStringList>("shown");   // "label=value" per row as opened
        QTest::addColumn<QStringList>("edits");   // rows replaced before saving, "label=value"
        QTest::addColumn<QVariantMap>("saved");
        QTest::newRow("a real reads back as a real")
            << QVariantMap{{"Spend", 1500.0}} << QStringList{"Spend=1500.0"} << QStringList{} << QVariantMap{{"Spend", 1500.0}};
        QTest::newRow("an empty map offers Spend")
            << QVariantMap{} << QStringList{"Spend="} << QStringList{} << QVariantMap{{"Spend", QString()}};
        QTest::newRow("blank labels dropped, repeats keep the later value")
            << QVariantMap{{"Spend", qlonglong(10)}} << QStringList{"Spend=10"} << QStringList{"A=1", "  =x", "A=2", "B=1500"}
            << QVariantMap{{"A", qlonglong(2)}, {"B", qlonglong(1500)}};
        QTest::newRow("every row removed") << QVariantMap{{"CPA", "$3"}} << QStringList{"CPA=$3"} << QStringList{"-"} << QVariantMap{};
    }
    void panelRowsAndSavedMap()
    {
        QFETCH(QVariantMap, metrics);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, edits);
        QFETCH(QVariantMap, saved);
        std::optional<QVariantMap> handed;
        QString narrative;
        ReportEditPanel panel("## Summary\n\n", metrics, [&](QString content, QVariantMap map) -> QCoro::Task<> {
            handed = map;
            narrative = content;
            return []() -> QCoro::Task<> { co_return; }();
        }, [] {}, false);
        QStringList opened;
        for (const auto &[label, value] : panel.rowTexts())
            opened << label + "=" + value;
        QCOMPARE(opened, shown);
        if (!edits.isEmpty()) {
            while (panel.rowCount())
                panel.removeMetric(0);
            for (const QString &edit : edits) {
                if (edit == "-")
                    continue;
                panel.addMetric();
                panel.labelField(panel.rowCount() - 1)->setText(edit.section('=', 0, 0));
                panel.valueField(panel.rowCount() - 1)->setText(edit.section('=', 1));
            }
        }
        panel.saveButton()->click();
        QVERIFY(handed);
        QCOMPARE(*handed, saved);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            QCOMPARE(handed->value(it.key()).typeId(), it.value().typeId());
        QCOMPARE(narrative, QStringLiteral("## Summary\n\n")); // handed as typed, blank lines kept
    }

    // A double-click, or a double Return or Space, on a metric's trash removes that row alone: the
    // next row's trash moves up under the pointer (or takes the keyboard) and does not take the
    // second press. The label fields below take a click at once.
    void doubleClickOnATrashRemovesOneMetric_data()
    {
        QTest::addColumn<int>("key"); // 0: the pointer
        QTest::newRow("double click") << 0;
        QTest::newRow("double Return") << int(Qt::Key_Return);
        QTest::newRow("double Space") << int(Qt::Key_Space);
    }

    void doubleClickOnATrashRemovesOneMetric()
    {
        QFETCH(int, key);
        ReportEditPanel panel("text", {{"Spend", 1}, {"ROAS", 2}, {"CPA", 3}},
                              [](QString, QVariantMap) -> QCoro::Task<> { return []() -> QCoro::Task<> { co_return; }(); }, [] {}, false);
        panel.resize(640, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        qint64 now = 0;
        removal_guard::of(&panel, [&now] { return now; });
        QCOMPARE(panel.rowCount(), 3);
        QWidget *trash = panel.removeButton(0);
        const QPoint at = trash->mapTo(&panel, trash->rect().center());
        if (key) {
            trash->setFocus(Qt::TabFocusReason);
            QTest::keyClick(trash, Qt::Key(key));
        } else {
            QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, at);
        }
        QCOMPARE(panel.rowCount(), 2);
        // The second press lands on the next row's trash, which moved up (and, by keys, took the
        // keyboard).
        QWidget *next = panel.removeButton(0);
        const QPoint second = next->mapTo(&panel, next->rect().center());
        if (key) {
            next->setFocus(Qt::TabFocusReason);
            QTest::keyClick(next, Qt::Key(key));
        } else {
            QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, second);
        }
        QCOMPARE(panel.rowCount(), 2);
        QCOMPARE(panel.rowTexts().first().first, QStringLiteral("ROAS"));

        // Outside the rows nothing is held back: the narrative takes the keyboard by a click.
        QWidget *narrative = panel.narrativeField()->editor();
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, narrative->mapTo(&panel, narrative->rect().center()));
        QTRY_VERIFY(narrative->hasFocus());

        now += QApplication::doubleClickInterval();
        QCOMPARE(panel.removeButton(0), next);
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, next->mapTo(&panel, next->rect().center()));
        QCOMPARE(panel.rowCount(), 1);
    }

    void panelWhileSaving()
    {
        ReportEditPanel panel("text", {{"Spend", 1}}, [](QString, QVariantMap) -> QCoro::Task<> { return []() -> QCoro::Task<> { co_return; }(); },
                              [] {}, true);
        QVERIFY(!panel.saveButton()->isEnabled());
        QVERIFY(!panel.cancelButton()->isEnabled());
        QVERIFY(!panel.addButton()->isEnabled());
        QVERIFY(!panel.removeButton(0)->isEnabled());
        QVERIFY(panel.labelField(0)->isFieldEnabled()); // the fields stay editable
        panel.removeMetric(0);
        QCOMPARE(panel.rowCount(), 1);
        panel.setSaving(false);
        QVERIFY(panel.saveButton()->isEnabled());
    }

    // A narrative past the limit is refused in its field, naming the limit; the text stays and
    // nothing is handed to the save. Back within the limit, the refusal goes and Save saves.
    void narrativePastTheLimit()
    {
        int saves = 0;
        ReportEditPanel panel("## Summary", {{"Spend", 1}}, [&](QString, QVariantMap) -> QCoro::Task<> {
            ++saves;
            return []() -> QCoro::Task<> { co_return; }();
        }, [] {}, false);
        const QString longText = QStringLiteral("A line of the narrative.\n").repeated(10'000); // 250 000 characters
        panel.narrativeField()->setText(longText);
        panel.saveButton()->click();
        QCOMPARE(saves, 0);
        QCOMPARE(panel.narrativeField()->errorText(),
                 std::optional<QString>(QStringLiteral("The narrative is too long: it can be at most 200,000 characters, and this one has 250,000.")));
        QCOMPARE(panel.narrative(), longText);
        panel.narrativeField()->setText(longText.left(200'000));
        QVERIFY(!panel.narrativeField()->errorText());
        panel.saveButton()->click();
        QCOMPARE(saves, 1);
    }

    void kpiChoice_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QVariantMap>("metrics");
        QTest::addColumn<bool>("totals");
        QTest::addColumn<bool>("entities");
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("labels");
        const QVariantMap map{{"Spend", "$4,812"}};
        const QStringList all{"Spend", "Conversions", "CPA", "CTR", "Clicks", "Impressions", "CPC"};
        QTest::newRow("edited map wins") << true << map << true << true << int(ReportKpiForm::flatRoomy) << QStringList{};
        QTest::newRow("edited, empty map: the pack") << true << QVariantMap{} << true << false << int(ReportKpiForm::pack) << all;
        QTest::newRow("totals") << false << map << true << false << int(ReportKpiForm::pack) << all;
        QTest::newRow("rolled up from entities") << false << map << false << true << int(ReportKpiForm::pack) << all;
        QTest::newRow("no figures: tight map") << false << map << false << false << int(ReportKpiForm::flatTight) << QStringList{};
        QTest::newRow("nothing at all") << false << QVariantMap{} << false << false << int(ReportKpiForm::nothing) << QStringList{};
    }
    void kpiChoice()
    {
        QFETCH(bool, edited);
        QFETCH(QVariantMap, metrics);
        QFETCH(bool, totals);
        QFETCH(bool, entities);
        QFETCH(int, form);
        QFETCH(QStringList, labels);
        ReportMetricsPack pack;
        pack.currency = QStringLiteral("USD");
        if (totals)
            pack.totals = {{"spend", popOf(900, 1000, -10)}, {"conversions", popOf(30, 25, 20)}, {"cpa", popOf(30, 40, -25)},
                           {"clicks", popOf(300, 200, 50)}, {"impressions", popOf(10000, 9000, 11.1)}};
        if (entities) {
            ReportEntityMetrics row = entity("A", 2);
            row.conversions = popOf(5, 4);
            row.clicks = popOf(50, 40);
            row.impressions = popOf(1000, 900);
            pack.topEntities = {row, row};
        }
        QCOMPARE(int(reportKpiForm(pack, metrics, edited)), form);
        if (form != int(ReportKpiForm::pack))
            return;
        const QList<ReportKpiCard> cards = reportKpiCards(pack);
        QStringList shown;
        for (const ReportKpiCard &c : cards)
            shown << c.label;
        QCOMPARE(shown, labels);
        ReportKpiStrip strip(pack, metrics, edited);
        QCOMPARE(strip.rows().size(), 2); // seven cards: four and three
    }

    void kpiCardsDeltasAndPresence()
    {
        ReportMetricsPack pack;
        pack.currency = QStringLiteral("USD");
        pack.totals = {{"spend", popOf(900, 1000, -10)}, {"cpa", popOf(30, 40, -25)}, {"conversions", popOf(30)},
                       {"clicks", popOf(0)}, {"impressions", popOf(0)}};
        const QList<ReportKpiCard> cards = reportKpiCards(pack);
        QCOMPARE(cards.size(), 5); // no CTR (no impressions), no CPC (no clicks)
        QCOMPARE(cards[0], (ReportKpiCard{"Spend", "$900", "-10.0%", false}));
        QCOMPARE(cards[1], (ReportKpiCard{"Conversions", "30", "—", false}));
        QCOMPARE(cards[2], (ReportKpiCard{"CPA", "$30.00", "-25.0%", true}));
        // A rolled-up prior of 0 gives no delta; both 0 a delta of 0, good.
        ReportEntityMetrics zero = entity("Z", std::nullopt);
        zero.spend = popOf(40, 0);
        zero.conversions = popOf(0, 0);
        const auto rolled = reportTotalsFromEntities({zero});
        QVERIFY(!rolled[0].second.deltaPct);
        QCOMPARE(rolled[1].second.deltaPct, std::optional<double>(0));
        QVERIFY(!rolled[4].second.current); // no CPA without conversions
    }

    void pace_data()
    {
        QTest::addColumn<std::optional<double>>("pace");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("overrun");
        QTest::newRow("none") << std::optional<double>() << QColor(0x2B5EF6) << 0.0;
        QTest::newRow("69.9") << std::optional<double>(69.9) << QColor(0xC77700) << 0.0;
        QTest::newRow("70") << std::optional<double>(70) << QColor(0x0F9D6E) << 0.0;
        QTest::newRow("110") << std::optional<double>(110) << QColor(0x0F9D6E) << 0.09;
        QTest::newRow("120") << std::optional<double>(120) << QColor(0x0F9D6E) << 0.17;
        QTest::newRow("120.1") << std::optional<double>(120.1) << QColor(0xDC3546) << 0.17;
        QTest::newRow("150") << std::optional<double>(150) << QColor(0xDC3546) << 0.26;
    }
    void pace()
    {
        QFETCH(std::optional<double>, pace);
        QFETCH(QColor, colour);
        QFETCH(double, overrun);
        QCOMPARE(reportPaceColor(pace), colour);
        QCOMPARE(std::round(reportOverrunShare(reportPaceFraction(pace)) * 100) / 100, overrun);
        if (pace == 150.0)
            QCOMPARE(reportPaceFraction(pace), 1.35);
    }

    void pacingTexts()
    {
        ReportBudgetPacing pacing;
        pacing.periodDays = 30;
        QCOMPARE(reportPacingSubtitle(pacing), QStringLiteral("30d window"));
        pacing.activeWithBudget = 1;
        QCOMPARE(reportPacingSubtitle(pacing), QStringLiteral("1 active campaign with budget · 30d window"));
        pacing.activeWithBudget = 2;
        QCOMPARE(reportPacingSubtitle(pacing), QStringLiteral("2 active campaigns with budget · 30d window"));
        pacing.dailyBudgetSum = 700;
        pacing.lifetimeBudgetSum = 9000;
        QCOMPARE(reportBudgetLine(pacing), QStringLiteral("Daily budgets $700 · Lifetime $9,000"));
        QVERIFY(!ReportBudgetPacingCard::shows(pacing)); // budgets alone show no card
        QCOMPARE(reportRowColor(6), reportRowColor(0));
        QCOMPARE(reportRowColor(1), QColor(0x6B93F9));
    }

    void entityTexts()
    {
        ReportMetricsPack pack;
        pack.entityLevel = "keyword";
        pack.entityCount = 1;
        pack.topEntities = {entity("k", 1, "keyword")};
        QCOMPARE(reportEntityTitle(pack), QStringLiteral("Performance by keyword"));
        QCOMPARE(reportEntitySubtitle(pack), QStringLiteral("1 keyword in scope · showing top 1 by spend"));
        pack.entityCount = 40;
        pack.topEntities = QList<ReportEntityMetrics>(10, entity("k", 1, "keyword"));
        QCOMPARE(reportEntitySubtitle(pack), QStringLiteral("40 keywords in scope · showing top 10 by spend"));
        pack.entityLevel = "portfolio";
        QCOMPARE(reportEntityTitle(pack), QStringLiteral("Performance by campaign"));
        QCOMPARE(reportLevelLabel("ad_set"), QStringLiteral("Ad set"));
        QCOMPARE(reportLevelLabel("whatever"), QStringLiteral("Campaign"));
        // Tones: spend and conversions good from 0 up, CPA good from 0 down.
        QCOMPARE(reportChangeTone(0.0, false), ReportTone::good);
        QCOMPARE(reportChangeTone(0.0, true), ReportTone::good);
        QCOMPARE(reportChangeTone(5.0, true), ReportTone::bad);
        QCOMPARE(reportChangeTone(-5.0, false), ReportTone::bad);
        QCOMPARE(reportChangeTone(std::nullopt, false), ReportTone::none);
        ReportEntityMetrics noCpa = entity("n", std::nullopt);
        QCOMPARE(ReportEntityTable::cells(noCpa).at(6), QStringLiteral("—"));
        QCOMPARE(ReportEntityTable::cells(noCpa).at(8), QStringLiteral("—"));
    }

    void creativeRankingAndCondition()
    {
        QList<ReportEntityMetrics> ads;
        for (int i = 0; i < 15; ++i)
            ads << entity(QString::number(i), i == 3 ? std::nullopt : std::optional<double>(1 + i % 7));
        const QList<ReportEntityMetrics> ranked = reportCreativeRanking(ads);
        QCOMPARE(ranked.size(), 12);
        for (int i = 1; i < ranked.size(); ++i)
            QVERIFY(ranked[i - 1].ctr.current.value_or(0) >= ranked[i].ctr.current.value_or(0));
        QVERIFY(std::none_of(ranked.cbegin(), ranked.cend(), [](const ReportEntityMetrics &r) { return r.name == "3"; }));

        ReportMetricsPack campaigns;
        campaigns.topEntities = {entity("c", 1, "campaign")};
        QVERIFY(!reportShowsCreatives(ReportType::weekly, campaigns));
        QVERIFY(reportShowsCreatives(ReportType::creativeAudit, campaigns));
        ReportMetricsPack adPack;
        adPack.entityLevel = "ad";
        adPack.topEntities = {entity("a", 1, "campaign")};
        QVERIFY(reportShowsCreatives(ReportType::weekly, adPack));
        QVERIFY(!reportShowsCreatives(ReportType::creativeAudit, ReportMetricsPack{}));
    }

    void auditOrderAndCounts()
    {
        const qint64 day = 86'400'000;
        const qint64 today = QDateTime::currentMSecsSinceEpoch();
        QList<AgentAction> actions{action("waiting", ActionLifecycle::awaitingApproval, today),
                                   action("rejected yesterday", ActionLifecycle::rejected, today - 3 * day, today - day),
                                   action("applied today", ActionLifecycle::completed, today - 2 * day, today),
                                   action("rejected, no decision time", ActionLifecycle::rejected, today - 2 * day + 1)};
        actions[2].estimateText = "≈ +12 conversions";
        actions[1].estimateText = "never shown";
        QStringList order;
        for (const AgentAction &a : reportDecidedActions(actions))
            order << a.title;
        QCOMPARE(order, (QStringList{"applied today", "rejected yesterday", "rejected, no decision time"}));
        QCOMPARE(reportAuditSubtitle(reportDecidedActions(actions)), QStringLiteral("1 applied · 2 rejected · 0 failed"));
        QVERIFY(reportAuditLine(actions[3]).endsWith(QStringLiteral(" · Rejected · —")));
        ReportActionAudit audit(actions);
        QCOMPARE(audit.rowTitles(), order);
        QVERIFY(ReportActionAudit({actions[0]}).isHidden()); // nothing decided: no audit
        const auto texts = [](const QWidget &w) {
            QStringList out;
            for (const DsText *t : w.findChildren<DsText *>())
                out << t->text();
            return out;
        };
        QVERIFY(texts(audit).contains("≈ +12 conversions"));
        QVERIFY(!texts(audit).contains("never shown"));

        // A new list in place: unchanged rows stay, a changed one is built again, a new one joins
        // in order, and the audit hides while nothing is decided.
        QWidget host;
        auto *shown = new ReportActionAudit(actions, &host);
        host.show();
        QVERIFY(shown->isVisible());
        const QPointer<QWidget> applied = shown->row("applied today"), yesterday = shown->row("rejected yesterday");
        const QPointer<QWidget> undated = shown->row("rejected, no decision time");
        actions[0].lifecycle = ActionLifecycle::failed;
        actions[0].decidedAtMs = today - day / 2;
        actions[3].title = "rejected, renamed";
        shown->setActions(actions);
        QCOMPARE(shown->rowTitles(), (QStringList{"applied today", "waiting", "rejected yesterday", "rejected, renamed"}));
        QCOMPARE(shown->subtitle(), QStringLiteral("1 applied · 2 rejected · 1 failed"));
        QCOMPARE(shown->findChild<ReportSectionHeader *>()->subtitle(), shown->subtitle());
        QCOMPARE(shown->row("applied today"), applied.data());
        QCOMPARE(shown->row("rejected yesterday"), yesterday.data());
        QVERIFY(shown->row("rejected, no decision time") != undated.data() && !undated->isVisible());
        QVERIFY(shown->row("waiting")->isVisible());
        shown->setActions({action("open", ActionLifecycle::awaitingApproval, today)});
        QVERIFY(!shown->isVisible() && shown->rowTitles().isEmpty());
        shown->setActions(actions);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->rowTitles().size(), 4);
        QCOMPARE(ReportAlerts::icon(ReportAlertSeverity::critical), QStringLiteral("octagon-alert"));
        QVERIFY(ReportAlerts({}).isHidden());
    }

    void narrativeSlices_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("count");
        QTest::newRow("short, one slice") << "## Summary\nUp." << 3000 << 1;
        QTest::newRow("a cut at every line") << "a\nb\n\nc" << 1 << 4;
        // The table's four lines stay together; the cut comes before the line after it.
        QTest::newRow("table whole") << "Intro\n| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\nAfter" << 1 << 3;
        QTest::newRow("long line whole") << QString(5000, 'x') + "\nend" << 3000 << 2;
    }
    void narrativeSlices()
    {
        QFETCH(QString, markdown);
        QFETCH(int, size);
        QFETCH(int, count);
        const QStringList slices = ReportNarrative::slices(markdown, size);
        QCOMPARE(slices.size(), count);
        QCOMPARE(slices.join('\n'), markdown);
        for (qsizetype i = 1; i < slices.size(); ++i)
            QVERIFY(!(slices.at(i - 1).split('\n').last().contains('|') && slices.at(i).split('\n').first().contains('|')));
    }

    // A narrative of 200 000 characters: one slice at once, the rest on later turns, and the
    // slices together as tall as one view of the whole text.
    void hugeNarrativeInSlices()
    {
        QString text;
        for (int i = 0; text.size() < 200'000; ++i)
            text += QStringLiteral("## Part %1\nSpend held steady while **conversions rose** and the CPA eased across the channels of the week.\n"
                                   "- A bullet of the part\n| Col | Value |\n|---|---:|\n| Spend | $%1 |\n\n")
                        .arg(i);
        text.truncate(200'000);
        // The page around it (here a column with a line below the narrative) is laid out when
        // the narrative opens and once more when its last slice is in, not for every slice.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(700, 600);
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        auto *narrative = new ReportNarrative(text, false, host);
        column->addWidget(narrative);
        auto *below = new QWidget(host);
        below->setFixedHeight(10);
        column->addWidget(below);
        QCOMPARE(narrative->views().size(), 1);
        QVERIFY(narrative->views().first()->text().size() < ReportNarrative::kSliceChars + 200);
        QVERIFY(!narrative->isComplete());
        // Opening reads no more of the text than the first slice.
        QCOMPARE(narrative->slicedChars(), narrative->views().first()->text().size() + 1);
        QCOMPARE(narrative->text(), text);
        int pageLayouts = 0;
        EventCounter counting(QEvent::LayoutRequest, &pageLayouts);
        host->installEventFilter(&counting);
        area.setWidget(host);
        area.show();
        // While slices are coming, the page's questions at other widths are answered from the
        // slices laid out at the narrative's own width, none laid out again for them.
        QVERIFY(!narrative->isComplete());
        const int layouts = MarkdownLayout::cacheSize();
        for (int width : {37, 333, narrative->width() + 160})
            QVERIFY(narrative->heightForWidth(width) > 0);
        QCOMPARE(MarkdownLayout::cacheSize(), layouts);
        QSignalSpy completed(narrative, &ReportNarrative::completed);
        QTRY_VERIFY_WITH_TIMEOUT(narrative->isComplete(), 120000);
        QCOMPARE(completed.size(), 1);
        QTRY_COMPARE(narrative->height(), narrative->heightForWidth(narrative->width()));
        QTRY_COMPARE(below->y(), narrative->geometry().bottom() + 1 + column->spacing());
        QVERIFY2(pageLayouts <= 3, qPrintable(QString::number(pageLayouts)));
        QStringList shown;
        int height = 0;
        for (MarkdownView *view : narrative->views()) {
            shown << view->text();
            height += view->heightForWidth(700);
        }
        QCOMPARE(shown.join('\n'), text);
        const int whole = MarkdownView(text).heightForWidth(700);
        QVERIFY2(std::abs(height - whole) <= int(shown.size()), qPrintable(QStringLiteral("%1 vs %2").arg(height).arg(whole)));
        // The same text again (a new snapshot of the report) comes back whole at once.
        QCOMPARE(ReportNarrative(text, true).views().size(), shown.size());
    }

    void longLinesAndTablesInSlices_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("one line") << int(HostedReports::HugeShape::oneLine);
        QTest::newRow("a table of 3 000 rows") << int(HostedReports::HugeShape::table);
    }

    // The shapes no slice of the usual size holds: a long paragraph line is cut after a
    // sentence into pieces of about a slice, each a line of its own that reads as a paragraph
    // (no run of bold or code split); a long table is a slice alone, drawn by the table that lays
    // out the rows in sight. Every character is in a slice, in order.
    void longLinesAndTablesInSlices()
    {
        QFETCH(int, shape);
        const QString text = HostedReports::hugeNarrative(HostedReports::HugeShape(shape));
        const QStringList slices = ReportNarrative::slices(text);
        QVERIFY(slices.size() > 1);
        if (HostedReports::HugeShape(shape) == HostedReports::HugeShape::oneLine) {
            QCOMPARE(slices.join(QString()), text);
            for (const QString &slice : slices) {
                QVERIFY(slice.size() <= 2 * ReportNarrative::kSliceChars);
                QVERIFY2(slice == slices.first() || slice.at(0).isLetter(), qPrintable(slice.left(40)));
                QVERIFY2(slice == slices.last() || slice.endsWith(". "), qPrintable(slice.right(40)));
                QCOMPARE(slice.count(QStringLiteral("**")) % 2, 0);
                QCOMPARE(SimpleMarkdown::read(slice).size(), 1);
                QCOMPARE(SimpleMarkdown::read(slice).first().kind, SimpleMarkdown::Block::Kind::Paragraph);
            }
        } else {
            QCOMPARE(slices.join('\n'), text);
            QCOMPARE(slices.size(), 3);
            QVERIFY(slices.at(1).startsWith(QStringLiteral("| Day | Ad group |")));
            QCOMPARE(slices.at(1).count('\n'), 3001);
            ReportNarrative narrative(text, false);
            QTRY_VERIFY(narrative.isComplete());
            QCOMPARE(narrative.tables().size(), 1);
            QCOMPARE(narrative.tables().first()->rowCount(), 3001);
            QCOMPARE(narrative.views().size(), 2);
        }
    }

    // Shown, the pieces of a long line read as the line written: each ends with a whole line (so
    // the line breaks fall where one paragraph's would, as many lines as one layout of the whole
    // line), the next piece follows with no paragraph gap, and together they hold the line. A new
    // width cuts them again.
    void longLinePiecesReadAsOneParagraph()
    {
        QString text;
        for (int i = 1; text.size() < 3 * ReportNarrative::kSliceChars; ++i)
            text += QStringLiteral("Week %1 held its pace as **spend rose** on search while the cost per result eased. ").arg(i);
        text += QStringLiteral("The end.");
        QWidget host;
        host.resize(700, 800);
        auto *narrative = new ReportNarrative(text, false, &host);
        for (const int width : {600, 430}) {
            narrative->setGeometry(0, 0, width, 600);
            host.show();
            QTRY_VERIFY(narrative->isSettled());
            const QList<MarkdownView *> pieces = narrative->views();
            QVERIFY(pieces.size() > 1);
            QString joined;
            int lines = 0;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                joined += pieces.at(i)->text();
                lines += pieces.at(i)->layoutFor(width)->pieces().front().layout->lineCount();
                if (i > 0) {
                    QCOMPARE(pieces.at(i)->geometry().top(),
                             pieces.at(i - 1)->geometry().bottom() + 1 - int(2 * MarkdownLayout::kParagraphPad));
                    QCOMPARE(pieces.at(i)->text().count(QStringLiteral("**")) % 2, 0);
                }
            }
            QCOMPARE(joined, text);
            MarkdownView one(text);
            QCOMPARE(lines, one.layoutFor(width)->pieces().front().layout->lineCount());
        }
    }

    // The offset in the Markdown of a shown character: past the markers of the runs before it,
    // none inside a run.
    void sourceOffsets_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QStringLiteral("abc def") << 4 << 4;
        QTest::newRow("after bold") << QStringLiteral("a **bc** de") << 5 << 9;
        QTest::newRow("inside bold") << QStringLiteral("a **bc** de") << 3 << -1;
        QTest::newRow("after code") << QStringLiteral("`x` y") << 2 << 4;
        QTest::newRow("the bold's first letter") << QStringLiteral("a **bc** de") << 2 << -1;
    }

    void sourceOffsets()
    {
        QFETCH(QString, markdown);
        QFETCH(int, shown);
        QFETCH(int, expected);
        QCOMPARE(ReportNarrative::sourceOffset(markdown, shown), qsizetype(expected));
    }

    // The long table's view draws as the narrative's other tables (one line a row) and copies
    // what is selected: cells apart by tabs, rows by line breaks, without their markers. It reads
    // its rows from the narrative's text between the table's ends, as the reader would: Windows
    // line ends, escaped pipes, rows short of cells or with cells to spare.
    void longTableSelectsAndCopies()
    {
        const QString before = QStringLiteral("Intro\n\n");
        const QString table = QStringLiteral("| A | B |\r\n|---|---:|\r\n| **one** | `1` |\n| two \\| three | 2 | extra |\n| four |");
        const QString text = before + table + QStringLiteral("\n\nAfter the table.");
        const SimpleMarkdown::Block read = SimpleMarkdown::read(table).first();
        QCOMPARE(read.rows.size(), 3);
        ReportNarrativeTable view(text, before.size(), before.size() + table.size());
        view.resize(400, view.heightForWidth(400));
        QCOMPARE(view.rowCount(), 4);
        view.selectAll();
        QStringList expected{QStringLiteral("A\tB")};
        for (const QStringList &row : read.rows)
            expected << SimpleMarkdown::plainText(row.at(0)) + QLatin1Char('\t') + SimpleMarkdown::plainText(row.at(1));
        QCOMPARE(view.selectedText(), expected.join(QLatin1Char('\n')));
        QCOMPARE(view.selectedText(), QStringLiteral("A\tB\none\t1\ntwo | three\t2\nfour\t"));
    }

    void longTableDrawsAndHits()
    {
        const QString table = QStringLiteral("| A | B |\n|---|---:|\n| **one** | `1` |\n| two | 2 |");
        ReportNarrativeTable view(table, 0, table.size());
        view.resize(400, view.heightForWidth(400));
        QCOMPARE(view.rowCount(), 3);
        const int rowHeight = int(view.rowHeight());
        QCOMPARE(view.heightForWidth(100), view.heightForWidth(900));
        view.selectAll();
        QCOMPARE(view.selectedText(), QStringLiteral("A\tB\none\t1\ntwo\t2"));
        QCOMPARE(view.text({1, 1, 0}, {2, 0, 2}), QStringLiteral("1\ntw"));
        QCOMPARE(view.hitTest(QPointF(5, MarkdownLayout::kTableGap + rowHeight * 2.5)).row, 2);
        QTRY_VERIFY(view.isMeasured());
        QVERIFY(!view.grab().isNull());
        QVERIFY(view.shapedCells() > 0);
    }

    // A long table meets a narrow narrative as its paper copy does: the note wraps between its
    // words (a word wider than the column alone is broken inside), so that the table fits the
    // width and every character of the note is on one of its lines; the figures keep one line
    // each; the row is as tall as its lines, the rows below it move down, and a point on the
    // note's last line hits that line.
    void longTableWrapsItsNotes()
    {
        const QString word = QStringLiteral("Averyveryverylongreferencewithoutanyblankinitatall");
        const QString note = QStringLiteral("Spend rose on the search campaigns while the cost per result eased, so the "
                                            "budget moved from display to search for the rest of the week ")
            + word + word + QStringLiteral(" and held there.");
        const QString table = QStringLiteral("| Day | Spend | Change | Note |\n|---|---:|---:|---|\n| Monday | $1,234.50 | -12.5% | ")
            + note + QStringLiteral(" |\n| Tuesday | $980 | +3.1 pp | short |");
        ReportNarrativeTable view(table, 0, table.size());
        QCOMPARE(view.rowCount(), 3);
        constexpr int kWidth = 360;
        view.resize(kWidth, view.heightForWidth(kWidth));
        view.show();
        QVERIFY(view.isFigureColumn(1) && view.isFigureColumn(2));
        QVERIFY(!view.isFigureColumn(0) && !view.isFigureColumn(3));
        QVERIFY2(view.contentWidth() <= kWidth, qPrintable(QString::number(view.contentWidth())));

        const QTextLayout &cell = view.layoutOf(1, 3);
        const QString plain = cell.text();
        QCOMPARE(plain, note);
        QVERIFY(cell.lineCount() > 3);
        QString laid;
        const qsizetype wordAt = plain.indexOf(word);
        for (int i = 0; i < cell.lineCount(); ++i) {
            const QTextLine line = cell.lineAt(i);
            laid += plain.mid(line.textStart(), line.textLength());
            QVERIFY(line.naturalTextWidth() <= view.columnWidths().at(3) + 0.5);
            // A line starts after a blank, or inside the word too long for any line.
            const int start = line.textStart();
            QVERIFY2(i == 0 || plain.at(start - 1) == QLatin1Char(' ') || (start > wordAt && start < wordAt + 2 * word.size()),
                     qPrintable(plain.mid(start, 20)));
        }
        QCOMPARE(laid, plain);
        for (const int column : {1, 2})
            QCOMPARE(view.layoutOf(1, column).lineCount(), 1);

        QVERIFY(!view.grab().isNull()); // painting shapes the rows in sight
        const qreal lineHeight = view.rowHeight() - 1 - 2 * MarkdownLayout::kCellPadY;
        QCOMPARE(view.rowHeightOf(1), 1 + 2 * MarkdownLayout::kCellPadY + cell.lineCount() * lineHeight);
        QCOMPARE(view.rowTop(2), view.rowTop(1) + view.rowHeightOf(1));
        QCOMPARE(view.rowHeightOf(2), view.rowHeight());
        QCOMPARE(view.heightForWidth(kWidth), int(std::ceil(2 * MarkdownLayout::kTableGap + view.rowTop(3) + 1)));
        QVERIFY(view.heightForWidth(2400) < view.heightForWidth(kWidth)); // wide enough, one line a row

        const qreal y = MarkdownLayout::kTableGap + view.rowTop(1) + 1 + MarkdownLayout::kCellPadY + (cell.lineCount() - 0.5) * lineHeight;
        const ReportNarrativeTable::Position hit = view.hitTest(QPointF(kWidth - 30, y));
        QCOMPARE(hit.row, 1);
        QCOMPARE(hit.column, 3);
        QVERIFY(hit.offset >= cell.lineAt(cell.lineCount() - 1).textStart());
        QCOMPARE(view.hitTest(QPointF(5, MarkdownLayout::kTableGap + view.rowTop(2) + 4)).row, 2);
        view.selectAll();
        QVERIFY(view.selectedText().contains(note));
    }

    // A shorter table in the narrative wraps its notes the same way; a reply's table in the chat
    // keeps its columns whole and scrolls sideways.
    void narrativeTableWrapsWhereReplyScrolls()
    {
        const QString note = QStringLiteral("The cost per result eased through the week as the budget moved from display to search.");
        const QString text = QStringLiteral("Intro\n\n| Campaign | Spend | Note |\n|---|---:|---|\n| Spring | $1,200 | ") + note
            + QStringLiteral(" |\n\nAfter.");
        constexpr int kWidth = 340;
        QWidget host;
        host.resize(kWidth, 600);
        auto *narrative = new ReportNarrative(text, true, &host);
        narrative->setGeometry(0, 0, kWidth, 600);
        host.show();
        QTRY_VERIFY(narrative->isSettled());
        QCOMPARE(narrative->tables().size(), 0);
        const std::shared_ptr<const MarkdownLayout> shown = narrative->views().first()->layoutFor(kWidth);
        QCOMPARE(shown->tables().size(), 1);
        QVERIFY(shown->tables().first().contentWidth <= kWidth);
        int noteLines = 0, spendLines = 0;
        for (const MarkdownLayout::Piece &piece : shown->pieces()) {
            if (piece.layout && piece.layout->text() == note)
                noteLines = piece.layout->lineCount();
            if (piece.layout && piece.layout->text() == QStringLiteral("$1,200"))
                spendLines = piece.layout->lineCount();
        }
        QVERIFY(noteLines > 1);
        QCOMPARE(spendLines, 1);
        const MarkdownLayout::Table &table = shown->tables().first();
        QVERIFY(table.rowTops.at(1) - table.rowTops.at(0) < table.contentHeight - table.rowTops.at(1)); // the row is taller

        MarkdownView reply(text.mid(7));
        QVERIFY(reply.layoutFor(kWidth)->tables().first().contentWidth > kWidth);

        // A table too long for a slice: once its rows' heights are shaped, it stands at its true
        // height and the text after it below it.
        QString rows;
        for (int r = 1; rows.size() <= ReportNarrative::kSliceChars; ++r)
            rows += QStringLiteral("| Group %1 | $%2 | %3 |\n").arg(r).arg(r * 10).arg(note);
        auto *longer = new ReportNarrative(QStringLiteral("| Campaign | Spend | Note |\n|---|---:|---|\n") + rows
                                               + QStringLiteral("\nAfter."), false, &host);
        longer->setGeometry(0, 0, kWidth, 600);
        longer->show();
        QTRY_VERIFY(longer->isSettled() && longer->tables().size() == 1 && longer->tables().first()->isShaped());
        const ReportNarrativeTable *big = longer->tables().first();
        QTRY_COMPARE(big->height(), big->heightForWidth(kWidth));
        QVERIFY(big->heightForWidth(kWidth) > big->rowCount() * 2 * big->rowHeight()); // the notes wrap
        QCOMPARE(longer->views().last()->geometry().top(), big->geometry().bottom() + 1);
    }

    // A long table whose later rows are unlike its first ones (their notes wrap) settles its
    // height turns after the narrative is whole, as its rows are shaped: each change reaches the
    // page, which follows it, and nothing below the narrative overlaps the table.
    void tableHeightReachesThePage()
    {
        const QString text = HostedReports::hugeNarrative(HostedReports::HugeShape::table);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(520, 600);
        auto *host = new QWidget;
        auto *column = new QVBoxLayout(host);
        auto *narrative = new ReportNarrative(text, false, host);
        column->addWidget(narrative);
        auto *below = new QWidget(host);
        below->setFixedHeight(10);
        column->addWidget(below);
        column->addStretch(1);
        area.setWidget(host);
        area.show();
        QTRY_VERIFY(narrative->tables().size() == 1);
        ReportNarrativeTable *table = narrative->tables().first();
        QSignalSpy changed(table, &ReportNarrativeTable::heightChanged);
        QTRY_VERIFY(narrative->isSettled());
        const qsizetype changesBefore = changed.size();
        QTRY_VERIFY_WITH_TIMEOUT(table->isShaped(), 60000);
        QTRY_COMPARE(table->height(), table->heightForWidth(table->width()));
        QVERIFY(changed.size() > changesBefore); // rows shaped after the narrative was whole moved its height
        QTRY_COMPARE(narrative->height(), narrative->heightForWidth(narrative->width()));
        QCOMPARE(narrative->views().last()->geometry().top(), table->geometry().bottom() + 1);
        QVERIFY(narrative->views().last()->geometry().bottom() < narrative->height());
        QTRY_VERIFY2(below->y() > narrative->geometry().bottom(),
                     qPrintable(QStringLiteral("%1 vs %2").arg(below->y()).arg(narrative->geometry().bottom())));
        QVERIFY(host->height() > below->geometry().bottom());
    }

    // A narrative of the most a report holds opens with its first slice alone: the sections
    // under it and the proposals come on later turns, the proposals a few at a time. The
    // store's first snapshot, the same report, changes nothing; a snapshot that renames the
    // report builds the figures again around the same narrative, still coming in slices.
    void hugeNarrativeOpens()
    {
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.pendingActions = 7;
        sample.decidedActions = 2;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        QString text;
        while (text.size() < 190'000)
            text += HostedReports::sampleNarrative(QStringLiteral("Harbor Goods")) + QStringLiteral("\n\n");
        ws.serverReport(id).updateNow(QVariantMap{{"content", text}});
        ws.actAs("member");
        ArticleFixture f(ws);
        f.open(ws, id);
        ReportArticle *article = f.article();
        const QPointer<ReportNarrative> narrative = article->findChild<ReportNarrative *>();
        QVERIFY(narrative && !narrative->isComplete());
        QCOMPARE(narrative->views().size(), 1);
        QVERIFY(!article->shownSections().contains(QStringLiteral("report-entities")));
        QVERIFY(article->cards().isEmpty());

        // Turn by turn, no more than three new cards at once, after the sections above them.
        const QDeadlineTimer deadline(60'000);
        while (article->cards().size() < 7 && !deadline.hasExpired()) {
            const qsizetype before = article->cards().size();
            QCoreApplication::processEvents(); // one turn
            QVERIFY2(article->cards().size() - before <= 3, qPrintable(QString::number(article->cards().size() - before)));
            if (article->cards().size() > 0)
                QVERIFY(article->shownSections().contains(QStringLiteral("report-entities")));
        }
        QCOMPARE(article->cards().size(), 7);
        QTRY_VERIFY(article->shownSections().contains(QStringLiteral("report-audit")));
        QCOMPARE(article->figureBuilds(), 1);

        ws.serverReport(id).updateNow(QVariantMap{{"title", "Renamed"}});
        QTRY_COMPARE(f.view->report().title, QStringLiteral("Renamed"));
        QCOMPARE(article->figureBuilds(), 2);
        QVERIFY(narrative);
        QCOMPARE(narrative->parentWidget(), article->summary());
        QCOMPARE(article->findChildren<ReportNarrative *>().size(), 1);
        QTRY_VERIFY(narrative->isComplete());
        QStringList shown;
        for (MarkdownView *view : narrative->views())
            shown << view->text();
        QCOMPARE(shown.join('\n'), text);
        QTRY_COMPARE(article->cards().size(), 7);
        // The sections held below the narrative come on the turns after it is whole.
        QTRY_COMPARE(article->shownSections(), (QStringList{"report-alerts", "report-kpi-strip", "report-summary", "report-pacing", "report-platforms",
                                                            "report-entities", "report-recommendations", "report-audit", "report-knowledge"}));
    }

    void sectionsPerMode()
    {
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.withGaps = true;
        sample.pacePct = 62.5;
        sample.decidedActions = 3;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        HostedReports::Sample failedSample;
        failedSample.status = "failed";
        const QString failed = ws.hosted.write("p1", ws.member, failedSample);
        ws.actAs("member");
        ArticleFixture f(ws);
        f.open(ws, id);
        QTRY_VERIFY(f.article() && !f.article()->cards().isEmpty());
        ReportArticle *article = f.article();
        QCOMPARE(article->shownSections(),
                 (QStringList{"report-alerts", "report-kpi-strip", "report-summary", "report-pacing", "report-platforms", "report-entities",
                              "report-recommendations", "report-audit", "report-knowledge"}));
        QCOMPARE(article->audit()->subtitle(), QStringLiteral("1 applied · 1 rejected · 1 failed"));
        QCOMPARE(article->recommendationsSubtitle(),
                 QStringLiteral("Each change runs through the platform’s API once you approve it. Rejecting one never affects the others."));

        f.view->toggleClientView();
        article = f.article();
        QCOMPARE(article->shownSections(), (QStringList{"report-client-banner", "report-alerts", "report-kpi-strip", "report-summary",
                                                        "report-pacing", "report-platforms", "report-entities"}));
        const auto *narrative = article->summary()->findChild<MarkdownView *>();
        QVERIFY(narrative && !narrative->text().contains("Recommended optimisations"));

        f.view->startEditing(); // client view goes off
        QVERIFY(!f.view->clientView());
        QCOMPARE(f.article()->shownSections(), QStringList{"report-edit-panel"});
        f.view->stopEditing();
        QVERIFY(f.article()->shownSections().contains("report-recommendations"));

        delete f.view;
        f.open(ws, failed);
        QTRY_VERIFY(f.article());
        const QWidget *error = f.article()->summary()->findChild<QWidget *>("report-error");
        QVERIFY(error);
        QStringList lines;
        for (const DsText *line : error->findChildren<DsText *>())
            lines << line->text();
        QCOMPARE(lines, (QStringList{"The ad platforms did not answer in time.", "Retry later."}));
        QCOMPARE(f.article()->shownSections().first(), QStringLiteral("report-summary"));
    }

    void decidingThroughTheFixture()
    {
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.pendingActions = 2;
        sample.decidedActions = 3;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        ws.actAs("member");
        ArticleFixture f(ws);
        f.open(ws, id);
        QTRY_COMPARE(f.article() ? f.article()->cards().size() : 0, 2);
        ReportArticle *article = f.article();
        const int figureBuilds = article->figureBuilds();

        // Approving needs the hosted service: the card stays pending, the notice says why.
        AgentProposal *first = article->cards().at(0).second;
        const QPointer<AgentCard> untouched = article->cards().at(1).second->findChild<AgentCard *>();
        QVERIFY(untouched);
        first->approveButton()->click();
        QVERIFY(article->isDeciding("action_1"));
        QVERIFY(first->options().busy);
        QTRY_COMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().startsWith("Could not approve the optimisation: Approving applies the change on the ad platform"),
                 qPrintable(f.notices.first()));
        QVERIFY(!article->isDeciding("action_1"));
        QCOMPARE(article->cards().size(), 2);
        QVERIFY(untouched); // the other card, whose action did not change, was not built again

        // Rejecting works locally: the card leaves, the audit counts it. Both at once.
        article->cards().at(0).second->rejectButton()->click();
        article->cards().at(1).second->rejectButton()->click();
        QVERIFY(article->isDeciding("action_1") && article->isDeciding("action_2"));
        QTRY_VERIFY(article->cards().isEmpty());
        QTRY_COMPARE(article->audit()->subtitle(), QStringLiteral("1 applied · 3 rejected · 1 failed"));
        QCOMPARE(article->recommendationsSubtitle(), QStringLiteral("Every proposal on this report has been decided."));
        QCOMPARE(article->figureBuilds(), figureBuilds); // new action lists leave the figures alone
        QCOMPARE(f.notices.size(), 1);

        // With the hosted service played by the fixture, approval completes: "Applied".
        const QString second = ws.hosted.write("p1", ws.member, sample);
        ws.hosted.install(ws.server->registry());
        delete f.view;
        f.open(ws, second);
        QTRY_COMPARE(f.article() ? f.article()->cards().size() : 0, 2);
        f.article()->cards().at(0).second->approveButton()->click();
        QTRY_COMPARE(f.article()->cards().size(), 1);
        QTRY_COMPARE(f.article()->audit()->subtitle(), QStringLiteral("2 applied · 1 rejected · 1 failed"));
    }

    // Return twice on the first card's Approve, by Tab: the busy button keeps the keyboard, the
    // second Return does nothing, and the other card is never decided.
    void doubleReturnDecidesOnlyTheFirstCard()
    {
        button_keys::install(QCoreApplication::instance()); // Return presses buttons, as in the program
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.pendingActions = 2;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        ws.actAs("member");
        ArticleFixture f(ws);
        ArticleGate gate;
        f.service.decideGate = &gate;
        f.open(ws, id);
        QTRY_COMPARE(f.article() ? f.article()->cards().size() : 0, 2);
        ReportArticle *article = f.article();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        AgentProposal *first = article->cards().at(0).second;
        const QString firstId = article->cards().at(0).first, secondId = article->cards().at(1).first;
        first->approveButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->approveButton()->hasFocus());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(article->isDeciding(firstId));
        QVERIFY(first->approveButton()->isBusy());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->approveButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!article->isDeciding(secondId));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->approveButton()));

        emit gate.opened();
        QTRY_VERIFY(!article->isDeciding(firstId));
        const auto lifecycle = [&](const QString &action) {
            return ws.serverReport(id).collection("actions").doc(action).getNow().data().value("lifecycle").toString();
        };
        QCOMPARE(lifecycle(secondId), QStringLiteral("awaiting_approval"));
        QCOMPARE(article->cards().size(), 2);
    }

    // Return twice on the first card's Reject, as a hand presses it: the card goes and the keyboard
    // moves on to the next card before the second Return is handled, which decides nothing there.
    // A Return of its own, after the double-click interval, does.
    void doubleReturnOnRejectDecidesOnlyTheFirstCard()
    {
        button_keys::install(QCoreApplication::instance());
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.pendingActions = 2;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        ws.actAs("member");
        ArticleFixture f(ws);
        f.open(ws, id);
        QTRY_COMPARE(f.article() ? f.article()->cards().size() : 0, 2);
        ReportArticle *article = f.article();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        const QString secondId = article->cards().at(1).first;
        const QPointer<AgentProposal> second = article->cards().at(1).second;
        article->cards().at(0).second->rejectButton()->setFocus(Qt::TabFocusReason);

        const ulong at = 100000;
        timed_presses::keyAt(f.window.windowHandle(), Qt::Key_Return, at);
        QTRY_COMPARE(article->cards().size(), 1);
        QTRY_VERIFY(second && second->isAncestorOf(QApplication::focusWidget()));
        timed_presses::keyAt(f.window.windowHandle(), Qt::Key_Return, at + 60);
        QVERIFY(!article->isDeciding(secondId));
        QCoreApplication::processEvents();
        QCOMPARE(article->cards().size(), 1);

        timed_presses::keyAt(f.window.windowHandle(), Qt::Key_Return, at + 60 + ulong(QApplication::doubleClickInterval()));
        QVERIFY(article->isDeciding(secondId) || article->cards().isEmpty());
    }

    void decisionFailuresAndTheViewGone()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        ArticleFixture f(ws);
        f.service.decideFailure = ServerFunctionError("deadline-exceeded", "deadline-exceeded", QVariantMap{{"stack", "at frame 1"}});
        f.open(ws, id);
        QTRY_COMPARE(f.article() ? f.article()->cards().size() : 0, 1);
        f.article()->cards().at(0).second->approveButton()->click();
        QTRY_COMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().contains("not confirmed"), qPrintable(f.notices.first()));
        QCOMPARE(f.article()->cards().size(), 1); // the card follows the stream

        f.service.decideFailure = ServerFunctionError("internal", "The platform refused.", QVariantMap{{"stack", "at frame 1"}});
        f.article()->cards().at(0).second->rejectButton()->click();
        QTRY_COMPARE(f.notices.size(), 2);
        QCOMPARE(f.notices.last(), QStringLiteral("Could not reject the optimisation: The platform refused."));

        // The view goes while the decision is on its way: it completes without a notice.
        f.service.decideFailure.reset();
        ArticleGate gate;
        f.service.decideGate = &gate;
        // A press of its own, not the rest of a double press on the same Reject.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        f.article()->cards().at(0).second->rejectButton()->click();
        delete f.view;
        emit gate.opened();
        QTRY_COMPARE(ws.serverReport(id).collection("actions").doc("action_1").getNow().data().value("lifecycle").toString(),
                     QStringLiteral("rejected"));
        QCOMPARE(f.notices.size(), 2);
    }

    void editSaveAndRestoreThroughTheStore()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        ArticleFixture f(ws);
        f.open(ws, id);
        QTRY_VERIFY(f.article());
        QVERIFY(!f.view->offersRestore());
        const QVariantMap aiMetrics = ws.report(id).value("metrics").toMap();
        QVERIFY(aiMetrics.value("Spend").toString().startsWith("$"));
        f.view->startEditing();
        ReportEditPanel *panel = f.article()->editPanel();
        QVERIFY(panel);
        for (int i = 0; i < panel->rowCount(); ++i) {
            if (panel->labelField(i)->text() == "Spend")
                panel->valueField(i)->setText("1500");
        }
        panel->addMetric();
        panel->labelField(panel->rowCount() - 1)->setText("ROAS");
        panel->valueField(panel->rowCount() - 1)->setText("3.2");
        const QString narrative = panel->narrative() + "\n\nA line for the client.";
        static_cast<QPlainTextEdit *>(panel->narrativeField()->editor())->setPlainText(narrative);
        panel->saveButton()->click();
        QTRY_VERIFY(f.notices.contains("Report overrides saved"));
        QVERIFY(!f.view->editing());
        QTRY_VERIFY(f.view->report().manuallyEdited);
        const QVariantMap stored = ws.report(id);
        QCOMPARE(stored.value("metrics").toMap().value("Spend"), QVariant(qlonglong(1500)));
        QCOMPARE(stored.value("metrics").toMap().value("ROAS"), QVariant(3.2));
        QCOMPARE(stored.value("content").toString(), narrative);
        QCOMPARE(stored.value("originalMetrics").toMap(), aiMetrics);
        QVERIFY(stored.contains("editedAt") && stored.value("editedByUid") == ws.member);
        QVERIFY(f.view->offersRestore());
        // However the header wraps, the dot before "Restore original" stays on the link's row.
        const auto dotOnTheLinksRow = [&] {
            const DsText *dot = nullptr, *link = nullptr;
            for (const DsText *t : f.view->findChildren<DsText *>()) {
                if (t->text() == "·")
                    dot = t;
                else if (t->text() == "Restore original")
                    link = t;
            }
            if (!dot || !link)
                return false;
            const int row = link->mapTo(f.view, QPoint(0, link->height() / 2)).y();
            return dot->mapTo(f.view, QPoint()).y() <= row && row <= dot->mapTo(f.view, QPoint(0, dot->height())).y();
        };
        for (int width = 360; width <= 1000; width += 8) {
            f.view->resize(width, 700);
            QTest::qWait(1);
            QVERIFY2(dotOnTheLinksRow(), qPrintable(QString::number(width)));
        }
        f.view->resize(f.window.size());
        // The strip shows the edited figures, in key order.
        auto *strip = f.view->findChild<ReportKpiStrip *>();
        QTRY_VERIFY(strip && strip->form() == ReportKpiForm::flatRoomy);
        QCOMPARE(f.view->findChild<ReportKpiStrip *>()->flatCards().first(), "CPA: " + aiMetrics.value("CPA").toString());
        QVERIFY(f.view->findChild<ReportKpiStrip *>()->flatCards().contains("Spend: 1500"));

        // Restore: Cancel changes nothing; Restore brings the AI version back.
        emit f.view->restoreRequested();
        auto *dialog = f.window.findChild<ModalOverlay *>("restore-original-dialog");
        QTRY_VERIFY((dialog = f.window.findChild<ModalOverlay *>("restore-original-dialog")));
        for (BriskoButton *b : dialog->findChildren<BriskoButton *>())
            if (b->text() == "Cancel")
                b->click();
        QTRY_VERIFY(!f.window.findChild<ModalOverlay *>("restore-original-dialog") || !f.window.findChild<ModalOverlay *>("restore-original-dialog")->isOpen());
        QVERIFY(ws.report(id).value("manuallyEdited").toBool());
        f.view->startEditing(); // an edit in progress is dropped by a restore
        emit f.view->restoreRequested();
        QTRY_VERIFY((dialog = f.window.findChild<ModalOverlay *>("restore-original-dialog")) && dialog->isOpen());
        for (BriskoButton *b : dialog->findChildren<BriskoButton *>())
            if (b->text() == "Restore")
                b->click();
        QTRY_VERIFY(f.notices.contains("Restored original AI report"));
        QVERIFY(!f.view->editing());
        const QVariantMap restored = ws.report(id);
        QCOMPARE(restored.value("metrics").toMap(), aiMetrics);
        QVERIFY(!restored.value("manuallyEdited").toBool());
        QVERIFY(!restored.contains("editedAt") && !restored.contains("editedByUid"));
        QVERIFY(restored.contains("originalContent") && restored.contains("originalMetrics"));
    }

    void failingActionsStream()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        ArticleFixture f(ws);
        f.service.scriptActions = true;
        f.open(ws, id);
        QTRY_VERIFY(f.article() && f.service.onActionsError);
        ReportArticle *article = f.article();
        // Failing before any list: an error line, never the claim that there is nothing to do.
        f.service.onActionsError(cloud::Error("unavailable", "lost"));
        QVERIFY(f.view->actionsFailed());
        QVERIFY(article->recommendationsText().isEmpty());
        QVERIFY(article->findChild<DsText *>("report-actions-error")->isVisibleTo(article));
        // It opens again after a pause, and the list it brings shows.
        QTRY_COMPARE(f.service.actionListens, 2);
        f.service.onActions({action("a1", ActionLifecycle::awaitingApproval, 1)});
        QCOMPARE(article->cards().size(), 1);
        QVERIFY(!article->findChild<DsText *>("report-actions-error")->isVisibleTo(article));
        // Failing with a list held keeps the cards.
        f.service.onActionsError(cloud::Error("unavailable", "lost"));
        QCOMPARE(article->cards().size(), 1);
        QVERIFY(article->findChild<DsText *>("report-actions-error")->isVisibleTo(article));
        QTRY_COMPARE(f.service.actionListens, 3);
    }

    // A new list changes only what differs: an action being applied turns its buttons, a renamed
    // one is built again, a decided one leaves for the audit.
    void newListsChangeOnlyWhatDiffers()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        ArticleFixture f(ws);
        f.service.scriptActions = true;
        f.open(ws, id);
        QTRY_VERIFY(f.article() && f.service.onActions);
        ReportArticle *article = f.article();
        f.service.onActions({action("a1", ActionLifecycle::awaitingApproval, 1), action("a2", ActionLifecycle::awaitingApproval, 2)});
        QCOMPARE(article->cards().size(), 2);
        const auto builtCard = [&](int i) { return QPointer<AgentCard>(article->cards().at(i).second->findChild<AgentCard *>()); };
        const QPointer<AgentCard> first = builtCard(0), second = builtCard(1);

        f.service.onActions({action("a1", ActionLifecycle::executing, 1), action("a2", ActionLifecycle::awaitingApproval, 2)});
        QVERIFY(first && second);
        QCOMPARE(builtCard(0), first);
        AgentProposal *applying = article->cards().at(0).second;
        QVERIFY(applying->approveButton()->isBusy() && !applying->rejectButton()->isEnabled());
        QVERIFY(!article->cards().at(1).second->approveButton()->isBusy());

        AgentAction renamed = action("a2", ActionLifecycle::awaitingApproval, 2);
        renamed.title = QStringLiteral("Raise the Retargeting budget");
        f.service.onActions({action("a1", ActionLifecycle::executing, 1), renamed});
        QVERIFY(first && !second);
        QCOMPARE(article->cards().at(1).second->options().title, renamed.title);

        f.service.onActions({action("a1", ActionLifecycle::completed, 1, 10), renamed});
        QCOMPARE(article->cards().size(), 1);
        QCOMPARE(article->cards().at(0).first, QStringLiteral("a2"));
        QCOMPARE(article->audit()->subtitle(), QStringLiteral("1 applied · 0 rejected · 0 failed"));
    }

    void newSnapshotKeepsScrollAndThePanel()
    {
        ReportWorkspace ws;
        HostedReports::Sample sample;
        sample.entities = 25;
        const QString id = ws.hosted.write("p1", ws.member, sample);
        ws.actAs("member");
        ArticleFixture f(ws);
        f.window.resize(900, 500);
        f.open(ws, id);
        f.view->resize(900, 500);
        QTRY_VERIFY(f.article() && !f.article()->cards().isEmpty());
        auto *scroll = f.view->findChild<QScrollArea *>();
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 600);
        scroll->verticalScrollBar()->setValue(600);
        const int builds = f.article()->figureBuilds();
        ws.serverReport(id).updateNow(QVariantMap{{"title", "Renamed"}});
        QTRY_VERIFY(f.article()->figureBuilds() > builds);
        QTRY_COMPARE(f.view->report().title, QStringLiteral("Renamed"));
        // Once the new sections are laid out, the view is where the reader left it.
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), 600);
        // The entity table scrolls sideways in a narrow window.
        auto *table = f.view->findChild<ReportEntityTable *>();
        QVERIFY(table && table->scrollArea());
        QCOMPARE(table->scrollArea()->widget()->width(), ReportEntityTable::kTableWidth);
        QTRY_VERIFY(table->scrollArea()->horizontalScrollBar()->maximum() > 0);
        // An upright wheel over the table goes on to the page (the table leaves it unaccepted);
        // a sideways one moves the table.
        // The same over the table's sideways bar, which the page's scrolling brings under the pointer.
        QScrollBar *bar = table->scrollArea()->horizontalScrollBar();
        const auto wheel = [&](QWidget *target, QPoint delta) {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            return event.isAccepted();
        };
        for (QWidget *target : {table->scrollArea()->viewport(), static_cast<QWidget *>(bar)}) {
            bar->setValue(0);
            QVERIFY(!wheel(target, QPoint(0, -120)));
            QCOMPARE(bar->value(), 0);
            QVERIFY(wheel(target, QPoint(-120, 0)));
            QVERIFY(bar->value() > 0);
        }

        // While editing, a new snapshot leaves the typed values alone.
        f.view->startEditing();
        ReportEditPanel *panel = f.article()->editPanel();
        panel->valueField(0)->setText("typed");
        ws.serverReport(id).updateNow(QVariantMap{{"title", "Renamed again"}});
        QTRY_COMPARE(f.view->report().title, QStringLiteral("Renamed again"));
        QCOMPARE(f.article()->editPanel(), panel);
        QCOMPARE(panel->valueField(0)->text(), QStringLiteral("typed"));
    }
};

QTEST_MAIN(TestReportArticle)
#include "test_report_article.moc"
