/*
 * Turns a report's figures into headline cards and shows them. The constructor first settles the
 * form through reportKpiForm, then builds either compact strips from reportKpiCards, flat cards
 * from the plain metrics, or nothing. The cards come from the pack's totals, or from sums over its
 * top entities when it has no totals, and are already formatted text by the time the widget sees
 * them. Nothing is recomputed later, so changed figures need a new widget.
 */
#include "src/features/reports/widgets/report_kpi_strip.h"

#include "src/design/brisko_type.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One card of the plain metrics: the name over the value, on a bordered surface.
class FlatCard : public QWidget {
public:
    FlatCard(const QString &name, const QString &value, bool roomy, QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(roomy ? QMargins(16, 12, 16, 12) : QMargins(14, 10, 14, 10));
        column->setSpacing(4);
        column->addWidget(reportText(name, [](const CampaignPalette &p) { return BriskoType::sans(600, 11.5, {.color = p.muted()}); }, this));
        column->addWidget(reportText(value, [](const CampaignPalette &p) { return BriskoType::sans(700, 16, {.color = p.ink()}); }, this));
        if (roomy)
            setMinimumWidth(120);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintReportFrame(p, this, 10);
    }
};

// The pointer leads into `figures`, so it is valid only while that list lives unchanged. The first
// entry with the key wins; null when there is none.
const MetricPoP *find(const QList<std::pair<QString, MetricPoP>> &figures, const QString &key)
{
    for (const auto &[name, figure] : figures) {
        if (name == key)
            return &figure;
    }
    return nullptr;
}

} // namespace

// Dividing by the prior's absolute value keeps the sign on the side of the change even for a
// negative prior: from -50 to 50 gives 100 / 50 * 100 = 200, not -200. Two zeros count as no
// change, 0.
std::optional<double> reportDeltaPct(double current, double prior)
{
    if (prior != 0)
        return (current - prior) / std::abs(prior) * 100;
    if (current == 0)
        return 0.0;
    return std::nullopt;
}

QList<std::pair<QString, MetricPoP>> reportTotalsFromEntities(const QList<ReportEntityMetrics> &rows)
{
    // A row without a figure adds 0, and the result has both current and prior set even for no
    // rows. The CPA below relies on that when it dereferences them.
    const auto sum = [&rows](MetricPoP ReportEntityMetrics::*metric) {
        double current = 0, prior = 0;
        for (const ReportEntityMetrics &row : rows) {
            current += (row.*metric).current.value_or(0);
            prior += (row.*metric).prior.value_or(0);
        }
        MetricPoP pop;
        pop.current = current;
        pop.prior = prior;
        pop.delta = current - prior;
        pop.deltaPct = reportDeltaPct(current, prior);
        return pop;
    };
    const MetricPoP spend = sum(&ReportEntityMetrics::spend);
    const MetricPoP conversions = sum(&ReportEntityMetrics::conversions);
    // The CPA is divided from the sums, not averaged over the rows: spends of 100 and 300 with 1
    // and 9 conversions give 400 / 10 = 40, where the rows' mean would be about 66.67. A period
    // without conversions leaves its side empty, and a delta needs both sides.
    MetricPoP cpa;
    if (*conversions.current > 0)
        cpa.current = *spend.current / *conversions.current;
    if (*conversions.prior > 0)
        cpa.prior = *spend.prior / *conversions.prior;
    if (cpa.current && cpa.prior) {
        cpa.delta = *cpa.current - *cpa.prior;
        cpa.deltaPct = reportDeltaPct(*cpa.current, *cpa.prior);
    }
    return {{QStringLiteral("spend"), spend},
            {QStringLiteral("conversions"), conversions},
            {QStringLiteral("clicks"), sum(&ReportEntityMetrics::clicks)},
            {QStringLiteral("impressions"), sum(&ReportEntityMetrics::impressions)},
            {QStringLiteral("cpa"), cpa}};
}

QList<ReportKpiCard> reportKpiCards(const ReportMetricsPack &pack)
{
    // The entity sums stand in only when the pack has no totals at all; a single missing total is
    // not filled in from them.
    QList<std::pair<QString, MetricPoP>> figures = pack.totals;
    if (figures.isEmpty() && !pack.topEntities.isEmpty())
        figures = reportTotalsFromEntities(pack.topEntities);
    if (figures.isEmpty())
        return {};
    const QString currency = pack.moneyCurrency();
    QList<ReportKpiCard> cards;
    // Adds a card only when the figure has a current value, so the order of the calls below is the
    // order on screen.
    const auto metric = [&](const QString &label, const QString &key, bool money, int decimals, bool lowerIsBetter) {
        const MetricPoP *figure = find(figures, key);
        if (!figure || !figure->current)
            return;
        ReportKpiCard card{label,
                           money ? ReportFormat::money(figure->current, currency, decimals) : ReportFormat::number(figure->current, decimals),
                           figure->deltaPct ? ReportFormat::pct(figure->deltaPct) : QStringLiteral("—"), false};
        // No change counts as good in both directions. For the CPA, where lower is better, -5 is
        // good and 5 is not; without a delta the card stays not good.
        if (figure->deltaPct)
            card.good = lowerIsBetter ? *figure->deltaPct <= 0 : *figure->deltaPct >= 0;
        cards << card;
    };
    metric(QStringLiteral("Spend"), QStringLiteral("spend"), true, 0, false);
    metric(QStringLiteral("Conversions"), QStringLiteral("conversions"), false, 0, false);
    metric(QStringLiteral("CPA"), QStringLiteral("cpa"), true, 2, true);
    const MetricPoP *spend = find(figures, QStringLiteral("spend"));
    const MetricPoP *clicks = find(figures, QStringLiteral("clicks"));
    const MetricPoP *impressions = find(figures, QStringLiteral("impressions"));
    // The ratio needs impressions above 0 to divide by; clicks without a current value count as 0.
    // 30 clicks on 1200 impressions make 2.5, shown with two decimals. Only current values are
    // used, so the card carries no delta.
    if (clicks && impressions && impressions->current.value_or(0) > 0) {
        const double ctr = clicks->current.value_or(0) / *impressions->current * 100;
        cards << ReportKpiCard{QStringLiteral("CTR"), QLocale().toString(ctr, 'f', 2) + QLatin1Char('%'), QStringLiteral("—"), false};
    }
    metric(QStringLiteral("Clicks"), QStringLiteral("clicks"), false, 0, false);
    metric(QStringLiteral("Impressions"), QStringLiteral("impressions"), false, 0, false);
    if (spend && clicks && clicks->current.value_or(0) > 0) {
        const double cpc = spend->current.value_or(0) / *clicks->current;
        cards << ReportKpiCard{QStringLiteral("CPC"), ReportFormat::money(cpc, currency, 2), QStringLiteral("—"), false};
    }
    return cards;
}

// The order decides: edited metrics win over the pack's cards, but an edited report whose metrics
// are empty still falls back to the pack. Unedited metrics show only when the pack yields no card.
ReportKpiForm reportKpiForm(const ReportMetricsPack &pack, const QVariantMap &metrics, bool manuallyEdited)
{
    if (manuallyEdited && !metrics.isEmpty())
        return ReportKpiForm::flatRoomy;
    if (!reportKpiCards(pack).isEmpty())
        return ReportKpiForm::pack;
    return metrics.isEmpty() ? ReportKpiForm::nothing : ReportKpiForm::flatTight;
}

QString reportPlainValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same number, without an exponent or digit
        // grouping: 1500.0 becomes "1500" and 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

//  [Spend      | Conversions | CPA        | CTR       ]   rows of four compact strips,
//  [Clicks     | Impressions | CPC        ]               10 apart
// or the flat cards of the plain metrics, wrapping 12 apart.
ReportKpiStrip::ReportKpiStrip(const ReportMetricsPack &pack, const QVariantMap &metrics, bool manuallyEdited, QWidget *parent)
    : QWidget(parent), m_form(reportKpiForm(pack, metrics, manuallyEdited))
{
    setObjectName(QStringLiteral("report-kpi-strip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (m_form == ReportKpiForm::pack) {
        const QList<ReportKpiCard> cards = reportKpiCards(pack);
        for (qsizetype i = 0; i < cards.size(); i += 4) {
            QList<WorkspaceKpi> figures;
            for (const ReportKpiCard &card : cards.mid(i, 4)) {
                // The dash is the cards' mark for a missing delta; the strip gets an empty text
                // instead. A change of this mark must be made in reportKpiCards too.
                const bool hasDelta = card.delta != QLatin1String("—");
                figures << WorkspaceKpi{card.label, card.value, hasDelta ? card.delta : QString(), hasDelta && card.good};
            }
            auto *strip = new WorkspaceKpiStrip(figures, true, this);
            m_rows << strip;
            // A shorter last row keeps the cells of the rows above in line.
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            // The stretch factors always add up to 4: seven cards make a full row and one of
            // three, split 3 to 1 between its strip and blank space.
            row->addWidget(strip, int(figures.size()));
            if (figures.size() < 4)
                row->addStretch(4 - int(figures.size()));
            column->addLayout(row);
        }
    } else if (m_form != ReportKpiForm::nothing) {
        const bool roomy = m_form == ReportKpiForm::flatRoomy;
        auto *flow = new ReportFlowLayout(12);
        // QVariantMap iterates in key order, so the flat cards stand sorted by name, and m_flat
        // follows the same order.
        for (auto it = metrics.cbegin(); it != metrics.cend(); ++it) {
            const QString value = reportPlainValue(it.value());
            flow->addWidget(new FlatCard(it.key(), value, roomy, this));
            m_flat << it.key() + QStringLiteral(": ") + value;
        }
        column->addLayout(flow);
    } else {
        // An explicitly hidden child stays hidden when its parent is shown, so an empty strip
        // takes no room in a parent's layout.
        hide();
    }
}
