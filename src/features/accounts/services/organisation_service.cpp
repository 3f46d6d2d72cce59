/*
 * Reads, watches, creates and renames organisations in the database. Watching a user's
 * organisations takes two stages: a listener on the membership documents supplies organisation
 * ids, and UserOrganisationsWatch then loads the organisations behind them, sorts them and calls
 * the subscriber. The watch object holds the queue and the last ids seen, and lives exactly as
 * long as the registration given to the subscriber. Creation first looks for an existing
 * membership and writes only when that yields no organisation.
 */
#include "src/features/accounts/services/organisation_service.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"
#include "src/features/accounts/models/organisation_member.h"

#include <QPointer>

#include <algorithm>
#include <deque>

namespace {

// The state of one watchUserOrganisations subscription. Snapshots are handled strictly one after
// another; destroying the state ends the listener and abandons any load in flight.
class UserOrganisationsWatch : public QObject {
public:
    // Keeps a reference to the service, which must outlive the subscription.
    UserOrganisationsWatch(const OrganisationService &service,
                           std::function<void(const QList<Organisation> &)> onData)
        : m_service(service), m_onData(std::move(onData)) {}

    void onSnapshot(const cloud::QuerySnapshot &snapshot)
    {
        // A snapshot with unconfirmed local writes is dropped before it touches any state, so the
        // confirmed one that follows is still compared with the last list passed on.
        if (snapshot.metadata().hasPendingWrites())
            return;
        const QStringList ids = OrganisationService::organisationIdsOf(snapshot);
        const QString joined = ids.join(u',');
        // m_passedAny lets an empty first snapshot through. No ids join to an empty string, which
        // equals the initial m_lastJoined, so without the flag a user with no organisations would
        // never be told so. Later, "a,b" followed by "a,b" is dropped, while "a,b,c" is queued.
        if (m_passedAny && joined == m_lastJoined)
            return;
        m_passedAny = true;
        m_lastJoined = joined;
        m_queue.push_back(ids);
        // A run already in progress picks up the new entry in its own loop; starting a second one
        // could deliver lists out of order.
        if (!m_processing)
            processQueue();
    }

    // Held as a member so that deleting the watch also ends the listening.
    cloud::ListenerRegistration listener;

private:
    QCoro::Task<> processQueue()
    {
        // The watch can be deleted while a load is awaited or inside the callback. After either,
        // self must be checked before any member is used.
        QPointer self(this);
        m_processing = true;
        while (!m_queue.empty()) {
            const QStringList ids = m_queue.front();
            m_queue.pop_front();
            QList<Organisation> organisations;
            // With no ids nothing is loaded, and the subscriber gets an empty list.
            if (!ids.isEmpty()) {
                // Every read starts before the first is awaited, so they run side by side.
                std::vector<QCoro::Task<std::optional<Organisation>>> loads;
                loads.reserve(ids.size());
                for (const QString &id : ids)
                    loads.push_back(m_service.tryLoadOrganisation(id));
                // Awaited in id order whichever read finishes first, so the list does not depend
                // on timing. An organisation that is absent or unreadable is left out and the
                // others are still delivered.
                for (auto &load : loads) {
                    std::optional<Organisation> organisation = co_await std::move(load);
                    if (!self)
                        co_return;
                    if (organisation)
                        organisations.append(std::move(*organisation));
                }
                OrganisationService::sortByName(organisations);
            }
            // A copy: the subscriber may end the subscription (and so this state) from the callback.
            const auto onData = m_onData;
            onData(organisations);
            if (!self)
                co_return;
        }
        m_processing = false;
    }

    const OrganisationService &m_service;
    std::function<void(const QList<Organisation> &)> m_onData;
    // Id lists waiting to be loaded, oldest first. Each one is delivered in turn, even if a newer
    // one is already waiting.
    std::deque<QStringList> m_queue;
    QString m_lastJoined;
    bool m_passedAny = false;
    bool m_processing = false;
};

} // namespace

cloud::ListenerRegistration OrganisationService::watchOrganisation(
    QString organisationId, std::function<void(const std::optional<Organisation> &)> onData,
    cloud::ErrorListener onError) const
{
    return m_fb.organisations().doc(organisationId).addSnapshotListener(
        [onData = std::move(onData)](const cloud::DocumentSnapshot &doc) {
            // A deleted or not yet created document reaches the subscriber as none, and the
            // subscription goes on.
            onData(doc.exists() ? std::optional(Organisation::fromDoc(doc)) : std::nullopt);
        },
        std::move(onError));
}

cloud::ListenerRegistration OrganisationService::watchUserOrganisations(
    QString userId, std::function<void(const QList<Organisation> &)> onData,
    cloud::ErrorListener onError) const
{
    // Owned by the registration returned below, whose callback deletes it.
    auto *watch = new UserOrganisationsWatch(*this, std::move(onData));
    QPointer<UserOrganisationsWatch> guard(watch);
    watch->listener = m_fb.organisationMembers()
                          .where(QStringLiteral("userId"), userId)
                          .addSnapshotListener(
                              [guard](const cloud::QuerySnapshot &snapshot) {
                                  // The guard turns a snapshot that arrives after the watch's
                                  // deletion into a no-op.
                                  if (guard)
                                      guard->onSnapshot(snapshot);
                              },
                              std::move(onError), cloud::MetadataChanges::Include);
    // Metadata changes are included above because onSnapshot skips pending writes: the
    // confirmation may change nothing but metadata, and would otherwise not be reported.
    return cloud::ListenerRegistration([watch] { delete watch; });
}

QStringList OrganisationService::organisationIdsOf(const cloud::QuerySnapshot &snapshot)
{
    QStringList ids;
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        const QVariant id = doc.get(QStringLiteral("organisationId"));
        // Skips memberships whose id is missing, not a string or empty: values "o1", "" and 7 give
        // just "o1". Duplicates are kept.
        if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
            ids.append(id.toString());
    }
    return ids;
}

void OrganisationService::sortByName(QList<Organisation> &organisations)
{
    // Stable, so names that differ only in case, such as "Acme" and "ACME", keep their incoming
    // order.
    std::stable_sort(organisations.begin(), organisations.end(), [](const Organisation &a, const Organisation &b) {
        return a.name.toLower() < b.name.toLower();
    });
}

QCoro::Task<std::optional<Organisation>> OrganisationService::tryLoadOrganisation(QString organisationId) const
{
    try {
        const cloud::DocumentSnapshot doc = co_await m_fb.organisations().doc(organisationId).get();
        if (!doc.exists())
            co_return std::nullopt;
        co_return Organisation::fromDoc(doc);
    } catch (const std::exception &error) {
        // Only exceptions are logged; a document that does not exist gives none silently.
        qWarning().noquote() << QStringLiteral("Could not load organisation %1: %2")
                                    .arg(organisationId, QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// Lets read errors through, unlike tryLoadOrganisation. createOrganisation relies on this: a
// failed read taken for "no organisation" would make it write another one.
QCoro::Task<std::optional<Organisation>> OrganisationService::firstOrganisationFor(QString userId)
{
    const cloud::QuerySnapshot memberships =
        co_await m_fb.organisationMembers().where(QStringLiteral("userId"), userId).limit(1).get();
    const QStringList ids = organisationIdsOf(memberships);
    if (ids.isEmpty())
        co_return std::nullopt;
    const cloud::DocumentSnapshot doc = co_await m_fb.organisations().doc(ids.first()).get();
    if (!doc.exists())
        co_return std::nullopt;
    co_return Organisation::fromDoc(doc);
}

QCoro::Task<Organisation> OrganisationService::createOrganisation(QString name, QString ownerId)
{
    // The given name is ignored when an organisation is found.
    if (std::optional<Organisation> existing = co_await firstOrganisationFor(ownerId))
        co_return *existing;

    // doc() without an argument picks a new id locally and writes nothing, so the membership can
    // refer to the organisation before either is stored.
    const cloud::DocumentReference orgRef = m_fb.organisations().doc();
    const Organisation organisation{
        .id = orgRef.id(),
        .name = name.trimmed(),
        .ownerId = ownerId,
        .createdAt = QDateTime::currentDateTime(),
    };
    const QString memberId = OrganisationMember::documentId(organisation.id, ownerId);
    const OrganisationMember owner{
        .id = memberId,
        .organisationId = organisation.id,
        .userId = ownerId,
        .role = OrgRole::Owner,
    };
    // The batch commits both documents or neither, so no organisation is stored without its
    // owner's membership.
    cloud::WriteBatch batch = m_fb.firestore().batch();
    batch.set(orgRef, organisation.toMap());
    batch.set(m_fb.organisationMembers().doc(memberId), owner.toMap());
    co_await batch.commit();
    // Logged after the commit, so a failed write records no event.
    Analytics::logEvent(QStringLiteral("organisation_created"));
    co_return organisation;
}

QCoro::Task<> OrganisationService::renameOrganisation(QString organisationId, QString name)
{
    // update() changes just the name and leaves the document's other fields as they are.
    const QVariantMap fields{{QStringLiteral("name"), name.trimmed()}};
    co_await m_fb.organisations().doc(organisationId).update(fields);
}
