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
    // Follows a new list in place: a row whose action is as it was stays, the others are built
    // and the rows of actions no longer decided leave.
    void setActions(const QList<AgentAction> &actions);
    QString subtitle() const { return m_subtitle; }
    // The titles of the rows, in order.
    const QStringList &rowTitles() const { return m_titles; }
    // The row shown for a decided action (null when none), for tests.
    QWidget *row(const QString &actionId) const;

private:
    QString m_subtitle;
    QStringList m_titles;
    class ReportSectionHeader *m_header = nullptr;
    class ReportBox *m_box = nullptr;
    QList<QPair<AgentAction, QWidget *>> m_rows; // in order
};
