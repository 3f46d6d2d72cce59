/*
 * Awaits the service's creation call with the busy flag raised around it, and turns a missing
 * organisation into one sentence for the screen.
 */
#include "src/features/accounts/controllers/organisation_controller.h"

#include "src/features/accounts/services/organisation_service.h"

#include <QPointer>

OrganisationController::OrganisationController(OrganisationService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QCoro::Task<std::optional<Organisation>> OrganisationController::createOrganisation(QString name, QString ownerId)
{
    QPointer self(this);
    m_busy = true;
    m_error.clear();
    emit changed();

    std::optional<Organisation> result;
    try {
        result = co_await m_service.createOrganisation(name, ownerId);
    } catch (const std::exception &error) {
        // The exception's text goes only to the console. The result stays empty, which selects the
        // sentence below.
        qWarning().noquote() << "createOrganisation failed:" << error.what();
    }
    // If the controller was deleted during the await, its members are left alone, and the caller
    // still gets the organisation.
    if (!self)
        co_return result;
    if (!result)
        m_error = QStringLiteral("Could not create the organisation. Please try again.");
    m_busy = false;
    emit changed();
    co_return result;
}
