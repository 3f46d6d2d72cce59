#pragma once

#include "src/features/accounts/models/project.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class ProjectService;

// Creation, editing and deletion of projects with one busy flag and the last failure's sentence.
// Selection is the caller's business.
class ProjectController : public QObject {
    Q_OBJECT
public:
    explicit ProjectController(ProjectService &service, QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; } // empty: none

    QCoro::Task<std::optional<Project>> createProject(QString organisationId, QString name, QString description);
    // Writes only the fields given (see ProjectService::updateDetails).
    QCoro::Task<bool> updateDetails(QString projectId, std::optional<QString> name, std::optional<QString> description);
    QCoro::Task<bool> deleteProject(QString projectId);

signals:
    void changed();

private:
    void begin();
    void finish(bool ok, const QString &failureSentence);

    ProjectService &m_service;
    bool m_busy = false;
    QString m_error;
};
