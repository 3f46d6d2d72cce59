/*
 * Builds two report widgets: a stack of alert banners fixed at construction, and an audit trail of
 * decided agent actions that can be updated in place. For the trail, setActions runs the incoming
 * list through reportDecidedActions and takes the rows, titles and subtitle from that filtered,
 * sorted result. A row's icon and its outcome word both come from outcomeOf, so they agree. The
 * rows kept in m_rows are what the next setActions call compares against to decide which widgets
 * survive.
 */
#include "src/features/reports/widgets/report_audit.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/widgets/report_section_header.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Outcome {
    QString word;
    QString icon;
    QRgb light;
    QRgb dark;
};

// Everything except completed and rejected maps to Failed, undecided lifecycles included, so
// callers are expected to filter with isDecided first, as setActions does.
Outcome outcomeOf(ActionLifecycle lifecycle)
{
    switch (lifecycle) {
    case ActionLifecycle::completed:
        return {QStringLiteral("Applied"), QStringLiteral("circle-check"), 0x0B7A56, 0x2BC79A};
    case ActionLifecycle::rejected:
        return {QStringLiteral("Rejected"), QStringLiteral("circle-x"), 0x96590B, 0xE0A542};
    default:
        return {QStringLiteral("Failed"), QStringLiteral("triangle-alert"), 0xB02A38, 0xFF6B7A};
    }
}

// Keep this set in step with outcomeOf and reportAuditSubtitle: a lifecycle added only here would
// get a row labelled Failed but appear in none of the subtitle's counts.
bool isDecided(const AgentAction &action)
{
    return action.lifecycle == ActionLifecycle::completed || action.lifecycle == ActionLifecycle::rejected
        || action.lifecycle == ActionLifecycle::failed;
}

// The outcome icon in its colour.
class OutcomeIcon : public QWidget {
public:
    OutcomeIcon(Outcome outcome, QWidget *parent) : QWidget(parent), m_outcome(std::move(outcome))
    {
        setFixedSize(16, 18);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The light or dark colour is picked at paint time, so a theme change needs only a repaint
        // and the row can stay as it is.
        ds::drawIcon(p, QRectF(rect()), m_outcome.icon, 13, ThemeTokens::rgb(ds::theme(this).isDark() ? m_outcome.dark : m_outcome.light));
    }

private:
    Outcome m_outcome;
};

QWidget *auditRow(const AgentAction &action, QWidget *parent)
{
    const Outcome outcome = outcomeOf(action.lifecycle);
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 11, 14, 11);
    line->setSpacing(10);
    line->addWidget(new OutcomeIcon(outcome, row), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(reportText(action.title, [](const CampaignPalette &p) { return BriskoType::sans(700, 12.5, {.color = p.ink()}); }, row, 2));
    column->addWidget(reportText(reportAuditLine(action), [](const CampaignPalette &p) { return BriskoType::mono(11, {.color = p.muted()}); }, row, 2));
    // The error is optional, so it is tested before its reason is read; a failed action without a
    // reason simply gets no extra line.
    if (action.lifecycle == ActionLifecycle::failed && action.error && !action.error->reason.isEmpty()) {
        auto *reason = new DsText(action.error->reason, [](const Theme &t) {
            // The same colour pair as the Failed outcome, so the reason matches its icon; change
            // both together.
            return BriskoType::sans(500, 11.5, {.color = ThemeTokens::rgb(t.isDark() ? 0xFF6B7A : 0xB02A38)});
        }, row);
        reason->setMaxLines(3);
        column->addWidget(reason);
    }
    // Trimming serves only this test: an estimate of nothing but spaces adds no line, while other
    // text is shown untrimmed.
    if (action.lifecycle == ActionLifecycle::completed && !action.estimateText.trimmed().isEmpty())
        column->addWidget(reportText(action.estimateText, [](const CampaignPalette &p) { return BriskoType::mono(11, {.color = p.muted()}); }, row, 2));
    line->addLayout(column, 1);
    return row;
}

} // namespace

QString ReportAlerts::icon(ReportAlertSeverity severity)
{
    switch (severity) {
    case ReportAlertSeverity::info:
        return QStringLiteral("info");
    case ReportAlertSeverity::warning:
        return QStringLiteral("triangle-alert");
    case ReportAlertSeverity::critical:
        // Critical leaves the switch for the shared return below, which also gives the function a
        // result for a value outside the enumerators.
        break;
    }
    return QStringLiteral("octagon-alert");
}

ReportAlerts::ReportAlerts(const QList<ReportAlert> &alerts, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("report-alerts"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const ReportAlert &alert : alerts) {
        BriskoBannerOptions options;
        options.title = alert.title;
        options.message = alert.body;
        // Critical alerts use the warning variant too, so the icon set on the next line is what
        // tells the two apart.
        options.variant = alert.severity == ReportAlertSeverity::info ? BriskoBannerVariant::info : BriskoBannerVariant::warning;
        options.icon = icon(alert.severity);
        column->addWidget(new BriskoBanner(options, this));
    }
    // An explicit hide keeps the empty widget hidden when its parent is shown, so it takes no
    // space in a layout.
    if (alerts.isEmpty())
        hide();
}

QList<AgentAction> reportDecidedActions(const QList<AgentAction> &actions)
{
    QList<AgentAction> decided;
    std::copy_if(actions.cbegin(), actions.cend(), std::back_inserter(decided), isDecided);
    const auto when = [](const AgentAction &a) { return a.decidedAtMs > 0 ? a.decidedAtMs : a.createdAtMs; };
    // Sorting is stable, so actions with equal times keep their input order. With no decision time
    // and a creation time of 500, an action sorts above one decided at 400.
    std::stable_sort(decided.begin(), decided.end(), [&when](const AgentAction &a, const AgentAction &b) { return when(a) > when(b); });
    return decided;
}

QString reportAuditSubtitle(const QList<AgentAction> &actions)
{
    const auto count = [&actions](ActionLifecycle lifecycle) {
        return QString::number(std::count_if(actions.cbegin(), actions.cend(), [lifecycle](const AgentAction &a) { return a.lifecycle == lifecycle; }));
    };
    // Zero counts are written out too. Undecided actions match none of the three, so a filtered
    // and an unfiltered list give the same text.
    return count(ActionLifecycle::completed) + QStringLiteral(" applied · ") + count(ActionLifecycle::rejected) + QStringLiteral(" rejected · ")
        + count(ActionLifecycle::failed) + QStringLiteral(" failed");
}

QString reportAuditLine(const AgentAction &action)
{
    // The creation time that sorting falls back on is not shown here; a dash marks the missing
    // decision time instead.
    const QString when = action.decidedAtMs > 0 ? ReportFormat::shortDateTime(QDateTime::fromMSecsSinceEpoch(action.decidedAtMs))
                                                : QStringLiteral("—");
    return ReportFormat::titleCase(action.platform) + QStringLiteral(" · ") + action.entityLevelLabel() + QStringLiteral(" · ")
        + outcomeOf(action.lifecycle).word + QStringLiteral(" · ") + when;
}

ReportActionAudit::ReportActionAudit(const QList<AgentAction> &actions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("report-audit"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_header = new ReportSectionHeader(QStringLiteral("Action audit trail"), QString(), nullptr, this);
    column->addWidget(m_header);
    m_box = new ReportBox(this);
    column->addWidget(m_box);
    // Must come last, since setActions uses both m_header and m_box.
    setActions(actions);
}

void ReportActionAudit::setActions(const QList<AgentAction> &actions)
{
    const QList<AgentAction> decided = reportDecidedActions(actions);
    // The old order is recorded now because the matching below sets the pointers of kept rows in
    // m_rows to null.
    QList<QWidget *> before;
    for (const auto &[action, row] : m_rows)
        before << row;
    QList<QPair<AgentAction, QWidget *>> rows;
    m_titles.clear();
    for (const AgentAction &action : decided) {
        QWidget *row = nullptr;
        // Skipping rows already taken lets a repeated id claim the next old row with that id, so
        // no widget is used twice.
        for (auto &[shown, existing] : m_rows) {
            if (existing && shown.id == action.id) {
                // A row has no way to update its contents, so any difference in the action means
                // building a new one; the old row keeps its pointer and is removed below.
                if (shown == action)
                    std::swap(row, existing); // kept: no longer counted among the old rows
                break;
            }
        }
        rows.append({action, row ? row : auditRow(action, m_box)});
        m_titles << action.title;
    }
    // Only rows that were not kept still have a pointer here. They are hidden at once because
    // deleteLater waits for the event loop, and until then they would remain visible.
    for (const auto &[action, gone] : m_rows) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    QList<QWidget *> after;
    for (const auto &[action, row] : rows)
        after << row;
    // Comparing pointers covers additions, removals, replacements and reordering. If A, B becomes
    // C, A, B, the box is refilled with A and B reused; an unchanged list leaves the layout alone.
    if (after != before) {
        QLayout *column = m_box->layout();
        // Deleting a layout item does not delete its widget, so the kept rows survive to be added
        // again.
        while (QLayoutItem *item = column->takeAt(0))
            delete item;
        for (QWidget *row : after) {
            m_box->addRow(row);
            // A child created under an already visible parent stays hidden until shown. Kept rows
            // already carry this flag from their first show and are skipped.
            if (!row->testAttribute(Qt::WA_WState_ExplicitShowHide))
                row->show();
        }
    }
    m_rows = rows;
    m_subtitle = decided.isEmpty() ? QString() : reportAuditSubtitle(decided);
    m_header->setSubtitle(m_subtitle);
    // Hidden while nothing is decided; shown again only where it was hidden for that.
    if (decided.isEmpty())
        hide();
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        show();
}

QWidget *ReportActionAudit::row(const QString &actionId) const
{
    for (const auto &[action, row] : m_rows) {
        if (action.id == actionId)
            return row;
    }
    return nullptr;
}
