/*
 * Keeps the selected account and the bound project, and emits changed only when the account id
 * differs or a scope is dropped.
 */
#include "src/features/agent/controllers/account_scope_controller.h"

std::optional<QString> AccountScopeController::scopePlatform() const
{
    if (!m_account)
        return std::nullopt;
    return toWire(m_account->platform);
}

std::optional<QString> AccountScopeController::scopeAccountId() const
{
    if (!m_account)
        return std::nullopt;
    return m_account->accountId;
}

void AccountScopeController::select(const std::optional<Integration> &account)
{
    const std::optional<QString> current = scopeAccountId();
    const std::optional<QString> next = account ? std::optional<QString>(account->accountId) : std::nullopt;
    // Two absent ids are equal too, so clearing an empty scope is silent.
    if (current == next)
        return;
    m_account = account;
    emit changed();
}

void AccountScopeController::bindProject(const QString &projectId)
{
    if (m_projectId == projectId)
        return;
    // Stored before the signal, so that listeners already read the new project.
    m_projectId = projectId;
    if (m_account) {
        m_account.reset();
        emit changed();
    }
}
