#pragma once

#include "src/features/reports/services/report_service.h"

#include <QObject>

#include <optional>

// The one application-wide controller of report generation and deletion. Its busy flag drives
// the reports page's generating bar and the report view's Regenerate at once; a second
// generation while one runs is ignored. `error` holds the last failure sentence until the next
// generation, a failing deletion or clearError().
class ReportController : public QObject {
    Q_OBJECT
public:
    explicit ReportController(ReportService &service, QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    void clearError();

    // The new report, or none when it failed or a generation is already running.
    QCoro::Task<std::optional<ReportGenerateResult>> generate(QString projectId, ReportType type, QDateTime periodStart,
                                                              QDateTime periodEnd, ReportScope scope);
    QCoro::Task<> deleteReport(QString projectId, QString reportId);

    ReportService &service() const { return m_service; }

    // The sentence of a generation time-out: the server may still be writing the report.
    static QString unconfirmedSentence();

signals:
    void changed();

private:
    ReportService &m_service;
    bool m_busy = false;
    QString m_error;
};
