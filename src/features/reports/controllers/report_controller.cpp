/*
 * Runs report generation and deletion as coroutines on the service and turns thrown errors into a
 * sentence for the user. A generation emits changed() once when it starts and once when it ends.
 * Either coroutine may resume after the controller is destroyed, so past an await the guard
 * pointer is checked before a member is touched.
 */
#include "src/features/reports/controllers/report_controller.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/server_function_error.h"

#include <QDebug>
#include <QPointer>

ReportController::ReportController(ReportService &service, QObject *parent) : QObject(parent), m_service(service) {}

QString ReportController::unconfirmedSentence()
{
    return QStringLiteral("The report is not confirmed yet — the server may still be writing it. Check the list before "
                          "generating again.");
}

void ReportController::clearError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit changed();
}

QCoro::Task<std::optional<ReportGenerateResult>> ReportController::generate(QString projectId, ReportType type,
                                                                            QDateTime periodStart, QDateTime periodEnd,
                                                                            ReportScope scope)
{
    if (m_busy)
        co_return std::nullopt;
    QPointer self(this);
    // Set before the await, so a second call made while this one is suspended returns empty at
    // once.
    m_busy = true;
    m_error.clear();
    emit changed();
    std::optional<ReportGenerateResult> result;
    // Kept in the coroutine, as m_error may no longer exist when the service fails.
    QString error;
    try {
        QCoro::Task<ReportGenerateResult> task = m_service.generate(projectId, type, periodStart, periodEnd, scope);
        result = co_await std::move(task);
    } catch (const ServerFunctionError &e) {
        qWarning().noquote() << "ReportController.generate failed:" << e.code() << e.message();
        if (e.code() == QLatin1String("deadline-exceeded"))
            error = unconfirmedSentence();
        else
            error = e.message().trimmed().isEmpty() ? QStringLiteral("Could not generate the report.") : e.message().trimmed();
    } catch (const std::exception &e) {
        qWarning().noquote() << "ReportController.generate error:" << e.what();
        error = QStringLiteral("Could not generate the report. Please try again.");
    }
    // The caller still gets the result when the controller is gone; only the analytics event and
    // the state update are skipped.
    if (!self)
        co_return result;
    if (result)
        Analytics::logEvent(QStringLiteral("report_generated"), {{QStringLiteral("report_type"), toWire(type)}});
    // Empty after a success. Error and busy flag both change before the one signal, so its
    // listeners see them in step.
    m_error = error;
    m_busy = false;
    emit changed();
    co_return result;
}

// A failure ends here instead of reaching the caller, and shows through error() and changed(). A
// success emits nothing.
QCoro::Task<> ReportController::deleteReport(QString projectId, QString reportId)
{
    QPointer self(this);
    try {
        QCoro::Task<> task = m_service.deleteReport(projectId, reportId);
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "ReportController.delete failed:" << e.what();
        if (!self)
            co_return;
        m_error = QStringLiteral("Could not delete the report.");
        emit changed();
    }
}
