#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/reports/models/report_alerts.h"

#include <QWidget>

// The alerts a report raises, as a stack of banners 8 apart; nothing for an empty list.
class ReportAlerts : public QWidget {
    Q_OBJECT
public:
    explicit ReportAlerts(const QList<ReportAlert> &alerts, QWidget *parent = nullptr);
    // The banner icon of a severity: the variant's own, a distinct one for a critical alert.
    static QString icon(ReportAlertSeverity severity);
};

// The decided actions (completed, rejected, failed), newest decision first; an action without a
// decision time sorts by its creation time.
QList<AgentAction> reportDecidedActions(const QList<AgentAction> &actions);
// "1 applied · 2 rejected · 0 failed".
QString reportAuditSubtitle(const QList<AgentAction> &actions);
// "Meta · Campaign · Applied · 7 Mar · 09:05".
QString reportAuditLine(const AgentAction &action);

// The report's decided proposals with their outcome; nothing when none is decided.
class ReportActionAudit : public QWidget {
    Q_OBJECT
public:
    explicit ReportActionAudit(const QList<AgentAction> &actions, QWidget *parent = nullptr);
    QString subtitle() const { return m_subtitle; }
    // The titles of the rows, in order.
    const QStringList &rowTitles() const { return m_titles; }

private:
    QString m_subtitle;
    QStringList m_titles;
};
