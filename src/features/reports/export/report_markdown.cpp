#include "src/features/reports/export/report_markdown.h"

#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_format.h"
#include "src/features/reports/models/report_fields.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A cell of a table row.
QString cell(const QString &text)
{
    return reportMarkdownText(text);
}

QString row(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

} // namespace

QString reportMarkdownText(const QString &text)
{
    // An "&" that starts what a viewer reads as a character reference ("&lt;", "&#60;").
    static const QRegularExpression reference(QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});"));
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\': // an escape already in the text stays text: \| is written \\\|
        case '|':  // ends a table cell
        case '*':  // emphasis
        case '_':
        case '~':  // strike-through
        case '`':  // code
        case '[':  // links and images
        case ']':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '<': // raw HTML and autolinks: as a reference, which every viewer reads as text (not
                  // all of them take "\<" for an escape)
            out += QStringLiteral("&lt;");
            break;
        case '&':
            out += reference.match(QStringView(text).mid(i)).hasMatch() ? QStringLiteral("&amp;") : QStringLiteral("&");
            break;
        case '\n':
        case '\r':
        case 0x2028:
        case 0x2029:
            out += QLatin1Char(' '); // one line: a break would end the table row or the list item
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString entityLevelNoun(const QString &entityLevel)
{
    if (entityLevel == QLatin1String("ad_set"))
        return QStringLiteral("ad set");
    if (entityLevel == QLatin1String("ad") || entityLevel == QLatin1String("keyword"))
        return entityLevel;
    return QStringLiteral("campaign");
}

QString buildExportMarkdown(const Report &report, bool clientReady)
{
    QStringList lines;
    // What the report holds as plain text (its title, names, metric labels and values) is written
    // escaped, so a "|", "**" or "<b>" in it reads as itself; the narrative is Markdown already.
    lines << QStringLiteral("# ") + reportMarkdownText(report.title) << QString();
    lines << QStringLiteral("**") + label(report.type) + QStringLiteral("** · ") + reportDay(report.periodStart) + QStringLiteral(" → ")
            + reportDay(report.periodEnd);
    if (!report.platforms.isEmpty())
        lines << QString() << QStringLiteral("**Platforms:** ") + reportMarkdownText(report.platforms.join(QStringLiteral(", ")));
    if (const std::optional<QString> scope = report.scopeText(); scope && !scope->isEmpty())
        lines << QString() << QStringLiteral("**Scope:** ") + reportMarkdownText(*scope);
    if (!report.metrics.isEmpty()) {
        lines << QString() << QStringLiteral("## Key metrics") << QString();
        for (auto it = report.metrics.cbegin(); it != report.metrics.cend(); ++it)
            lines << QStringLiteral("- **") + reportMarkdownText(it.key()) + QStringLiteral(":** ")
                    + reportMarkdownText(report_fields::asText(it.value()));
    }
    const ReportMetricsPack &pack = report.metricsPack;
    if (pack.hasPlatforms()) {
        lines << QString() << QStringLiteral("## Platform breakdown") << QString();
        lines << QStringLiteral("| Platform | Spend | Share | Conversions | CPA | CTR |") << QStringLiteral("|---|---:|---:|---:|---:|---:|");
        for (const ReportPlatformRollup &p : pack.platforms) {
            lines << row({cell(ReportFormat::titleCase(p.platform)), ReportFormat::money(p.spend, p.currency),
                          ReportFormat::pct(p.spendSharePct), ReportFormat::number(p.conversions),
                          ReportFormat::money(p.cpa, p.currency, 2), ReportFormat::pct(p.ctr)});
        }
    }
    if (pack.hasEntities()) {
        lines << QString() << QStringLiteral("## Performance by ") + entityLevelNoun(pack.entityLevel) << QString();
        lines << QStringLiteral("| Name | Platform | Spend | Δ | Conv | CPA | CTR |") << QStringLiteral("|---|---|---:|---:|---:|---:|---:|");
        for (const ReportEntityMetrics &e : pack.topEntities) {
            lines << row({cell(e.name), cell(ReportFormat::titleCase(e.platform)), ReportFormat::money(e.spend.current, e.currency),
                          ReportFormat::pct(e.spend.deltaPct), ReportFormat::number(e.conversions.current),
                          ReportFormat::money(e.cpa.current, e.currency, 2), ReportFormat::pct(e.ctr.current)});
        }
    }
    if (!report.content.trimmed().isEmpty()) {
        const QString narrative = clientReady ? stripOptimisationsSection(report.content) : report.content.trimmed();
        if (!narrative.isEmpty())
            lines << QString() << narrative;
    }
    if (clientReady)
        lines << QString() << QStringLiteral("---") << QStringLiteral("*Prepared with Brisko · client-ready export*");
    return lines.join(QLatin1Char('\n')).trimmed();
}
