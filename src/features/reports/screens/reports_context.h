#pragma once

#include "src/features/reports/models/report_edit_draft.h"
#include "src/widgets/ds/typed_drafts.h"
#include "src/features/reports/widgets/generate_report_dialog.h"
#include "src/features/reports/widgets/report_export_dialog.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ReportController;
class ReportService;
class ReportView;
class QWidget;

// Builds the body of a shown report under its header (its article); the view hands itself, and
// the article follows the view's changed() signal. Without one the body stays empty.
using ReportArticleFactory = std::function<QWidget *(ReportView &view, QWidget *parent)>;

// What the reports page and the report view use of the rest of the application: the report
// service and controller, the reads of the generate dialog, the project's name, the shell's
// selected report, notices, the article of a report, and a clock for relative dates.
struct ReportsContext {
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;

    ReportService &service;
    ReportController &controller;
    GenerateReportSources sources{};
    // The project's name, none when it is not found.
    std::function<QCoro::Task<std::optional<QString>>(QString projectId)> projectName{};
    std::function<std::optional<QString>()> selectedReportId{};
    std::function<void(const std::optional<QString> &reportId)> selectReport{};
    // Calls `onChange` in `receiver`'s context whenever the selection may have changed.
    std::function<void(QObject *receiver, std::function<void()> onChange)> followSelection{};
    NoticeShower notice{};
    ReportArticleFactory article{};
    std::function<QDateTime()> clock{};
    // The save and print dialogs of the exports (the system's when unset).
    ReportExportServices exporting{};
    // The edits in progress, kept while the views showing them come and go.
    std::shared_ptr<TypedDrafts> drafts = std::make_shared<TypedDrafts>();

    // The exports' services with this context's notices.
    ReportExportServices exportServices() const
    {
        ReportExportServices services = exporting;
        if (!services.notice)
            services.notice = notice;
        return services;
    }

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    void show(QWidget *anchor, const QString &text, int ms = 4000) const
    {
        if (notice)
            notice(anchor, text, ms);
    }
};
