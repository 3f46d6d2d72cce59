#include "tests/features/reports/hosted_reports.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/field_value.h"
#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace server;

namespace {

QString labelOf(const QString &type)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("weekly"), QStringLiteral("Weekly Report")},
        {QStringLiteral("monthly"), QStringLiteral("Monthly Report")},
        {QStringLiteral("executive_summary"), QStringLiteral("Executive Summary")},
        {QStringLiteral("campaign_audit"), QStringLiteral("Campaign Audit")},
        {QStringLiteral("creative_audit"), QStringLiteral("Creative Audit")},
        {QStringLiteral("budget_recommendation"), QStringLiteral("Budget Recommendation")},
        {QStringLiteral("performance"), QStringLiteral("Performance Report")},
    };
    return labels.value(type, QStringLiteral("Weekly Report"));
}

QVariant stamp(const QDateTime &time)
{
    return QVariant::fromValue(cloud::Timestamp::fromDateTime(time));
}

QVariantMap pop(double current, double prior)
{
    const double delta = current - prior;
    QVariantMap map{{QStringLiteral("current"), current}, {QStringLiteral("prior"), prior}, {QStringLiteral("delta"), delta}};
    if (prior != 0)
        map.insert(QStringLiteral("deltaPct"), std::round(delta / std::abs(prior) * 1000) / 10);
    return map;
}

// The headline figures the service writes beside a pack: its totals, as the reader sees them.
QVariantMap headlineMetrics(const QVariantMap &pack)
{
    const QVariantMap totals = pack.value(QStringLiteral("totals")).toMap();
    const auto current = [&](const char *key) { return totals.value(QLatin1String(key)).toMap().value(QStringLiteral("current")).toDouble(); };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const double conversions = current("conversions");
    QVariantMap metrics{{QStringLiteral("Spend"), QString(QStringLiteral("$") + english.toString(current("spend"), 'f', 0))},
                        {QStringLiteral("Conversions"), english.toString(conversions, 'f', 0)},
                        {QStringLiteral("ROAS"), QStringLiteral("3.4x")}};
    if (conversions > 0)
        metrics.insert(QStringLiteral("CPA"), QString(QStringLiteral("$") + english.toString(current("cpa"), 'f', 2)));
    return metrics;
}

QString clientNameOf(cloud::Firestore &db, const QString &projectId)
{
    const QString name = db.doc(QStringLiteral("projects/") + projectId).getNow().data().value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("Client") : name;
}

} // namespace

QVariantMap HostedReports::samplePack(int entities, bool withGaps, std::optional<double> pacePct, const QString &entityLevel,
                                     int platformCount)
{
    static const char *const platforms[] = {"meta", "google", "tiktok", "linkedin", "pinterest", "shopify", "snapchat"};
    const int platformsUsed = std::clamp(platformCount, 1, int(std::size(platforms)));
    static const char *const campaignNames[] = {"Spring Sale — Prospecting", "Brand Search", "Retargeting | Cart Abandoners",
                                                "Lookalike 1% Purchasers", "Evergreen Catalogue", "Video Views — Launch",
                                                "Competitor Keywords", "Holiday Bundles", "UGC Creators Test"};
    static const char *const adNames[] = {"Carousel — Bestsellers", "UGC Unboxing 15s", "Static — 20% Off", "Founder Story 30s",
                                          "Reel — Before / After", "Catalogue — Dynamic", "Testimonial Quote", "Lifestyle — Beach",
                                          "Bundle Offer Static"};
    const bool ads = entityLevel == QLatin1String("ad");
    const char *const *names = ads ? adNames : campaignNames;
    constexpr int nameCount = 9;
    QVariantList rows;
    double spend = 0, spendPrior = 0, conversions = 0, conversionsPrior = 0, clicks = 0, impressions = 0;
    for (int i = 0; i < entities; ++i) {
        const double s = 2400.0 / (i + 1) + 35 * (i % 4);
        const double sp = s * (0.8 + 0.05 * (i % 5));
        const double conv = (i % 7 == 5) ? 0 : std::round(s / (28 + 3 * (i % 6)));
        const double convPrior = std::round(conv * 0.9);
        // Ads vary their click-through rate more than campaigns, so the ranking means something.
        const double clk = std::round(s * (ads ? 0.6 + 0.37 * ((i * 7) % 11) : 1.7));
        const double imp = std::round(s * 95);
        spend += s, spendPrior += sp, conversions += conv, conversionsPrior += convPrior, clicks += clk, impressions += imp;
        QString name = QString::fromUtf8(names[i % nameCount]);
        if (i >= nameCount)
            name += QStringLiteral(" #%1").arg(i / nameCount + 1);
        rows << QVariantMap{{QStringLiteral("platform"), QLatin1String(platforms[i % platformsUsed])},
                            {QStringLiteral("entityId"), QStringLiteral("%1_%2").arg(ads ? QStringLiteral("ad") : QStringLiteral("cmp")).arg(i + 1)},
                            {QStringLiteral("entityName"), name},
                            {QStringLiteral("entityLevel"), entityLevel},
                            {QStringLiteral("spend"), pop(s, sp)},
                            {QStringLiteral("conversions"), pop(conv, convPrior)},
                            {QStringLiteral("cpa"), conv > 0 ? QVariant(pop(s / conv, convPrior > 0 ? sp / convPrior : 0)) : QVariant(QVariantMap{})},
                            {QStringLiteral("clicks"), pop(clk, std::round(clk * 0.9))},
                            {QStringLiteral("impressions"), pop(imp, std::round(imp * 0.95))},
                            {QStringLiteral("ctr"), pop(clk / imp * 100, clk / imp * 95)}};
    }
    QVariantMap pack{
        {QStringLiteral("windows"), QVariantMap{{QStringLiteral("label"), QStringLiteral("Last 7 days vs previous 7 days")},
                                                {QStringLiteral("current"), QVariantMap{{QStringLiteral("days"), 7}}},
                                                {QStringLiteral("prior"), QVariantMap{{QStringLiteral("days"), 7}}}}},
        {QStringLiteral("entityLevel"), entityLevel},
        {QStringLiteral("entityCount"), entities},
        {QStringLiteral("totals"), QVariantMap{{QStringLiteral("spend"), pop(spend, spendPrior)},
                                               {QStringLiteral("conversions"), pop(conversions, conversionsPrior)},
                                               {QStringLiteral("cpa"), pop(conversions > 0 ? spend / conversions : 0,
                                                                           conversionsPrior > 0 ? spendPrior / conversionsPrior : 0)},
                                               {QStringLiteral("clicks"), pop(clicks, std::round(clicks * 0.9))},
                                               {QStringLiteral("impressions"), pop(impressions, std::round(impressions * 0.95))}}},
        {QStringLiteral("topEntities"), rows},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("currencies"), QVariantList{QStringLiteral("USD")}},
    };
    if (pacePct) {
        const double expected = spend / (*pacePct / 100);
        pack.insert(QStringLiteral("budgetPacing"),
                    QVariantMap{{QStringLiteral("periodDays"), 7}, {QStringLiteral("dailyBudgetSum"), std::round(expected / 7)},
                                {QStringLiteral("lifetimeBudgetSum"), 0}, {QStringLiteral("expectedSpend"), std::round(expected)},
                                {QStringLiteral("actualSpend"), std::round(spend)}, {QStringLiteral("pacePct"), *pacePct},
                                {QStringLiteral("activeWithBudget"), std::min(entities, 12)}});
    }
    if (withGaps)
        pack.insert(QStringLiteral("errors"), QVariantList{QVariantMap{{QStringLiteral("platform"), QStringLiteral("tiktok")},
                                                                       {QStringLiteral("message"), QStringLiteral("The access token expired.")}}});
    return pack;
}

QString HostedReports::sampleNarrative(const QString &clientName)
{
    return QStringLiteral("## Highlights\n"
                          "Spend held steady for %1 while **conversions rose 11%** and CPA eased.\n"
                          "\n"
                          "- Brand Search kept the lowest CPA of the account.\n"
                          "- Retargeting carried most of the new purchases.\n"
                          "\n"
                          "## What changed\n"
                          "Meta's prospecting audiences widened after the creative refresh; Google's search terms stayed stable.\n"
                          "\n"
                          "## Recommended optimisations\n"
                          "- Move 15% of the Video Views budget to Retargeting.\n"
                          "- Pause the two ads with no conversions this week.\n"
                          "\n"
                          "## Next steps\n"
                          "We will review the new creatives after seven days of delivery.")
        .arg(clientName);
}

void HostedReports::writeActions(const QString &projectId, const QString &reportId, int pending, int decided)
{
    const cloud::CollectionReference actions =
        m_db.collection(QStringLiteral("projects/%1/reports/%2/actions").arg(projectId, reportId));
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - 3600'000;
    static const char *const outcomes[] = {"completed", "rejected", "failed"};
    static const char *const pendingTitles[] = {"Raise the Retargeting budget", "Move 15% of Video Views to Brand Search",
                                                "Pause the two ads without conversions"};
    static const char *const decidedTitles[] = {"Pause Video Views — Launch", "Lower the Brand Search bid cap",
                                                "Raise the Lookalike budget"};
    for (int i = 0; i < pending + decided; ++i) {
        const bool open = i < pending;
        const QString lifecycle = open ? QStringLiteral("awaiting_approval") : QLatin1String(outcomes[(i - pending) % 3]);
        QVariantMap action{
            {QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QString::fromUtf8(open ? pendingTitles[i % 3] : decidedTitles[(i - pending) % 3])},
            {QStringLiteral("lifecycle"), lifecycle},
            {QStringLiteral("confidenceLabel"), QStringLiteral("High confidence")},
            {QStringLiteral("estimateText"), QStringLiteral("≈ +12 conversions / week at the current CPA")},
            {QStringLiteral("diff"), QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Daily budget")},
                                                              {QStringLiteral("value"), QStringLiteral("$%1").arg(60 + 15 * i)},
                                                              {QStringLiteral("isAddition"), true}}}},
            {QStringLiteral("entityLevel"), QStringLiteral("campaign")},
            {QStringLiteral("entityName"), QStringLiteral("Retargeting | Cart Abandoners")},
            {QStringLiteral("reversible"), true},
            {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + i * 60'000))},
        };
        if (!open)
            action.insert(QStringLiteral("decidedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + i * 60'000 + 30'000)));
        if (lifecycle == QLatin1String("failed"))
            action.insert(QStringLiteral("error"), QVariantMap{{QStringLiteral("platform"), QStringLiteral("meta")},
                                                               {QStringLiteral("reason"), QStringLiteral("The ad account's spending limit was reached.")}});
        actions.doc(QStringLiteral("action_%1").arg(i + 1)).setNow(action);
    }
}

QString HostedReports::write(const QString &projectId, const QString &authorUid, const Sample &sample)
{
    const QString client = clientNameOf(m_db, projectId);
    const QDateTime end = sample.periodEnd.isValid() ? sample.periodEnd : sample.generatedAt;
    const QDateTime start = sample.periodStart.isValid() ? sample.periodStart : end.addDays(sample.type == QLatin1String("monthly") ? -30 : -7);
    QVariantMap doc{
        {QStringLiteral("type"), sample.type},
        {QStringLiteral("title"), sample.title.isEmpty() ? labelOf(sample.type) + QStringLiteral(" — ") + client : sample.title},
        {QStringLiteral("status"), sample.status},
        {QStringLiteral("generatedAt"), stamp(sample.generatedAt)},
        {QStringLiteral("periodStart"), stamp(start)},
        {QStringLiteral("periodEnd"), stamp(end)},
        {QStringLiteral("platforms"), QVariantList(sample.platforms.cbegin(), sample.platforms.cend())},
        {QStringLiteral("createdByUserId"), authorUid},
    };
    if (!sample.scope.isEmpty())
        doc.insert(QStringLiteral("scope"), sample.scope);
    if (sample.status == QLatin1String("failed"))
        doc.insert(QStringLiteral("error"), sample.error.isEmpty() ? QStringLiteral("The ad platforms did not answer in time.\nRetry later.") : sample.error);
    if (sample.status == QLatin1String("ready")) {
        const QString narrative = sampleNarrative(client);
        const QVariantMap pack = samplePack(sample.entities, sample.withGaps, sample.pacePct, sample.entityLevel, sample.platformCount);
        const QVariantMap metrics = headlineMetrics(pack);
        doc.insert(QStringLiteral("content"), narrative);
        doc.insert(QStringLiteral("metrics"), metrics);
        doc.insert(QStringLiteral("metricsPack"), pack);
        doc.insert(QStringLiteral("actionCount"), sample.pendingActions + sample.decidedActions);
        if (sample.withKnowledge) {
            doc.insert(QStringLiteral("knowledgeApplied"),
                       QVariantMap{{QStringLiteral("count"), 2},
                                   {QStringLiteral("cards"), QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Target CPA is $35")},
                                                                                      {QStringLiteral("category"), QStringLiteral("goals")}},
                                                                          QVariantMap{{QStringLiteral("title"), QStringLiteral("No discounts above 20%")},
                                                                                      {QStringLiteral("category"), QStringLiteral("brand")}}}}});
        }
        if (sample.edited) {
            doc.insert(QStringLiteral("originalContent"), narrative);
            doc.insert(QStringLiteral("originalMetrics"), metrics);
            doc.insert(QStringLiteral("content"), QString(narrative + QStringLiteral("\n\nEdited for the client's review.")));
            doc.insert(QStringLiteral("manuallyEdited"), true);
            doc.insert(QStringLiteral("editedAt"), stamp(sample.generatedAt.addSecs(1800)));
            doc.insert(QStringLiteral("editedByUid"), authorUid);
        }
    }
    const cloud::DocumentReference ref = m_db.collection(QStringLiteral("projects/%1/reports").arg(projectId)).doc();
    ref.setNow(doc);
    if (sample.status == QLatin1String("ready"))
        writeActions(projectId, ref.id(), sample.pendingActions, sample.decidedActions);
    return ref.id();
}

void HostedReports::finish(const QString &projectId, const QString &reportId)
{
    const cloud::DocumentReference ref = m_db.doc(QStringLiteral("projects/%1/reports/%2").arg(projectId, reportId));
    const QString client = clientNameOf(m_db, projectId);
    const QVariantMap pack = samplePack(6, false, 88);
    ref.updateNow(QVariantMap{{QStringLiteral("status"), QStringLiteral("ready")},
                              {QStringLiteral("content"), sampleNarrative(client)},
                              {QStringLiteral("metrics"), headlineMetrics(pack)},
                              {QStringLiteral("metricsPack"), pack},
                              {QStringLiteral("actionCount"), 2}});
    writeActions(projectId, reportId, 1, 1);
}

void HostedReports::install(FunctionRegistry &registry, bool finishAtOnce)
{
    registry.add(QStringLiteral("generateReport"), [this, finishAtOnce](const CallContext &call) -> QVariant {
        ++generations;
        const Caller &caller = call.requireCaller();
        const QVariantMap request = call.dataMap();
        lastRequest = request;
        const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
        accounts_store::requireProjectMember(accounts_store::database(call), projectId, caller.uid,
                                             QStringLiteral("Only members of the client's organisation can generate its reports."));
        Sample sample;
        sample.type = request.value(QStringLiteral("type")).toString();
        sample.status = QStringLiteral("generating");
        sample.periodStart = QDateTime::fromString(request.value(QStringLiteral("periodStart")).toString(), Qt::ISODateWithMs);
        sample.periodEnd = QDateTime::fromString(request.value(QStringLiteral("periodEnd")).toString(), Qt::ISODateWithMs);
        sample.scope = request.value(QStringLiteral("scope")).toMap();
        sample.platforms = sample.scope.value(QStringLiteral("platforms")).toStringList();
        const QString reportId = write(projectId, caller.uid, sample);
        if (finishAtOnce)
            finish(projectId, reportId);
        return QVariantMap{{QStringLiteral("reportId"), reportId}, {QStringLiteral("knowledgeSuggested"), knowledgeSuggested}};
    });
    registry.add(QStringLiteral("executeReportAction"), [](const CallContext &call) -> QVariant {
        const Caller &caller = call.requireCaller();
        cloud::Firestore &db = accounts_store::database(call);
        const QVariantMap request = call.dataMap();
        const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
        const QString reportId = accounts_store::requireId(request, QStringLiteral("reportId"));
        const QString actionId = accounts_store::requireId(request, QStringLiteral("actionId"));
        const bool approve = request.value(QStringLiteral("decision")).toString() == QLatin1String("approve");
        const cloud::DocumentReference project = accounts_store::requireProjectMember(
            db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can decide its actions."));
        const cloud::DocumentReference report = project.collection(QStringLiteral("reports")).doc(reportId);
        if (!report.getNow().exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That report no longer exists."));
        const cloud::DocumentReference action = report.collection(QStringLiteral("actions")).doc(actionId);
        if (!action.getNow().exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        const QString status = approve ? QStringLiteral("completed") : QStringLiteral("rejected");
        action.updateNow(QVariantMap{{QStringLiteral("lifecycle"), status},
                                     {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
                                     {QStringLiteral("decidedByUid"), caller.uid}});
        return QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("actionId"), actionId}};
    });
}

void HostedReports::seedSample(const QString &projectId, const QString &authorUid, int count, const QDateTime &now)
{
    static const char *const types[] = {"weekly", "monthly", "executive_summary", "campaign_audit", "creative_audit",
                                        "budget_recommendation", "performance"};
    for (int i = 0; i < count; ++i) {
        Sample sample;
        sample.type = QLatin1String(types[i % std::size(types)]);
        // Spread over this month, the months before and, for the last few, a year back.
        const int daysBack = i < 3 ? i : (i >= count - 2 ? 380 + 20 * (count - 1 - i) : 12 * i);
        sample.generatedAt = now.addDays(-daysBack).addSecs(-600 * i);
        sample.entities = i == 1 ? 25 : 4 + (i % 5);
        sample.withGaps = i % 4 == 1;
        // The newest ready report underpaces; the creative audit after it overpaces.
        sample.pacePct = i == 1 ? std::optional<double>(62.5) : i == 4 ? std::optional<double>(150) : i % 2 ? std::optional<double>(96) : std::optional<double>(131);
        sample.pendingActions = i % 2 == 0 || i == 1 ? 2 : 1;
        sample.decidedActions = i == 1 ? 3 : 1;
        if (sample.type == QLatin1String("creative_audit")) {
            sample.entityLevel = QStringLiteral("ad");
            sample.entities = 15;
            sample.platformCount = 7;
            sample.platforms = {QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"), QStringLiteral("linkedin"),
                                QStringLiteral("pinterest"), QStringLiteral("shopify")};
        }
        if (i == 0)
            sample.status = QStringLiteral("generating");
        else if (i == 2)
            sample.status = QStringLiteral("failed");
        sample.edited = i == 3;
        if (i == 5)
            sample.platforms = {QStringLiteral("meta")};
        write(projectId, authorUid, sample);
    }
}
