#pragma once

#include <QList>
#include <QString>

#include <utility>

// A report's edit in progress as typed: the metric rows' label and value texts in their order
// (blank and repeated labels too) and the narrative.
struct ReportEditDraft {
    QList<std::pair<QString, QString>> rows;
    QString content;
};

// Where a report's edit in progress is kept in the program's typed drafts, by project and
// report. A report view that goes (a resize through the narrow layout, the phone layout, another
// section, another client) leaves its draft there, and the next view of that report opens in
// edit mode with it.
inline QString reportEditDraftKey(const QString &projectId, const QString &reportId)
{
    return QStringLiteral("report-edit/") + projectId + QLatin1Char('/') + reportId;
}
