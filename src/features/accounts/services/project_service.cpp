/*
 * Reads, writes and watches project documents in Firestore, and leaves deletion to a server
 * function. Document access starts from projects(), and what comes back is turned into Project
 * values by Project::fromDoc. No result is cached, so each call goes to the backend anew and its
 * failure reaches the awaiting caller.
 */
#include "src/features/accounts/services/project_service.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

cloud::CollectionReference ProjectService::projects() const
{
    return m_fb.firestore().collection(collectionName());
}

QCoro::Task<Project> ProjectService::createProject(QString organisationId, QString name, QString description)
{
    // The reference has its id before anything is written, so the same id can go into the project
    // that is stored and returned, with no read afterwards.
    const cloud::DocumentReference ref = projects().doc();
    const Project project{
        .id = ref.id(),
        .organisationId = organisationId,
        .name = name.trimmed(),
        .description = description.trimmed(),
        .createdAt = QDateTime::currentDateTime(),
    };
    // Awaited before the event is logged: a failed write throws here, and no creation is counted.
    co_await ref.set(project.toMap());
    Analytics::logEvent(QStringLiteral("project_created"));
    co_return project;
}

QCoro::Task<> ProjectService::updateDetails(QString projectId, std::optional<QString> name, std::optional<QString> description)
{
    QVariantMap fields;
    // Absent and empty differ: no value leaves the stored name alone, while "  " is trimmed and
    // stored as an empty name.
    if (name)
        fields.insert(QStringLiteral("name"), name->trimmed());
    if (description)
        fields.insert(QStringLiteral("description"), description->trimmed());
    // With neither value given there is nothing to write, so no request goes out.
    if (fields.isEmpty())
        co_return;
    co_await projects().doc(projectId).update(fields);
}

QCoro::Task<> ProjectService::deleteProject(QString projectId)
{
    const QVariantMap request{{QStringLiteral("projectId"), projectId}};
    co_await m_fb.functions().httpsCallable(QStringLiteral("deleteProject")).call(request);
}

QCoro::Task<std::optional<Project>> ProjectService::getProject(QString projectId)
{
    const cloud::DocumentSnapshot doc = co_await projects().doc(projectId).get();
    if (!doc.exists())
        co_return std::nullopt;
    co_return Project::fromDoc(doc);
}

cloud::ListenerRegistration ProjectService::watchProjects(
    QString organisationId, std::function<void(const QList<Project> &)> onData,
    cloud::ErrorListener onError) const
{
    return projects()
        .where(QStringLiteral("organisationId"), organisationId)
        .orderBy(QStringLiteral("createdAt"), true)
        .addSnapshotListener(
            [onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
                // Builds the whole list again from each snapshot, so onData should replace what it
                // held, not append to it.
                QList<Project> list;
                list.reserve(snapshot.size());
                for (const cloud::DocumentSnapshot &doc : snapshot.docs())
                    list.append(Project::fromDoc(doc));
                onData(list);
            },
            std::move(onError));
}
