#pragma once

#include "src/features/reports/models/report_metrics_pack.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace cloud {
class DocumentSnapshot;
}

// A report document that cannot be read: a typed key holds a value of another kind (text
// expected, a number stored). The stream that carries it reports an error, or a list skips it.
class ReportReadError : public std::runtime_error {
public:
    explicit ReportReadError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The kinds of report, in the order of every list of types (the New menu, the generate dialog).
enum class ReportType { weekly, monthly, executiveSummary, campaignAudit, creativeAudit, budgetRecommendation, performance };
enum class ReportStatus { generating, ready, failed };
enum class ReportAlertSeverity { info, warning, critical };

const QList<ReportType> &allReportTypes();
QString toWire(ReportType type);
QString label(ReportType type);
// The first type whose id equals the text; weekly for anything else.
ReportType reportTypeFromId(const std::optional<QString> &id);
QString toWire(ReportStatus status);
// The first status whose id equals the text; ready for anything else.
ReportStatus reportStatusFromId(const std::optional<QString> &id);

// Which platforms, accounts, campaigns, ad sets, ads and keywords a report covers. An empty
// scope (all six lists empty) means every platform and the whole hierarchy.
struct ReportScope {
    QStringList platforms;
    QStringList accountIds;
    QStringList campaignIds;
    QStringList adSetIds;
    QStringList adIds;
    QStringList keywords;

    // Lists read element by element into texts; a key that holds no list throws ReportReadError.
    static ReportScope fromMap(const QVariantMap &map);
    // Exactly the six keys, empty lists included: the `scope` of a generation request.
    QVariantMap toMap() const;
    // "meta+google · 1 campaign", "all platforms · full hierarchy".
    QString summary() const;
    bool isEmpty() const;

    bool operator==(const ReportScope &) const = default;
};

struct ReportKnowledgeCardRef {
    QString title;
    QString category;
    QString pack = QStringLiteral("intent");
    bool provisional = false;

    static ReportKnowledgeCardRef fromMap(const QVariantMap &map);
    bool operator==(const ReportKnowledgeCardRef &) const = default;
};

// The knowledge cards the server applied while writing the report.
struct ReportKnowledgeApplied {
    QList<ReportKnowledgeCardRef> cards;

    static ReportKnowledgeApplied fromMap(const QVariantMap &map);
    bool operator==(const ReportKnowledgeApplied &) const = default;
};

// One AI-written report of a project (projects/{p}/reports/{id}); a fresh value per snapshot.
struct Report {
    QString id;
    ReportType type = ReportType::weekly;
    QString title;
    ReportStatus status = ReportStatus::ready;
    QDateTime generatedAt;
    QDateTime periodStart;
    QDateTime periodEnd;
    QStringList platforms;
    QString content;              // the narrative, Markdown
    QVariantMap metrics;          // headline metrics: label -> displayed value
    std::optional<QString> scopeSummary;
    std::optional<ReportScope> scope;
    ReportMetricsPack metricsPack;
    std::optional<ReportKnowledgeApplied> knowledgeApplied;
    bool manuallyEdited = false;
    std::optional<QDateTime> editedAt;
    std::optional<QString> originalContent;
    std::optional<QVariantMap> originalMetrics;
    std::optional<QString> error;

    // Lenient on absent keys and unknown ids; throws ReportReadError for a typed key of the wrong
    // kind. `now` stands in for every missing date (the moment of reading).
    static Report fromMap(const QString &id, const QVariantMap &data, const QDateTime &now = QDateTime::currentDateTime());
    static Report fromDoc(const cloud::DocumentSnapshot &doc);

    // The scope line the exports and the header show: the stored summary (an empty one too),
    // else the scope's own summary, else none.
    std::optional<QString> scopeText() const;
    bool canBeDeleted() const { return status != ReportStatus::generating; }
    // Every field alike: a snapshot that changes nothing.
    bool operator==(const Report &) const = default;
};

// The period as the list and the header show it: "Mar 3 – 9", "Mar 30 – Apr 5" (never a year).
QString reportPeriodLabel(const Report &report);
