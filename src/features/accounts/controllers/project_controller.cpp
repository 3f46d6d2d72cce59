/*
 * Passes project creation, edits and deletion to the service and reports each outcome through
 * shared state. Every operation calls begin(), awaits the service, then calls finish(), which
 * lowers the busy flag. Exceptions end here: callers see an empty project or false.
 */
#include "src/features/accounts/controllers/project_controller.h"

#include "src/features/accounts/services/project_service.h"

#include <QPointer>

ProjectController::ProjectController(ProjectService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

void ProjectController::begin()
{
    m_busy = true;
    m_error.clear();
    // Listeners see busy without the previous failure's sentence.
    emit changed();
}

void ProjectController::finish(bool ok, const QString &failureSentence)
{
    if (!ok)
        m_error = failureSentence;
    m_busy = false;
    // Emitted once both fields are set, so listeners see the failure and the end of busy together.
    emit changed();
}

QCoro::Task<std::optional<Project>> ProjectController::createProject(QString organisationId, QString name,
                                                                     QString description)
{
    QPointer self(this);
    begin();
    std::optional<Project> project;
    try {
        project = co_await m_service.createProject(organisationId, name, description);
    } catch (...) {
    }
    // finish() writes members, so it runs only if the controller outlived the await. The result is
    // returned either way.
    if (self)
        finish(project.has_value(), QStringLiteral("Could not create the project. Please try again."));
    co_return project;
}

QCoro::Task<bool> ProjectController::updateDetails(QString projectId, std::optional<QString> name, std::optional<QString> description)
{
    QPointer self(this);
    begin();
    bool ok = false;
    try {
        co_await m_service.updateDetails(projectId, name, description);
        // Reached only when the await did not throw.
        ok = true;
    } catch (...) {
    }
    if (self)
        finish(ok, QStringLiteral("Could not update the project. Please try again."));
    co_return ok;
}

QCoro::Task<bool> ProjectController::deleteProject(QString projectId)
{
    QPointer self(this);
    begin();
    bool ok = false;
    try {
        co_await m_service.deleteProject(projectId);
        ok = true;
    } catch (...) {
    }
    if (self)
        finish(ok, QStringLiteral("Could not delete the project. Please try again."));
    co_return ok;
}
