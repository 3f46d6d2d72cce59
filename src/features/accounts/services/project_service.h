#pragma once

#include "cloud/firestore.h"
#include "src/features/accounts/models/project.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FirebaseServices;

// Stateless access to the top-level `projects` collection and to the server function that
// deletes a project with its data. Catches nothing.
class ProjectService {
public:
    explicit ProjectService(FirebaseServices &fb) : m_fb(fb) {}

    static QString collectionName() { return QStringLiteral("projects"); }

    // Writes a new project (name and description trimmed) and logs "project_created".
    QCoro::Task<Project> createProject(QString organisationId, QString name, QString description);
    // Updates the name and the description (trimmed) of an existing project, each only when given;
    // nothing else changes, so a field left alone keeps what another save wrote meanwhile.
    QCoro::Task<> updateDetails(QString projectId, std::optional<QString> name, std::optional<QString> description);
    // Server function "deleteProject"; the project and everything under it are removed.
    QCoro::Task<> deleteProject(QString projectId);
    // None when the project does not exist.
    QCoro::Task<std::optional<Project>> getProject(QString projectId);

    // The organisation's projects, newest first (projects without `createdAt` are not listed).
    [[nodiscard]] cloud::ListenerRegistration watchProjects(
        QString organisationId, std::function<void(const QList<Project> &)> onData,
        cloud::ErrorListener onError = {}) const;

private:
    cloud::CollectionReference projects() const;

    FirebaseServices &m_fb;
};
