// Queries of the embedded backend. A query with filters or orders reads the entries of the index
// declared for its shape (cloud/embedded_index.h): every commit keeps the entries of every
// declared index in step, in the same write as the documents, and a worker thread writes the
// entries of documents stored before an index was declared. So a query reads about as many
// entries and documents as it returns, and nothing stays in memory. A shape without a declared
// index, or whose index the worker has not filled yet, reads its collection instead; no query
// ever writes.

#include "cloud/embedded_firestore.h"

#include "cloud/embedded_keys.h"
#include "cloud/parallel_map.h"
#include "cloud/embedded_storage.h"
#include "cloud/query_eval.h"
#include "cloud/values.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <QSet>
#include <QStorageInfo>
#include <QTimer>

namespace cloud {

using storage::bytes;
using storage::pathKey;
using storage::slice;
using storage::startsWith;
using storage::storageError;

namespace {

// Bumped when the form of index entries changes: a workspace with another format drops its
// index entries and definitions on open, and queries fill them again as they are used.
constexpr char kIndexFormat[] = "1";
// Index entries the worker writes (or deletes) per batch: small enough that a commit waiting
// behind one of them hardly notices.
constexpr int kWorkBatch = 2'000;
// Documents the worker reads between two looks at whether the workspace is closing.
constexpr int kStopCheckEvery = 256;
// How long the worker waits before it tries again after the disk refused its writes.
constexpr int kIndexRetryMs = 2000;
// The room on the disk the worker leaves for writes: an eighth of the disk, at most 16 MiB. After
// a full disk, what the user frees is for their own changes first; the fill waits for more.
constexpr qint64 kLargestRoomKeptForWrites = 16 << 20;
// Documents a query's read decodes at once on one of the pool's threads.
constexpr std::size_t kDecodeRun = 48;

// Whether the disk holding `folder` has room for more index entries beside what it keeps for writes.
bool roomBesideWrites(const QString &folder)
{
    const QStorageInfo disk(folder);
    if (!disk.isValid() || disk.bytesTotal() <= 0)
        return true;
    return disk.bytesAvailable() >= std::min(kLargestRoomKeptForWrites, disk.bytesTotal() / 8);
}

// What a pass of the worker returns when it stops for lack of room beside writes.
leveldb::Status waitingForRoom()
{
    return leveldb::Status::IOError("index work", "waits for room on the disk beside the room kept for writes");
}

void deleteRange(leveldb::DB &db, leveldb::WriteBatch &batch, const QByteArray &begin, const QByteArray &end)
{
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(leveldb::ReadOptions()));
    for (it->Seek(slice(begin)); it->Valid() && it->key().compare(slice(end)) < 0; it->Next())
        batch.Delete(it->key());
    if (!it->status().ok())
        throw storageError(it->status());
}

} // namespace

void EmbeddedFirestore::loadIndexes(const QList<QuerySpec> &declared)
{
    std::string format;
    const leveldb::Status status = m_db->Get(readOptions(), slice(keys::formatKey()), &format);
    if (!status.ok() && !status.IsNotFound())
        throw storageError(status);
    const bool current = status.ok() && format == kIndexFormat;
    leveldb::WriteBatch batch;
    bool changed = false;
    if (!current) {
        // A workspace from before indexes, or with entries of another form: its documents are
        // all there, and the worker fills the declared indexes again. Entries of another form
        // (hundreds of thousands) are deleted by the worker, which records the format once they
        // are all gone; here only the few definitions and markers go.
        if (status.ok()) {
            deleteRange(*m_db, batch, keys::indexDefinitionPrefix(), keys::prefixEnd(keys::indexDefinitionPrefix()));
            deleteRange(*m_db, batch, keys::indexReadyPrefix(), keys::prefixEnd(keys::indexReadyPrefix()));
            deleteRange(*m_db, batch, keys::indexDropPrefix(), keys::prefixEnd(keys::indexDropPrefix()));
            m_clearOldEntries = true;
        } else {
            batch.Put(slice(keys::formatKey()), kIndexFormat);
            batch.Put(slice(keys::entriesCheckedKey()), leveldb::Slice()); // nothing to look for in a new one
        }
        changed = true;
    } else {
        std::string checked;
        const leveldb::Status found = m_db->Get(readOptions(), slice(keys::entriesCheckedKey()), &checked);
        if (!found.ok() && !found.IsNotFound())
            throw storageError(found);
        m_checkEntries = found.IsNotFound();
    }

    // What the workspace holds: definitions, which of them are filled, which are being dropped.
    QHash<QString, index::Definition> stored;
    QSet<quint32> ready;
    quint32 nextNumber = 1;
    const auto each = [this](const QByteArray &prefix, const std::function<void(const QByteArray &, const leveldb::Slice &)> &visit) {
        std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
        for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next())
            visit(bytes(it->key()), it->value());
        if (!it->status().ok())
            throw storageError(it->status());
    };
    if (current) {
        each(keys::indexDefinitionPrefix(), [&](const QByteArray &key, const leveldb::Slice &value) {
            const quint32 number = keys::indexNumberOf(key);
            nextNumber = std::max(nextNumber, number + 1);
            try {
                const index::Definition index = index::Definition::parse(number, bytes(value));
                stored.insert(index.shapeKey(), index);
            } catch (const Error &error) {
                // Forgotten like an index nobody declares: its entries go, the shape gets a new one.
                qWarning().noquote() << "cloud: a query index definition is damaged and is dropped:" << error.message();
                batch.Delete(slice(key));
                batch.Put(slice(keys::indexDropKey(number)), leveldb::Slice());
                m_droppedIndexes.append(number);
                changed = true;
            }
        });
        each(keys::indexReadyPrefix(), [&](const QByteArray &key, const leveldb::Slice &) {
            ready.insert(keys::numberAfter(key, keys::indexReadyPrefix()));
        });
        each(keys::indexDropPrefix(), [&](const QByteArray &key, const leveldb::Slice &) {
            const quint32 number = keys::numberAfter(key, keys::indexDropPrefix());
            nextNumber = std::max(nextNumber, number + 1);
            if (!m_droppedIndexes.contains(number))
                m_droppedIndexes.append(number);
        });
        // Markers of earlier versions, which filled an index per collection on first use.
        each(keys::indexBuiltPrefix(), [&](const QByteArray &key, const leveldb::Slice &) {
            batch.Delete(slice(key));
            changed = true;
        });
    }
    std::string next;
    const leveldb::Status nextStatus = m_db->Get(readOptions(), slice(keys::nextIndexNumberKey()), &next);
    if (nextStatus.ok())
        nextNumber = std::max(nextNumber, keys::numberAfter(QByteArray::fromStdString(next), {}));
    else if (!nextStatus.IsNotFound())
        throw storageError(nextStatus);

    for (const QuerySpec &shape : declared) {
        index::Definition index = index::definitionFor(shape);
        const QString shapeKey = index.shapeKey();
        if (m_indexes.contains(shapeKey))
            continue;
        if (const auto found = stored.constFind(shapeKey); found != stored.cend()) {
            index = *found;
            stored.remove(shapeKey);
            if (ready.contains(index.number))
                m_readyIndexes.insert(index.number);
        } else {
            index.number = nextNumber++;
            batch.Put(slice(keys::indexDefinitionKey(index.number)), slice(index.serialize()));
            changed = true;
        }
        m_indexes.insert(shapeKey, index);
        m_indexesByCollectionId[index.collectionId].append(index);
    }
    // Indexes nobody declares any more: forgotten now, their entries deleted by the worker.
    for (const index::Definition &index : std::as_const(stored)) {
        batch.Delete(slice(keys::indexDefinitionKey(index.number)));
        batch.Delete(slice(keys::indexReadyKey(index.number)));
        batch.Put(slice(keys::indexDropKey(index.number)), leveldb::Slice());
        m_droppedIndexes.append(index.number);
        changed = true;
    }
    if (!changed)
        return;
    QByteArray nextBytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        nextBytes.append(char((nextNumber >> shift) & 0xff));
    batch.Put(slice(keys::nextIndexNumberKey()), slice(nextBytes));
    write(batch);
}

void EmbeddedFirestore::retryIndexWorkLater()
{
    m_indexWorkPaused = true;
    QMetaObject::invokeMethod(m_dispatcher.get(), [this, weak = weakSelf()] {
        QTimer::singleShot(kIndexRetryMs, m_dispatcher.get(), [weak] {
            const auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard lock(self->m_mutex);
            self->m_indexWorkPaused = false;
            if (self->m_closed)
                return;
            if (!self->reopenForWrites())
                self->startIndexWork();
            else if (self->m_reopenBeforeWrite)
                self->retryIndexWorkLater(); // no room yet; a fresh handle that failed retries by itself
        });
    }, Qt::QueuedConnection);
}

bool EmbeddedFirestore::indexesBuilding() const
{
    std::lock_guard lock(m_mutex);
    if (m_indexWorkRunning || m_clearOldEntries || m_checkEntries || !m_droppedIndexes.isEmpty())
        return true;
    return std::any_of(m_indexes.cbegin(), m_indexes.cend(),
                       [this](const index::Definition &index) { return !m_readyIndexes.contains(index.number); });
}

const index::Definition *EmbeddedFirestore::readyIndexFor(const QuerySpec &shape)
{
    const QString shapeKey = index::definitionFor(shape).shapeKey();
    const auto found = m_indexes.constFind(shapeKey);
    if (found == m_indexes.cend()) {
        if (!m_unindexedShapes.contains(shapeKey)) {
            m_unindexedShapes.insert(shapeKey);
            qWarning().noquote() << "cloud: no index is declared for the query" << shapeKey
                                 << "- it reads its whole collection; declare it in cloud/declared_indexes.cpp";
        }
        return nullptr;
    }
    return m_readyIndexes.contains(found->number) ? &*found : nullptr;
}

void EmbeddedFirestore::startIndexWork()
{
    if (m_indexWorkRunning || m_indexWorkPaused || m_closed || !m_db)
        return;
    if (m_indexWorker.joinable() && m_indexWorker.get_id() == std::this_thread::get_id()) {
        // Asked by the worker itself (its failure reopened the database): start the next one
        // from the workspace's own thread, which can wait for this one to end.
        QMetaObject::invokeMethod(m_dispatcher.get(), [weak = weakSelf()] {
            if (const auto self = weak.lock()) {
                std::lock_guard lock(self->m_mutex);
                self->startIndexWork();
            }
        }, Qt::QueuedConnection);
        return;
    }
    IndexWork work{m_db, {}, m_droppedIndexes, m_clearOldEntries, m_checkEntries, {}};
    for (const index::Definition &index : std::as_const(m_indexes)) {
        if (!m_readyIndexes.contains(index.number))
            work.fill.append(index);
        if (work.checkEntries)
            work.check.append(index);
    }
    if (work.fill.isEmpty() && work.drop.isEmpty() && !work.clearOldEntries && !work.checkEntries)
        return;
    if (m_indexWorker.joinable())
        m_indexWorker.join(); // it ended: it cleared m_indexWorkRunning as its last step
    m_indexWorkRunning = true;
    m_indexWorker = std::thread([this, work = std::move(work)]() mutable { runIndexWork(std::move(work)); });
}

void EmbeddedFirestore::stopIndexWork()
{
    m_stopIndexWork = true;
    std::thread worker;
    {
        std::lock_guard lock(m_mutex);
        worker.swap(m_indexWorker);
    }
    if (worker.joinable())
        worker.join();
}

void EmbeddedFirestore::runIndexWork(IndexWork work)
{
    const leveldb::DB *used = work.db.get();
    // Without room it reads nothing: it looks again in a while.
    m_indexWorkWaitsForRoom = !roomBesideWrites(m_folder);
    leveldb::Status status = m_indexWorkWaitsForRoom ? waitingForRoom()
        : work.clearOldEntries                      ? clearOldIndexEntries(*work.db)
                                                    : leveldb::Status::OK();
    if (status.ok())
        status = dropIndexEntries(*work.db, work.drop);
    if (status.ok())
        status = fillIndexes(*work.db, work.fill);
    if (status.ok() && work.checkEntries && !m_stopIndexWork)
        status = checkIndexEntries(*work.db, work.check);
    // Let go of the handle before anything else: after a failed write it closes only now.
    work.db.reset();

    std::lock_guard lock(m_mutex);
    m_indexWorkRunning = false;
    m_touchedDuringFill.clear();
    if (m_stopIndexWork || m_closed)
        return;
    if (m_indexWorkWaitsForRoom) {
        // Nothing failed: the handle writes on, and the fill goes on once the disk has room.
        if (!std::exchange(m_toldIndexWorkWaits, true))
            qInfo().noquote() << "cloud: the query indexes wait for room on the disk; queries read their collections meanwhile";
        retryIndexWorkLater();
        return;
    }
    m_toldIndexWorkWaits = false;
    if (!status.ok()) {
        qWarning().noquote() << "cloud: the query indexes could not be filled; queries read their collections "
                                "meanwhile:" << storage::statusText(status);
        if (!status.IsIOError())
            return; // damage: "data-loss" where the documents are read, and no index
        // The disk (full, say): the fill stops and tries again a little later, not at once, so
        // that a full disk is not hammered. The handle stays: reads go on as before the index was
        // filled, and a write opens a fresh handle once there is room (reopenForWrites()).
        if (m_db.get() == used)
            holdWritesAfter(status);
        retryIndexWorkLater();
        return;
    }
    if (work.clearOldEntries)
        m_clearOldEntries = false;
    if (work.checkEntries)
        m_checkEntries = false;
    for (const index::Definition &index : std::as_const(work.fill))
        m_readyIndexes.insert(index.number);
    for (const quint32 number : std::as_const(work.drop))
        m_droppedIndexes.removeAll(number);
    if (!work.fill.isEmpty())
        qInfo().noquote() << "cloud: query indexes filled:" << work.fill.size();
}

// Writes the entries of every document for the indexes in `fill`, in one pass over the
// documents. Each batch is written under the lock, between commits: a document a commit has
// changed since the pass read it is filed under what it holds now, so the commit's own entries
// and the pass's agree and no entry is left behind for an old value or a deleted document.
leveldb::Status EmbeddedFirestore::fillIndexes(leveldb::DB &db, const QList<index::Definition> &fill)
{
    if (fill.isEmpty())
        return leveldb::Status::OK();
    using Indexes = QList<const index::Definition *>;
    QHash<QString, Indexes> byCollectionId;
    for (const index::Definition &index : fill)
        byCollectionId[index.collectionId].append(&index);
    leveldb::ReadOptions options = readOptions();
    options.fill_cache = false;
    // A document read in the pass and the entries it files, with the indexes of its collection.
    struct Filed {
        QStringList path;
        const Indexes *indexes;
        QList<QByteArray> keys;
    };
    std::vector<Filed> filed;
    int pending = 0;
    const auto flush = [&](bool last) -> leveldb::Status {
        if (!roomBesideWrites(m_folder)) {
            m_indexWorkWaitsForRoom = true;
            return waitingForRoom();
        }
        if (m_onIndexBatch)
            m_onIndexBatch();
        std::lock_guard lock(m_mutex);
        leveldb::WriteBatch batch;
        for (const Filed &document : filed) {
            const QByteArray id = document.path.last().toUtf8();
            if (!m_touchedDuringFill.contains(pathKey(document.path))) {
                for (const QByteArray &key : document.keys)
                    batch.Put(slice(key), slice(id));
                continue;
            }
            std::string value;
            const leveldb::Status status = db.Get(readOptions(), slice(keys::documentKey(document.path)), &value);
            if (status.IsNotFound())
                continue; // deleted meanwhile
            if (!status.ok())
                return status;
            QVariantMap data;
            try {
                data = values::decodeDocument(value.data(), value.size());
            } catch (const Error &) {
                continue;
            }
            const QStringList collection = document.path.mid(0, document.path.size() - 1);
            for (const index::Definition *index : *document.indexes) {
                const QByteArray key = index::entryKey(*index, collection, document.path.last(), data);
                if (!key.isEmpty())
                    batch.Put(slice(key), slice(id));
            }
        }
        filed.clear();
        pending = 0;
        leveldb::WriteOptions written;
        if (last) {
            for (const index::Definition &index : fill)
                batch.Put(slice(keys::indexReadyKey(index.number)), leveldb::Slice());
            written.sync = true; // with it, every entry written before
        }
        return db.Write(written, &batch);
    };
    const QByteArray prefix = keys::documentsPrefix();
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
    int visited = 0;
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        // Closing waits for the worker: it looks every few hundred documents, whether they make
        // entries or not, so that a close never waits for a pass over a large collection.
        if (++visited % kStopCheckEvery == 0 && m_stopIndexWork)
            return leveldb::Status::OK();
        if (m_onIndexRead)
            m_onIndexRead();
        const QStringList path = keys::documentPath(bytes(it->key()));
        if (path.size() < 2)
            continue;
        const auto indexes = byCollectionId.constFind(path.at(path.size() - 2));
        if (indexes == byCollectionId.cend())
            continue;
        QVariantMap data;
        try {
            data = values::decodeDocument(it->value().data(), it->value().size());
        } catch (const Error &) {
            continue; // a damaged document has no entries; reading it says so
        }
        const QStringList collection = path.mid(0, path.size() - 1);
        Filed document{path, &*indexes, {}};
        for (const index::Definition *index : *indexes) {
            QByteArray key = index::entryKey(*index, collection, path.last(), data);
            if (!key.isEmpty())
                document.keys.append(std::move(key));
        }
        pending += int(document.keys.size());
        filed.push_back(std::move(document));
        if (pending >= kWorkBatch) {
            if (m_stopIndexWork)
                return leveldb::Status::OK();
            const leveldb::Status written = flush(false);
            if (!written.ok())
                return written;
        }
    }
    if (!it->status().ok())
        return it->status();
    it.reset();
    if (m_stopIndexWork)
        return leveldb::Status::OK();
    return flush(true);
}

// Deletes the entries in [begin, end) in batches, between which commits go on. An entry a
// commit writes after the pass began is left alone.
leveldb::Status EmbeddedFirestore::deleteIndexEntries(leveldb::DB &db, const QByteArray &begin, const QByteArray &end)
{
    const leveldb::WriteOptions unsynced;
    leveldb::ReadOptions options = readOptions();
    options.fill_cache = false;
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
    leveldb::WriteBatch batch;
    int pending = 0;
    for (it->Seek(slice(begin)); it->Valid() && it->key().compare(slice(end)) < 0; it->Next()) {
        if (pending % kStopCheckEvery == 0 && m_stopIndexWork)
            return leveldb::Status::OK();
        batch.Delete(it->key());
        if (++pending >= kWorkBatch) {
            if (!roomBesideWrites(m_folder)) {
                m_indexWorkWaitsForRoom = true;
                return waitingForRoom();
            }
            if (m_onIndexBatch)
                m_onIndexBatch();
            if (m_stopIndexWork)
                return leveldb::Status::OK();
            const leveldb::Status written = db.Write(unsynced, &batch);
            if (!written.ok())
                return written;
            batch.Clear();
            pending = 0;
        }
    }
    if (!it->status().ok())
        return it->status();
    if (m_stopIndexWork)
        return leveldb::Status::OK();
    return db.Write(unsynced, &batch);
}

leveldb::Status EmbeddedFirestore::dropIndexEntries(leveldb::DB &db, const QList<quint32> &drop)
{
    for (const quint32 number : drop) {
        const QByteArray prefix = keys::indexNumberPrefix(number);
        const leveldb::Status deleted = deleteIndexEntries(db, prefix, keys::prefixEnd(prefix));
        if (!deleted.ok() || m_stopIndexWork)
            return deleted;
        leveldb::WriteBatch batch;
        batch.Delete(slice(keys::indexDropKey(number)));
        const leveldb::Status written = db.Write(leveldb::WriteOptions(), &batch);
        if (!written.ok())
            return written;
    }
    return leveldb::Status::OK();
}

// The entries of an earlier format, all of them, before the declared indexes are filled anew.
// The format is recorded once they are gone: a workspace closed halfway deletes the rest when
// it opens again.
leveldb::Status EmbeddedFirestore::clearOldIndexEntries(leveldb::DB &db)
{
    const leveldb::Status deleted = deleteIndexEntries(db, keys::indexEntriesBegin(), keys::indexEntriesEnd());
    if (!deleted.ok() || m_stopIndexWork)
        return deleted;
    leveldb::WriteBatch batch;
    batch.Put(slice(keys::formatKey()), kIndexFormat);
    batch.Put(slice(keys::entriesCheckedKey()), leveldb::Slice()); // none is left to be stale
    return db.Write(leveldb::WriteOptions(), &batch);
}

leveldb::Status EmbeddedFirestore::checkIndexEntries(leveldb::DB &db, const QList<index::Definition> &indexes)
{
    // An entry found stale in the pass is looked at again under the lock before it goes: a commit
    // may have filed its document under that very value meanwhile.
    struct Suspect {
        QByteArray entry;
        QByteArray document; // empty: the entry's key is not of an entry's form
        const index::Definition *index;
    };
    const auto isStale = [](leveldb::DB &db, const Suspect &suspect, leveldb::Status *failure) {
        if (suspect.document.isEmpty())
            return true;
        std::string value;
        const leveldb::Status status = db.Get(readOptions(), slice(suspect.document), &value);
        if (status.IsNotFound())
            return true;
        if (!status.ok()) {
            *failure = status;
            return false;
        }
        QVariantMap data;
        try {
            data = values::decodeDocument(value.data(), value.size());
        } catch (const Error &) {
            return false; // a damaged document keeps its entries until it is replaced or deleted
        }
        const QStringList path = keys::documentPath(suspect.document);
        return index::entryKey(*suspect.index, path.mid(0, path.size() - 1), path.last(), data) != suspect.entry;
    };
    std::vector<Suspect> suspects;
    const auto flush = [&](bool last) -> leveldb::Status {
        if (m_onIndexBatch)
            m_onIndexBatch();
        std::lock_guard lock(m_mutex);
        leveldb::WriteBatch batch;
        leveldb::Status failure;
        for (const Suspect &suspect : suspects) {
            if (isStale(db, suspect, &failure))
                batch.Delete(slice(suspect.entry));
            if (!failure.ok())
                return failure;
        }
        suspects.clear();
        leveldb::WriteOptions written;
        if (last) {
            batch.Put(slice(keys::entriesCheckedKey()), leveldb::Slice());
            written.sync = true;
        }
        return db.Write(written, &batch);
    };
    leveldb::ReadOptions options = readOptions();
    options.fill_cache = false;
    int visited = 0;
    for (const index::Definition &index : indexes) {
        const QByteArray prefix = keys::indexNumberPrefix(index.number);
        std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
        for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
            if (++visited % kStopCheckEvery == 0 && m_stopIndexWork)
                return leveldb::Status::OK(); // not recorded: the next open looks again
            Suspect suspect{bytes(it->key()), {}, &index};
            suspect.document = keys::documentKeyOfEntry(suspect.entry, bytes(it->value()));
            leveldb::Status failure;
            if (!isStale(db, suspect, &failure)) {
                if (!failure.ok())
                    return failure;
                continue;
            }
            suspects.push_back(std::move(suspect));
            if (suspects.size() >= std::size_t(kWorkBatch)) {
                const leveldb::Status written = flush(false);
                if (!written.ok())
                    return written;
            }
        }
        if (!it->status().ok())
            return it->status();
    }
    if (m_stopIndexWork)
        return leveldb::Status::OK();
    return flush(true);
}

void EmbeddedFirestore::indexChange(leveldb::WriteBatch &batch, const QStringList &document,
                                    const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after)
{
    const auto indexes = m_indexesByCollectionId.constFind(document.at(document.size() - 2));
    if (indexes == m_indexesByCollectionId.cend())
        return;
    if (m_indexWorkRunning)
        m_touchedDuringFill.insert(pathKey(document)); // the worker files it as it is when it gets there
    const QStringList collection = document.mid(0, document.size() - 1);
    const QString &id = document.last();
    for (const index::Definition &index : *indexes) {
        const QByteArray old = before ? index::entryKey(index, collection, id, *before) : QByteArray();
        const QByteArray now = after ? index::entryKey(index, collection, id, *after) : QByteArray();
        if (old == now)
            continue;
        if (!old.isEmpty())
            batch.Delete(slice(old));
        if (!now.isEmpty())
            batch.Put(slice(now), slice(id.toUtf8()));
    }
}

EmbeddedFirestore::PinnedRead::PinnedRead(PinnedRead &&other) noexcept
    : db(std::move(other.db)), snapshot(std::exchange(other.snapshot, nullptr)), index(std::move(other.index)),
      afterFirst(std::move(other.afterFirst))
{
}

EmbeddedFirestore::PinnedRead &EmbeddedFirestore::PinnedRead::operator=(PinnedRead &&other) noexcept
{
    if (this != &other) {
        if (snapshot)
            db->ReleaseSnapshot(snapshot);
        db = std::move(other.db);
        snapshot = std::exchange(other.snapshot, nullptr);
        index = std::move(other.index);
        afterFirst = std::move(other.afterFirst);
    }
    return *this;
}

EmbeddedFirestore::PinnedRead::~PinnedRead()
{
    if (snapshot)
        db->ReleaseSnapshot(snapshot);
}

// Taken under the lock, so that the snapshot and the index's readiness belong to the same moment.
EmbeddedFirestore::PinnedRead EmbeddedFirestore::pinRead(const QuerySpec &shape)
{
    PinnedRead read;
    read.db = m_db;
    read.snapshot = m_db->GetSnapshot();
    if (!shape.filters.isEmpty() || !shape.orders.isEmpty()) {
        if (const index::Definition *index = readyIndexFor(shape))
            read.index = *index;
    }
    read.afterFirst = m_onCollectionRead;
    return read;
}

QList<EmbeddedFirestore::ResultEntry> EmbeddedFirestore::evaluate(const QuerySpec &shape)
{
    return evaluateAt(pinRead(shape), shape);
}

QList<EmbeddedFirestore::ResultEntry> EmbeddedFirestore::evaluateAt(const PinnedRead &read, const QuerySpec &shape)
{
    leveldb::ReadOptions options = readOptions();
    options.snapshot = read.snapshot;
    QList<ResultEntry> results;
    if (!read.index) {
        for (auto &[idKey, data] : readCollection(*read.db, options, shape, read.afterFirst)) {
            const QString id = keys::unescapeSegment(idKey);
            results.append({std::move(idKey), documentSnapshot(shape.collection + QStringList{id}, std::move(data))});
        }
        return results;
    }

    const auto full = [&shape, &results] { return shape.limit > 0 && results.size() >= shape.limit; };
    const index::Definition &index = *read.index;
    const QByteArray prefix = index::matchPrefix(index, shape);
    std::unique_ptr<leveldb::Iterator> it(read.db->NewIterator(options));
    if (shape.limit <= 0)
        return readIndexed(*read.db, options, *it, index, prefix, shape);
    std::string value;
    for (it->Seek(slice(prefix)); !full() && it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        const QString id = QString::fromUtf8(it->value().data(), qsizetype(it->value().size()));
        const leveldb::Status status = read.db->Get(options, slice(keys::documentKey(shape.collection + QStringList{id})), &value);
        if (status.IsNotFound())
            continue; // left behind by a damaged document that was deleted
        if (!status.ok())
            throw storageError(status);
        QVariantMap data = values::decodeDocument(value.data(), value.size());
        // An entry counts only while the document still has the values it was filed under.
        if (index::entryKey(index, shape.collection, id, data) != bytes(it->key()) || !query::matches(shape, data))
            continue;
        results.append({keys::escapeSegment(id), documentSnapshot(shape.collection + QStringList{id}, std::move(data))});
    }
    if (!it->status().ok())
        throw storageError(it->status());
    return results;
}

// Reads every document an index lists, without a limit: the stored values are gathered in the
// index's order, then decoded and checked in runs on the pool's threads (a thousand large
// documents take far longer to decode than to read), and joined in that order. A damaged document
// fails the read as it would have read one by one: the first in the index's order.
QList<EmbeddedFirestore::ResultEntry> EmbeddedFirestore::readIndexed(leveldb::DB &db, const leveldb::ReadOptions &options,
                                                                     leveldb::Iterator &it, const index::Definition &index,
                                                                     const QByteArray &prefix, const QuerySpec &shape)
{
    struct Stored {
        QString id;
        QByteArray entry;
        std::string value;
    };
    std::vector<Stored> stored;
    for (it.Seek(slice(prefix)); it.Valid() && startsWith(it.key(), prefix); it.Next()) {
        Stored one{QString::fromUtf8(it.value().data(), qsizetype(it.value().size())), bytes(it.key()), {}};
        const leveldb::Status status = db.Get(options, slice(keys::documentKey(shape.collection + QStringList{one.id})), &one.value);
        if (status.IsNotFound())
            continue; // left behind by a damaged document that was deleted
        if (!status.ok())
            throw storageError(status);
        stored.push_back(std::move(one));
    }
    if (!it.status().ok())
        throw storageError(it.status());

    struct Run {
        QList<ResultEntry> entries;
        std::optional<Error> error;
    };
    const auto readRun = [this, &stored, &index, &shape](std::size_t from) {
        Run run;
        const std::size_t to = std::min(from + kDecodeRun, stored.size());
        try {
            for (std::size_t i = from; i < to; ++i) {
                const Stored &one = stored[i];
                QVariantMap data = values::decodeDocument(one.value.data(), one.value.size());
                // An entry counts only while the document still has the values it was filed under.
                if (index::entryKey(index, shape.collection, one.id, data) != one.entry || !query::matches(shape, data))
                    continue;
                run.entries.append({keys::escapeSegment(one.id), documentSnapshot(shape.collection + QStringList{one.id}, std::move(data))});
            }
        } catch (const Error &error) {
            run.error = error;
        }
        return run;
    };
    QList<std::size_t> starts;
    for (std::size_t from = 0; from < stored.size(); from += kDecodeRun)
        starts << from;
    QList<Run> runs;
    if (starts.size() <= 2) {
        for (const std::size_t from : std::as_const(starts))
            runs << readRun(from);
    } else {
        runs = mapInParallel(starts, readRun);
    }
    QList<ResultEntry> results;
    results.reserve(qsizetype(stored.size()));
    for (Run &run : runs) {
        if (run.error)
            throw *run.error;
        for (ResultEntry &entry : run.entries)
            results.append(std::move(entry));
    }
    return results;
}

// Reads the whole collection and keeps only what the result needs: the best `limit` matches
// so far, or every match when the query has no limit. A query with neither filters nor orders
// takes the collection's own keys, which are in id order, and stops at its limit.
QList<std::pair<QByteArray, QVariantMap>> EmbeddedFirestore::readCollection(leveldb::DB &db, const leveldb::ReadOptions &options,
                                                                            const QuerySpec &shape,
                                                                            const std::function<void()> &afterFirst)
{
    bool first = true;
    const auto read = [&first, &afterFirst] {
        if (first && afterFirst)
            afterFirst();
        first = false;
    };
    const QByteArray prefix = keys::collectionPrefix(shape.collection);
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
    QList<std::pair<QByteArray, QVariantMap>> results;
    if (shape.filters.isEmpty() && shape.orders.isEmpty()) {
        const auto full = [&shape, &results] { return shape.limit > 0 && results.size() >= shape.limit; };
        for (it->Seek(slice(prefix)); !full() && it->Valid() && startsWith(it->key(), prefix); it->Next()) {
            results.append({bytes(it->key()).mid(prefix.size()), values::decodeDocument(it->value().data(), it->value().size())});
            read();
        }
        if (!it->status().ok())
            throw storageError(it->status());
        return results;
    }

    struct Match {
        QByteArray idKey;
        QVariantMap data;
    };
    const auto before = [&shape](const Match &a, const Match &b) {
        return query::before(shape, query::Candidate{a.idKey, &a.data}, query::Candidate{b.idKey, &b.data});
    };
    std::vector<Match> best; // a heap with the last of the best on top while a limit applies
    const bool limited = shape.limit > 0;
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        QVariantMap data = values::decodeDocument(it->value().data(), it->value().size());
        read();
        if (!query::matches(shape, data))
            continue;
        Match match{bytes(it->key()).mid(prefix.size()), std::move(data)};
        if (limited && best.size() == std::size_t(shape.limit)) {
            if (!before(match, best.front()))
                continue;
            std::pop_heap(best.begin(), best.end(), before);
            best.back() = std::move(match);
        } else {
            best.push_back(std::move(match));
        }
        if (limited)
            std::push_heap(best.begin(), best.end(), before);
    }
    if (!it->status().ok())
        throw storageError(it->status());
    std::sort(best.begin(), best.end(), before);
    results.reserve(qsizetype(best.size()));
    for (Match &match : best)
        results.append({std::move(match.idKey), std::move(match.data)});
    return results;
}

} // namespace cloud
