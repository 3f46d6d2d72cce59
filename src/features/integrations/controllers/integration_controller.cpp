/*
 * Runs account removals and turns a failure into a message that stays until cleared.
 */
#include "src/features/integrations/controllers/integration_controller.h"

#include "src/features/integrations/services/integration_service.h"

#include <QPointer>

IntegrationController::IntegrationController(IntegrationService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QCoro::Task<> IntegrationController::disconnect(QString integrationId, QString projectId)
{
    // The controller may be destroyed while the removal is awaited; members are touched only after
    // this pointer is checked.
    QPointer self(this);
    bool failed = false;
    try {
        co_await m_service.unlink(integrationId, projectId);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[integrations] disconnect failed:" << error.what();
        failed = true;
    }
    if (!self || !failed)
        co_return;
    m_error = QStringLiteral("Could not disconnect the account.");
    emit changed();
}

void IntegrationController::clearError()
{
    // With no error set, listeners get no needless change signal.
    if (!m_error)
        return;
    m_error.reset();
    emit changed();
}
