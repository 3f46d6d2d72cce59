#pragma once

#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_metrics_pack.h"

#include <QColor>
#include <QWidget>

struct Theme;

// "Ad set", "Ad", "Keyword", and "Campaign" for any other level id.
QString reportLevelLabel(const QString &level);
// "Performance by ad set".
QString reportEntityTitle(const ReportMetricsPack &pack);
// "40 keywords in scope · showing top 10 by spend".
QString reportEntitySubtitle(const ReportMetricsPack &pack);

// How a change reads: good, bad, or no change figure at all.
enum class ReportTone { none, good, bad };
// Good when zero or above (zero or below where lower is better), bad otherwise; none without a
// figure.
ReportTone reportChangeTone(std::optional<double> deltaPct, bool lowerIsBetter);
QColor reportToneColor(ReportTone tone, const Theme &theme);

// The creatives the section ranks: every listed entity by current CTR, highest first (no CTR
// counts as 0), at most 12.
QList<ReportEntityMetrics> reportCreativeRanking(const QList<ReportEntityMetrics> &entities);
// The creative section shows for a creative audit, a pack at ad level or a listed ad, when the
// pack lists entities.
bool reportShowsCreatives(ReportType type, const ReportMetricsPack &pack);
// "2.41%", or "—" without a CTR.
QString reportCtrText(std::optional<double> ctr);

// The top entities by spend with their changes against the prior window: a table 920 wide that
// scrolls sideways inside its box when the space is narrower.
class ReportEntityTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableWidth = 920;
    static constexpr int kHeaderHeight = 34;
    static constexpr int kRowHeight = 48;

    explicit ReportEntityTable(const ReportMetricsPack &pack, QWidget *parent = nullptr);
    // The table's sideways scroll area, for tests (null when nothing is shown).
    class QScrollArea *scrollArea() const { return m_scroll; }
    // The columns' left edges and widths across the table's width.
    static QList<QPair<qreal, qreal>> columns(qreal width);
    // The texts of one row's cells, in column order.
    static QStringList cells(const ReportEntityMetrics &row);

private:
    class QScrollArea *m_scroll = nullptr;
};

// The listed entities ranked by CTR as creatives: rank, name, platform and level, CTR, CPA, spend.
class ReportCreativeSection : public QWidget {
    Q_OBJECT
public:
    ReportCreativeSection(ReportType type, const ReportMetricsPack &pack, QWidget *parent = nullptr);
    // The ranked rows shown.
    const QList<ReportEntityMetrics> &rows() const { return m_rows; }

private:
    QList<ReportEntityMetrics> m_rows;
};
