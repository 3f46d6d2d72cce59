#pragma once

#include "src/features/integrations/models/integration.h"

#include <QObject>
#include <QString>

#include <optional>

// The one linked ad account the agent is told to focus on, if any, and the project it belongs
// to. A scope never carries over to another project.
class AccountScopeController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<Integration> &account() const { return m_account; }
    const std::optional<QString> &projectId() const { return m_projectId; }
    // The scoped account's platform wire id ("meta", ...), or none.
    std::optional<QString> scopePlatform() const;
    // The account id sent to the agent, or none.
    std::optional<QString> scopeAccountId() const;

    // Scopes are compared by account id alone; notifies only on a change.
    void select(const std::optional<Integration> &account);
    // A different project drops the scoped account (and notifies when there was one).
    void bindProject(const QString &projectId);

signals:
    void changed();

private:
    std::optional<Integration> m_account;
    std::optional<QString> m_projectId;
};
