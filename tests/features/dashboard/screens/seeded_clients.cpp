/*
 * Writes an organisation, its clients, their integrations and their queued actions directly to the
 * database, with each client's state decided by its index alone. The organisation is found or
 * created first, because the project ids are built from its id; the clients are then written one
 * by one, each project before its integrations and actions. A rerun overwrites the projects and
 * actions it wrote before but deletes nothing, so a smaller count leaves the earlier extra clients
 * in place.
 */
#include "tests/features/dashboard/screens/seeded_clients.h"

#include "src/features/accounts/models/organisation.h"
#include "src/features/accounts/models/organisation_member.h"
#include "src/features/accounts/models/project.h"
#include "src/features/integrations/models/integration.h"
#include "src/features/integrations/services/integration_service.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

namespace {

const char *const kNames[] = {
    "Harbour Lights Hotel", "Bluebird Coffee", "Northwind", "Cedar & Pine Outfitters", "Luma Skincare",
    "Fernhill Dental", "Oakridge Realty", "Pioneer Bikes", "Saltwater Swim School", "Juniper Florals",
    "Atlas Fitness", "Marigold Kitchen",
};
// Matched to kNames by position, so an entry inserted in one list needs its counterpart in the
// other.
const char *const kDescriptions[] = {
    "Boutique hotel on the harbour", "Specialty coffee roaster", "Outdoor apparel, DTC", "", "Clean skincare brand",
    "Family dental practice", "", "E-bike retailer", "Swim lessons for all ages", "", "24/7 gym chain", "",
};

// Which client of the list is in which state. The reconnect and pending clients are connected.
constexpr int kReconnect = 1;
// These indexes must not be multiples of three, or unconnected() would leave the client without
// integrations: 1, 2 and 5 pass, while 3 would queue actions on a client with no account.
constexpr int kPendingThree = 2;
constexpr int kPendingTwo = 5;

bool unconnected(int index)
{
    return index % 3 == 0;
}

QList<AdPlatform> platformsOf(int index)
{
    // Picked by index modulo five. The order inside a mix matters: kReconnect is 1, which selects
    // Meta and Google, and writeIntegrations breaks the first entry, so Meta is the one to
    // reconnect.
    static const QList<QList<AdPlatform>> mixes{
        {AdPlatform::meta},
        {AdPlatform::meta, AdPlatform::google},
        {AdPlatform::google, AdPlatform::tiktok},
        {AdPlatform::meta, AdPlatform::pinterest, AdPlatform::shopify},
        {AdPlatform::linkedin},
    };
    return mixes.at(index % mixes.size());
}

QString organisationFor(cloud::Firestore &db, const SeedClientsOptions &options)
{
    // The membership holds only the organisation's id, so the name can be compared only after
    // loading each organisation in turn. Memberships whose organisation no longer exists are
    // passed over.
    const QList<cloud::DocumentSnapshot> memberships = db.collection(QStringLiteral("organisation_members"))
                                                           .where(QStringLiteral("userId"), options.ownerUid)
                                                           .getNow()
                                                           .docs();
    for (const cloud::DocumentSnapshot &membership : memberships) {
        const QString id = membership.data().value(QStringLiteral("organisationId")).toString();
        if (id.isEmpty())
            continue;
        const cloud::DocumentSnapshot organisation = db.collection(QStringLiteral("organisations")).doc(id).getNow();
        if (organisation.exists() && Organisation::fromDoc(organisation).name == options.organisationName)
            return id;
    }
    // The reference has its id before anything is written, which lets the membership name the
    // organisation within the same batch.
    const cloud::DocumentReference ref = db.collection(QStringLiteral("organisations")).doc();
    const Organisation organisation{.id = ref.id(), .name = options.organisationName, .ownerId = options.ownerUid,
                                    .createdAt = options.now};
    const QString memberId = OrganisationMember::documentId(organisation.id, options.ownerUid);
    const OrganisationMember owner{.id = memberId, .organisationId = organisation.id, .userId = options.ownerUid,
                                   .role = OrgRole::Owner};
    // Both documents are committed together. An organisation without its owner's membership would
    // not be found by the search above, and the next run would create a second one of the same
    // name.
    cloud::WriteBatch batch = db.batch();
    batch.set(ref, organisation.toMap());
    batch.set(db.collection(QStringLiteral("organisation_members")).doc(memberId), owner.toMap());
    batch.commitNow();
    return organisation.id;
}

void writeIntegrations(cloud::Firestore &db, const QString &projectId, int index, const SeedClientsOptions &options)
{
    const cloud::CollectionReference integrations = db.collection(QStringLiteral("projects/%1/integrations").arg(projectId));
    const QList<AdPlatform> platforms = platformsOf(index);
    for (int k = 0; k < platforms.size(); ++k) {
        Integration integration;
        integration.platform = platforms.at(k);
        // Stays unique among the clients because the last part is a single digit: the second
        // account of client 2 is act_22, the first of client 11 is act_111.
        integration.accountId = QStringLiteral("act_%1%2").arg(index + 1).arg(k + 1);
        integration.accountName = seededClientName(index) + QLatin1Char(' ') + label(integration.platform);
        integration.connectedAt = options.now.addDays(-30 - index);
        integration.connectedByUserId = options.ownerUid;
        // Only the first account fails; the client's other account keeps the default status.
        if (index == kReconnect && k == 0) {
            integration.status = IntegrationStatus::error;
            integration.authError = QStringLiteral("The access token expired.");
        }
        const QString id = IntegrationService::linkedDocumentId(options.ownerUid, integration.platform, integration.accountId);
        integrations.doc(id).setNow(integration.toMap());
    }
}

void writePending(cloud::Firestore &db, const QString &projectId, int count, const SeedClientsOptions &options)
{
    const cloud::CollectionReference queue = db.collection(QStringLiteral("projects/%1/campaignActions").arg(projectId));
    for (int k = 0; k < count; ++k) {
        // Numbered ids make a rerun replace the actions instead of queueing more. Creation times
        // step back ten minutes each, so action 1 is 10 minutes old, action 3 is 30, and the first
        // is the newest.
        queue.doc(QStringLiteral("seed-action-%1").arg(k + 1))
            .setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                     {QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
                     {QStringLiteral("platform"), QStringLiteral("meta")},
                     {QStringLiteral("title"), QStringLiteral("Raise the daily budget of Spring sale %1").arg(k + 1)},
                     {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromDateTime(options.now.addSecs(-600 * (k + 1))))}});
    }
}

} // namespace

QString seededClientName(int index)
{
    // The index counts from zero, so the first numbered name, at index 12, is "Client 13".
    constexpr int named = int(std::size(kNames));
    return index < named ? QString::fromUtf8(kNames[index]) : QStringLiteral("Client %1").arg(index + 1);
}

SeededClients seedClients(cloud::Firestore &db, const SeedClientsOptions &options)
{
    SeededClients seeded;
    seeded.organisationId = organisationFor(db, options);
    for (int i = 0; i < options.count; ++i) {
        // The place is padded to three digits, as in "-client-001", which keeps the ids in list
        // order when sorted as text, up to 999 clients.
        const QString id = QStringLiteral("%1-client-%2").arg(seeded.organisationId).arg(i + 1, 3, 10, QLatin1Char('0'));
        const Project project{
            .id = id,
            .organisationId = seeded.organisationId,
            .name = seededClientName(i),
            .description = i < int(std::size(kDescriptions)) ? QString::fromUtf8(kDescriptions[i]) : QString(),
            // Newest first in the project list: the first client is the newest.
            .createdAt = options.now.addSecs(-60 * i),
        };
        db.collection(QStringLiteral("projects")).doc(id).setNow(project.toMap());
        if (!unconnected(i))
            writeIntegrations(db, id, i, options);
        // A count below 6 never reaches kPendingTwo, and one below 3 leaves out both clients with
        // waiting actions.
        if (i == kPendingThree)
            writePending(db, id, 3, options);
        if (i == kPendingTwo)
            writePending(db, id, 2, options);
        seeded.projectIds.append(id);
        seeded.names.append(project.name);
    }
    return seeded;
}
