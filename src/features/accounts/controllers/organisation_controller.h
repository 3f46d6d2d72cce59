#pragma once

#include "src/features/accounts/models/organisation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class OrganisationService;

// Creates the first organisation for the first-run screen, with a busy flag and one sentence.
class OrganisationController : public QObject {
    Q_OBJECT
public:
    explicit OrganisationController(OrganisationService &service, QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; } // empty: none

    // The organisation, or none when the creation failed. `busy` goes back to false in both
    // cases, so the controller is ready for whoever signs in next.
    QCoro::Task<std::optional<Organisation>> createOrganisation(QString name, QString ownerId);

signals:
    void changed();

private:
    OrganisationService &m_service;
    bool m_busy = false;
    QString m_error;
};
