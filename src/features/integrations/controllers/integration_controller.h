#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class IntegrationService;

// Removes linked accounts for the connections page and keeps the error of the last failed
// removal until it is cleared. A successful removal changes nothing here: the page's live list
// drops the account.
class IntegrationController : public QObject {
    Q_OBJECT
public:
    explicit IntegrationController(IntegrationService &service, QObject *parent = nullptr);

    const std::optional<QString> &error() const { return m_error; }

    // Never fails: a failure sets the error "Could not disconnect the account.".
    QCoro::Task<> disconnect(QString integrationId, QString projectId);
    void clearError();

signals:
    void changed();

private:
    IntegrationService &m_service;
    std::optional<QString> m_error;
};
