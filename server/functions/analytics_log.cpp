#include "server/functions/analytics_log.h"

#include "cloud/timestamp.h"
#include "server/functions/accounts_store.h"
#include "server/functions/analytics_functions.h"

#include "cloud/firestore_backend.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <memory>
#include <mutex>
#include <optional>

namespace server {

namespace {

cloud::DocumentReference listRef(cloud::Firestore &db)
{
    return db.collection(QStringLiteral("analytics_log")).doc(QStringLiteral("kept"));
}

// The list as the last call of this process left it, for the workspace it belongs to: a call reads
// the list document only when it has no such copy. Anything else that writes the list (removing a
// user's batches), and a write that fails, drops the copy.
struct KeptList {
    std::weak_ptr<cloud::FirestoreBackend> workspace;
    QList<AnalyticsLog::Entry> entries;
};
std::mutex keptMutex;
std::optional<KeptList> kept;

bool isSameWorkspace(const std::weak_ptr<cloud::FirestoreBackend> &a, const std::shared_ptr<cloud::FirestoreBackend> &b)
{
    return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

std::optional<QList<AnalyticsLog::Entry>> keptEntries(cloud::Firestore &db)
{
    std::lock_guard lock(keptMutex);
    if (kept && isSameWorkspace(kept->workspace, db.backend()))
        return kept->entries;
    return std::nullopt;
}

void keepEntries(cloud::Firestore &db, const QList<AnalyticsLog::Entry> &entries)
{
    std::lock_guard lock(keptMutex);
    kept = KeptList{db.backend(), entries};
}

void forgetEntries()
{
    std::lock_guard lock(keptMutex);
    kept.reset();
}

bool isValidId(const QString &id)
{
    try {
        cloud::checkId(id);
        return true;
    } catch (const cloud::Error &) {
        return false;
    }
}

} // namespace

AnalyticsLog::AnalyticsLog(cloud::Firestore &db)
    : m_db(db)
{
    if (std::optional<QList<Entry>> entries = keptEntries(db)) {
        m_entries = *std::move(entries);
        return;
    }
    readList();
    keepEntries(db, m_entries);
}

void AnalyticsLog::readList()
{
    cloud::DocumentSnapshot list;
    try {
        list = listRef(m_db).getNow();
    } catch (const cloud::Error &error) {
        if (error.code() != u"data-loss")
            throw;
        qWarning().noquote() << "trackEvents: the list of kept batches cannot be read, it is built again:" << error.message();
    }
    if (!list.exists()) {
        readLegacyLog();
        return;
    }
    QSet<QString> seen;
    for (const QVariant &value : list.get(QStringLiteral("batches")).toList()) {
        const QVariantMap entry = value.toMap();
        const QString batchId = entry.value(QStringLiteral("id")).toString();
        if (!isValidId(batchId) || seen.contains(batchId)) {
            qWarning().noquote() << "trackEvents: a malformed entry of the list of kept batches is skipped";
            continue;
        }
        seen.insert(batchId);
        m_entries.append({batchId, entry.value(QStringLiteral("userId")).toString()});
    }
}

// Batches written before the list existed, in the order they came in.
void AnalyticsLog::readLegacyLog()
{
    try {
        const cloud::QuerySnapshot log = m_db.collection(kAnalyticsCollection).orderBy(QStringLiteral("receivedAt")).getNow();
        for (const cloud::DocumentSnapshot &batch : log.docs())
            m_entries.append({batch.id(), batch.get(QStringLiteral("userId")).toString()});
    } catch (const cloud::Error &error) {
        if (error.code() != u"data-loss")
            throw;
        // Without a readable log its old batches cannot be found; they stay as they are, and the
        // batches from now on are kept and capped as usual.
        qWarning().noquote() << "trackEvents: the batch log cannot be read, its older batches are left out of the cap:"
                             << error.message();
        m_entries.clear();
    }
}

// Which kept batches go so that at most kAnalyticsBatchesKept remain: each time the oldest batch
// of the user holding the most (on a tie, the one whose oldest batch is older).
QStringList AnalyticsLog::evictions() const
{
    QList<Entry> kept = m_entries;
    QStringList evicted;
    while (kept.size() > kAnalyticsBatchesKept) {
        QHash<QString, int> held;
        for (const Entry &entry : std::as_const(kept))
            ++held[entry.userId];
        int most = 0;
        for (const int count : std::as_const(held))
            most = std::max(most, count);
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (held.value(kept.at(i).userId) == most) {
                evicted.append(kept.takeAt(i).batchId);
                break;
            }
        }
    }
    return evicted;
}

QVariantMap AnalyticsLog::listData(const QStringList &without) const
{
    QVariantList batches;
    for (const Entry &entry : m_entries) {
        if (!without.contains(entry.batchId))
            batches.append(QVariantMap{{QStringLiteral("id"), entry.batchId}, {QStringLiteral("userId"), entry.userId}});
    }
    return {{QStringLiteral("batches"), batches}};
}

void AnalyticsLog::append(const QString &userId, const QString &clientId, const QVariantList &events)
{
    const cloud::DocumentReference added = m_db.collection(kAnalyticsCollection).doc();
    m_entries.append({added.id(), userId});
    const QStringList evicted = evictions();

    cloud::WriteBatch batch = m_db.batch();
    batch.set(added, {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::now())},
        {QStringLiteral("events"), events},
    });
    // A delete also clears a batch that can no longer be read.
    for (const QString &batchId : evicted)
        batch.remove(m_db.collection(kAnalyticsCollection).doc(batchId));
    batch.set(listRef(m_db), listData(evicted));
    try {
        batch.commitNow();
    } catch (...) {
        m_entries.removeLast();
        forgetEntries();
        throw;
    }
    m_entries.removeIf([&](const Entry &entry) { return evicted.contains(entry.batchId); });
    keepEntries(m_db, m_entries);
}

QVariantList AnalyticsLog::batchesOf(const QString &userId) const
{
    QVariantList result;
    for (const Entry &entry : m_entries) {
        if (entry.userId != userId)
            continue;
        try {
            const cloud::DocumentSnapshot batch = m_db.collection(kAnalyticsCollection).doc(entry.batchId).getNow();
            if (!batch.exists())
                continue;
            result.append(QVariantMap{
                {QStringLiteral("id"), batch.id()},
                {QStringLiteral("clientId"), batch.get(QStringLiteral("clientId"))},
                {QStringLiteral("receivedAt"), accounts_store::wireValue(batch.get(QStringLiteral("receivedAt")))},
                {QStringLiteral("events"), batch.get(QStringLiteral("events"))},
            });
        } catch (const cloud::Error &error) {
            if (error.code() != u"data-loss")
                throw;
            qWarning().noquote() << "exportMyData: the analytics batch" << entry.batchId << "cannot be read and is left out:"
                                 << error.message();
        }
    }
    return result;
}

void AnalyticsLog::removeBatchesOf(const QString &userId, cloud::WriteBatch &batch)
{
    forgetEntries(); // whether the batch commits is the caller's to know
    QStringList removed;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.userId == userId) {
            removed.append(entry.batchId);
            batch.remove(m_db.collection(kAnalyticsCollection).doc(entry.batchId));
        }
    }
    if (!removed.isEmpty())
        batch.set(listRef(m_db), listData(removed));
}

} // namespace server
