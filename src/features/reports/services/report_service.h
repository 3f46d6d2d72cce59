#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/reports/models/report.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;

// What "generateReport" answered: the new report's id and the knowledge cards it suggested.
struct ReportGenerateResult {
    QString reportId;
    int knowledgeSuggested = 0;
};

// The reports of a project (projects/{p}/reports, each with an `actions` sub-collection) and the
// two server functions that write them. Stateless; tasks throw (cloud::Error,
// ServerFunctionError, ReportEditError) and streams report to their error callback. Virtual, so
// the controller and the screens can be driven against a fake.
class ReportService {
public:
    using ReportsHandler = std::function<void(const QList<Report> &)>;
    using ReportHandler = std::function<void(const std::optional<Report> &)>;
    using ActionsHandler = std::function<void(const QList<AgentAction> &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    static constexpr std::chrono::seconds kGenerateTimeout{300};

    explicit ReportService(FirebaseServices &fb) : m_fb(fb) {}
    virtual ~ReportService() = default;

    // Calls "generateReport" (300 s) with the request map of generateRequest().
    virtual QCoro::Task<ReportGenerateResult> generate(QString projectId, ReportType type, QDateTime periodStart,
                                                       QDateTime periodEnd, ReportScope scope);
    // Calls "executeReportAction"; the answer's status, or "unknown".
    virtual QCoro::Task<QString> decideAction(QString actionId, bool approve, QString projectId, QString reportId);
    // Stores a manual edit; the first edit keeps the AI narrative and metrics as the originals.
    virtual QCoro::Task<> saveEdits(QString content, QVariantMap metrics, QString projectId, QString reportId);
    // Puts the AI version back (the originals stay, so it can be restored again).
    virtual QCoro::Task<> restoreOriginal(QString projectId, QString reportId);
    // Deletes the report together with its proposed actions.
    virtual QCoro::Task<> deleteReport(QString projectId, QString reportId);

    // The signed-in user's reports of the project, newest first. A document that cannot be read
    // is left out (and logged); signed out, one empty list.
    [[nodiscard]] virtual cloud::ListenerRegistration watchReports(const QString &projectId, ReportsHandler onData,
                                                                   ErrorHandler onError);
    // One report; none once the document is gone. An unreadable document is an error.
    [[nodiscard]] virtual cloud::ListenerRegistration watchReport(const QString &projectId, const QString &reportId,
                                                                  ReportHandler onData, ErrorHandler onError);
    // The report's proposed actions, oldest first (those without a creation time first).
    [[nodiscard]] virtual cloud::ListenerRegistration watchActions(const QString &projectId, const QString &reportId,
                                                                   ActionsHandler onData, ErrorHandler onError);

    // The request map of "generateReport", in its key order.
    static QVariantMap generateRequest(const QString &projectId, ReportType type, const QDateTime &periodStart,
                                       const QDateTime &periodEnd, const ReportScope &scope);
    // ISO 8601 with milliseconds: no zone designator for a local date-time, "Z" for UTC.
    static QString isoDateTime(const QDateTime &dateTime);
    // The readable reports of a list snapshot, in query order.
    static QList<Report> readReports(const QList<cloud::DocumentSnapshot> &docs);

protected:
    // Calls a named server function; a seam for tests.
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    FirebaseServices &m_fb;
};

// The failure of an edit or a restore: "Report no longer exists.", "No original AI version to
// restore.".
class ReportEditError : public std::runtime_error {
public:
    explicit ReportEditError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
