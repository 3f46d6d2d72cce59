#pragma once

#include "src/features/reports/models/report_metrics_pack.h"

#include <QVariantMap>
#include <QWidget>

class WorkspaceKpiStrip;

// One headline figure before display: "—" as its delta when it has none.
struct ReportKpiCard {
    QString label;
    QString value;
    QString delta;
    bool good = false;

    bool operator==(const ReportKpiCard &) const = default;
};

// What the strip shows: the pack's figures in rows of four, the report's plain metrics as flat
// cards (roomy for an edited report, tight when the pack has no figures), or nothing.
enum class ReportKpiForm { nothing, pack, flatRoomy, flatTight };

// The difference in percent of `current` against `prior`: none when the prior is 0 and the
// current is not.
std::optional<double> reportDeltaPct(double current, double prior);
// Totals rolled up from entity rows: spend, conversions, clicks, impressions and the CPA of the
// summed spend and conversions.
QList<std::pair<QString, MetricPoP>> reportTotalsFromEntities(const QList<ReportEntityMetrics> &rows);
// The pack's cards: Spend, Conversions, CPA, CTR, Clicks, Impressions, CPC, each only when its
// figures exist.
QList<ReportKpiCard> reportKpiCards(const ReportMetricsPack &pack);
ReportKpiForm reportKpiForm(const ReportMetricsPack &pack, const QVariantMap &metrics, bool manuallyEdited);
// A plain metric's value as its card shows it: a text unchanged, a number in its plain form.
QString reportPlainValue(const QVariant &value);

// The row of headline figures near the top of a report.
class ReportKpiStrip : public QWidget {
    Q_OBJECT
public:
    ReportKpiStrip(const ReportMetricsPack &pack, const QVariantMap &metrics, bool manuallyEdited, QWidget *parent = nullptr);

    ReportKpiForm form() const { return m_form; }
    // The strips of the pack's cards, one per row of four.
    const QList<WorkspaceKpiStrip *> &rows() const { return m_rows; }
    // The flat cards' names and values, "Spend: 1500".
    const QStringList &flatCards() const { return m_flat; }

private:
    ReportKpiForm m_form;
    QList<WorkspaceKpiStrip *> m_rows;
    QStringList m_flat;
};
