#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/dashboard/widgets/dash_host.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class ArrivalGuard;
class DashButton;
class DashLink;

// The decisions on their way to the server, by project and action id. A row made again for such an
// action (a refresh, a tile built anew, the page opened again) stays inert until the answer comes,
// so one action is never decided twice from the dashboard.
class DecisionsInFlight : public QObject {
    Q_OBJECT
public:
    static DecisionsInFlight &instance();
    static QString keyOf(const QString &projectId, const QString &actionId);
    bool contains(const QString &key) const { return m_keys.contains(key); }
    // False when the key was already there (a decision of that action is on its way).
    bool begin(const QString &key);
    void end(const QString &key);

signals:
    void changed(const QString &key);

private:
    QSet<QString> m_keys;
};

// One pending action of the approvals tile: approved or rejected right on the dashboard, or, when
// it needs a choice only the dock offers (an account among several without one chosen, or a pixel
// or conversion among several), handed to the dock's Approvals tab. While it decides, Approve and
// Reject are inert. The row never removes itself: the pending list drops a decided action. A row
// that moved under the pointer takes no press for the double-click interval (its guard, on the
// host's clock); the row itself (no Tab stop, no click takes it there) holds the keyboard of a
// decided row that went, where Return and Space decide nothing.
class ApprovalRow : public QWidget {
    Q_OBJECT
public:
    ApprovalRow(AgentAction action, QString projectId, DashHost host, QWidget *parent = nullptr);

    const AgentAction &action() const { return m_action; }
    bool isDeciding() const { return m_deciding; }
    DashButton *approveButton() const { return m_approve; }
    DashButton *editButton() const { return m_edit; }
    DashLink *rejectLink() const { return m_reject; }
    ArrivalGuard *arrivalGuard() const { return m_guard; }

    // Whether approving must happen in the dock.
    static bool needsDock(const AgentAction &action);
    // The account a decision carries: the chosen one, else the only option, else none.
    static std::optional<QString> decidedAccount(const AgentAction &action);
    // The notice after a decision: "Action " and the reply's status, or the decision itself.
    static QString successNotice(const QVariantMap &reply, const QString &decision);

    // Approve: the dock for an action that needs it, else the decision here.
    void approve();
    void reject();
    // Decides once at a time: a call while deciding returns at once.
    QCoro::Task<> decide(QString decision);

private:
    void build();
    void setDeciding(bool deciding);

    AgentAction m_action;
    QString m_projectId;
    QString m_key;
    DashHost m_host;
    bool m_deciding = false;
    DashButton *m_approve = nullptr;
    DashButton *m_edit = nullptr;
    DashLink *m_reject = nullptr;
    ArrivalGuard *m_guard = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

// The needs-your-decision tile: the first three pending actions, "Nothing waiting." when there are
// none, loading rows until the pending stream has delivered. A refresh that shows the same actions
// keeps their rows; rows are made again only for actions that changed. A decided action's row
// goes at once: the keyboard it held stays on the row now in its place (or the tile), and a
// row that moved in guards against the rest of the click meant for the one that went.
class ApprovalsBody : public QWidget {
    Q_OBJECT
public:
    ApprovalsBody(std::optional<QList<AgentAction>> pending, QString projectId, DashHost host, QWidget *parent = nullptr);
    void setPending(std::optional<QList<AgentAction>> pending);
    QList<ApprovalRow *> rows() const;

private:
    void rebuild();
    static std::optional<QList<AgentAction>> shown(const std::optional<QList<AgentAction>> &pending);
    std::optional<QList<AgentAction>> m_pending;
    QString m_projectId;
    DashHost m_host;
};
