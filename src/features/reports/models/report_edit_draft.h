#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A report's edit in progress as typed: the metric rows' label and value texts in their order
// (blank and repeated labels too) and the narrative.
struct ReportEditDraft {
    QList<std::pair<QString, QString>> rows;
    QString content;
};

// The reports being edited, with what was typed, by project and report, for the run of the
// program. A report view that goes (a resize through the narrow layout, the phone layout, another
// section) leaves its draft here, and the next view of that report opens in edit mode with it.
class ReportEditDrafts {
public:
    std::optional<ReportEditDraft> find(const QString &projectId, const QString &reportId) const
    {
        const auto it = m_drafts.constFind(key(projectId, reportId));
        return it == m_drafts.constEnd() ? std::nullopt : std::optional(*it);
    }
    void keep(const QString &projectId, const QString &reportId, ReportEditDraft draft)
    {
        m_drafts.insert(key(projectId, reportId), std::move(draft));
    }
    void forget(const QString &projectId, const QString &reportId) { m_drafts.remove(key(projectId, reportId)); }

private:
    static QString key(const QString &projectId, const QString &reportId) { return projectId + QLatin1Char('/') + reportId; }
    QHash<QString, ReportEditDraft> m_drafts;
};
