#include "server/functions/analytics_log.h"

#include "cloud/timestamp.h"
#include "server/functions/accounts_store.h"
#include "server/functions/analytics_functions.h"

#include "cloud/firestore_backend.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace server {

namespace {

// The list as workspaces from before the entries kept it.
cloud::DocumentReference legacyListRef(cloud::Firestore &db)
{
    return db.collection(QStringLiteral("analytics_log")).doc(QStringLiteral("kept"));
}

cloud::CollectionReference entriesRef(cloud::Firestore &db)
{
    return db.collection(kAnalyticsKeptCollection);
}

// The list as the last call of this process left it, for the workspace it belongs to: a call reads
// the list only when it has no such copy. Anything else that writes the list (removing a user's
// batches), and a write that fails, drops the copy.
struct KeptList {
    std::weak_ptr<cloud::FirestoreBackend> workspace;
    AnalyticsLog::List list;
};
std::mutex keptMutex;
std::optional<KeptList> kept;

bool isSameWorkspace(const std::weak_ptr<cloud::FirestoreBackend> &a, const std::shared_ptr<cloud::FirestoreBackend> &b)
{
    return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

std::optional<AnalyticsLog::List> keptList(cloud::Firestore &db)
{
    std::lock_guard lock(keptMutex);
    if (kept && isSameWorkspace(kept->workspace, db.backend()))
        return kept->list;
    return std::nullopt;
}

void keepList(cloud::Firestore &db, const AnalyticsLog::List &list)
{
    std::lock_guard lock(keptMutex);
    kept = KeptList{db.backend(), list};
}

void forgetList()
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

QVariantMap entryData(const AnalyticsLog::Entry &entry)
{
    return {{QStringLiteral("userId"), entry.userId}, {QStringLiteral("seq"), entry.seq}};
}

} // namespace

AnalyticsLog::AnalyticsLog(cloud::Firestore &db)
    : m_db(db)
{
    if (std::optional<List> list = keptList(db)) {
        m_list = *std::move(list);
        return;
    }
    readList();
    keepList(db, m_list);
}

void AnalyticsLog::readList()
{
    cloud::QuerySnapshot entries;
    try {
        entries = entriesRef(m_db).getNow();
    } catch (const cloud::Error &error) {
        if (error.code() != u"data-loss")
            throw;
        qWarning().noquote() << "trackEvents: the list of kept batches cannot be read, it is built again:" << error.message();
        readLegacyLog();
        return;
    }
    if (entries.empty()) {
        cloud::DocumentSnapshot legacy;
        try {
            legacy = legacyListRef(m_db).getNow();
        } catch (const cloud::Error &error) {
            if (error.code() != u"data-loss")
                throw;
            qWarning().noquote() << "trackEvents: the list of kept batches cannot be read, it is built again:" << error.message();
        }
        if (legacy.exists())
            readLegacyList(legacy);
        else
            readLegacyLog();
        return;
    }
    for (const cloud::DocumentSnapshot &entry : entries.docs()) {
        const QVariant seq = entry.get(QStringLiteral("seq"));
        const QVariant userId = entry.get(QStringLiteral("userId"));
        if ((seq.typeId() != QMetaType::LongLong && seq.typeId() != QMetaType::Int) || userId.typeId() != QMetaType::QString) {
            qWarning().noquote() << "trackEvents: a malformed entry of the list of kept batches is skipped";
            continue;
        }
        m_list.entries.append({entry.id(), userId.toString(), seq.toLongLong()});
    }
    std::sort(m_list.entries.begin(), m_list.entries.end(), [](const Entry &a, const Entry &b) {
        return a.seq != b.seq ? a.seq < b.seq : a.batchId < b.batchId;
    });
    m_list.nextSeq = m_list.entries.isEmpty() ? 0 : m_list.entries.last().seq + 1;
}

void AnalyticsLog::readLegacyList(const cloud::DocumentSnapshot &list)
{
    m_list.legacy = true;
    QSet<QString> seen;
    for (const QVariant &value : list.get(QStringLiteral("batches")).toList()) {
        const QVariantMap entry = value.toMap();
        const QString batchId = entry.value(QStringLiteral("id")).toString();
        if (!isValidId(batchId) || seen.contains(batchId)) {
            qWarning().noquote() << "trackEvents: a malformed entry of the list of kept batches is skipped";
            continue;
        }
        seen.insert(batchId);
        m_list.entries.append({batchId, entry.value(QStringLiteral("userId")).toString(), m_list.nextSeq++});
    }
}

// Batches written before any list existed, in the order they came in.
void AnalyticsLog::readLegacyLog()
{
    m_list.legacy = true;
    try {
        const cloud::QuerySnapshot log = m_db.collection(kAnalyticsCollection).orderBy(QStringLiteral("receivedAt")).getNow();
        for (const cloud::DocumentSnapshot &batch : log.docs())
            m_list.entries.append({batch.id(), batch.get(QStringLiteral("userId")).toString(), m_list.nextSeq++});
    } catch (const cloud::Error &error) {
        if (error.code() != u"data-loss")
            throw;
        // Without a readable log its old batches cannot be found; they stay as they are, and the
        // batches from now on are kept and capped as usual.
        qWarning().noquote() << "trackEvents: the batch log cannot be read, its older batches are left out of the cap:"
                             << error.message();
        m_list.entries.clear();
    }
}

// Which kept batches go so that at most kAnalyticsBatchesKept remain: each time the oldest batch
// of the user holding the most (on a tie, the one whose oldest batch is older).
QStringList AnalyticsLog::evictions() const
{
    QStringList evicted;
    qsizetype excess = m_list.entries.size() - kAnalyticsBatchesKept;
    if (excess <= 0)
        return evicted;
    // Batches per user, counted run by run: a user's batches mostly come one after another.
    QHash<QString, int> held;
    for (qsizetype i = 0; i < m_list.entries.size();) {
        const QString &userId = m_list.entries.at(i).userId;
        qsizetype run = 1;
        while (i + run < m_list.entries.size() && m_list.entries.at(i + run).userId == userId)
            ++run;
        held[userId] += int(run);
        i += run;
    }
    std::vector<bool> gone(size_t(m_list.entries.size()), false);
    for (; excess > 0; --excess) {
        int most = 0;
        for (const int count : std::as_const(held))
            most = std::max(most, count);
        for (qsizetype i = 0; i < m_list.entries.size(); ++i) {
            const Entry &entry = m_list.entries.at(i);
            if (!gone[size_t(i)] && held.value(entry.userId) == most) {
                gone[size_t(i)] = true;
                --held[entry.userId];
                evicted.append(entry.batchId);
                break;
            }
        }
    }
    return evicted;
}

void AnalyticsLog::addConversion(cloud::WriteBatch &batch, const QStringList &without) const
{
    if (!m_list.legacy)
        return;
    for (const Entry &entry : m_list.entries) {
        if (!without.contains(entry.batchId))
            batch.set(entriesRef(m_db).doc(entry.batchId), entryData(entry));
    }
    batch.remove(legacyListRef(m_db));
}

void AnalyticsLog::append(const QString &userId, const QString &clientId, const QVariantList &events)
{
    const cloud::DocumentReference added = m_db.collection(kAnalyticsCollection).doc();
    const Entry entry{added.id(), userId, m_list.nextSeq};
    // The process's copy shares the entries: let go of it first, so they change in place instead
    // of being copied; the list is kept again below once the write is done.
    forgetList();
    m_list.entries.append(entry);
    const QStringList evicted = evictions();

    cloud::WriteBatch batch = m_db.batch();
    batch.set(added, {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::now())},
        {QStringLiteral("events"), events},
    });
    // A delete also clears a batch that can no longer be read.
    for (const QString &batchId : evicted) {
        batch.remove(m_db.collection(kAnalyticsCollection).doc(batchId));
        batch.remove(entriesRef(m_db).doc(batchId));
    }
    if (m_list.legacy)
        addConversion(batch, evicted);
    else
        batch.set(entriesRef(m_db).doc(entry.batchId), entryData(entry));
    try {
        batch.commitNow();
    } catch (...) {
        m_list.entries.removeLast();
        throw;
    }
    ++m_list.nextSeq;
    m_list.legacy = false;
    for (const QString &batchId : evicted) { // the oldest go: found near the front
        const auto gone = std::find_if(m_list.entries.begin(), m_list.entries.end(),
                                       [&batchId](const Entry &kept) { return kept.batchId == batchId; });
        if (gone != m_list.entries.end())
            m_list.entries.erase(gone);
    }
    keepList(m_db, m_list);
}

QVariantList AnalyticsLog::batchesOf(const QString &userId) const
{
    QVariantList result;
    for (const Entry &entry : m_list.entries) {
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
    forgetList(); // whether the batch commits is the caller's to know
    QStringList removed;
    for (const Entry &entry : std::as_const(m_list.entries)) {
        if (entry.userId == userId) {
            removed.append(entry.batchId);
            batch.remove(m_db.collection(kAnalyticsCollection).doc(entry.batchId));
            batch.remove(entriesRef(m_db).doc(entry.batchId));
        }
    }
    addConversion(batch, removed);
}

} // namespace server
