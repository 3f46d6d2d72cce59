// Queries of the embedded backend. A query with filters or orders reads the entries of the index
// for its shape (cloud/embedded_index.h): the first query of a shape defines that index, and the
// first query of a collection with it writes the entries of the documents stored before; from
// then on every commit keeps the entries in step, in the same write as the documents. So a query
// reads about as many entries and documents as it returns, and nothing stays in memory.

#include "cloud/embedded_firestore.h"

#include "cloud/embedded_keys.h"
#include "cloud/embedded_storage.h"
#include "cloud/query_eval.h"
#include "cloud/values.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

namespace cloud {

using storage::bytes;
using storage::slice;
using storage::startsWith;
using storage::storageError;

namespace {

// Bumped when the form of index entries changes: a workspace with another format drops its
// index entries and definitions on open, and queries fill them again as they are used.
constexpr char kIndexFormat[] = "1";
// Index entries written per batch while filling an index for a collection.
constexpr int kFillBatch = 20'000;

// The database's state as of one moment, for reads that take several steps.
class Snapshot {
public:
    explicit Snapshot(leveldb::DB &db) : m_db(db), m_snapshot(db.GetSnapshot()) {}
    ~Snapshot() { m_db.ReleaseSnapshot(m_snapshot); }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    const leveldb::Snapshot *get() const { return m_snapshot; }

private:
    leveldb::DB &m_db;
    const leveldb::Snapshot *m_snapshot;
};

void deleteRange(leveldb::DB &db, leveldb::WriteBatch &batch, const QByteArray &begin, const QByteArray &end)
{
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(leveldb::ReadOptions()));
    for (it->Seek(slice(begin)); it->Valid() && it->key().compare(slice(end)) < 0; it->Next())
        batch.Delete(it->key());
    if (!it->status().ok())
        throw storageError(it->status());
}

} // namespace

void EmbeddedFirestore::loadIndexes()
{
    std::string format;
    const leveldb::Status status = m_db->Get(readOptions(), slice(keys::formatKey()), &format);
    if (!status.ok() && !status.IsNotFound())
        throw storageError(status);
    const bool current = status.ok() && format == kIndexFormat;
    const QByteArray prefix = keys::indexDefinitionPrefix();
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        const quint32 number = keys::indexNumberOf(bytes(it->key()));
        m_lastIndexNumber = std::max(m_lastIndexNumber, number); // numbers are never used twice
        if (!current)
            continue;
        try {
            const index::Definition index = index::Definition::parse(number, bytes(it->value()));
            m_indexes.insert(index.shapeKey(), index);
            m_indexesByCollectionId[index.collectionId].append(index);
        } catch (const Error &error) {
            // Its entries are never read again; queries of its shape get a new index.
            qWarning().noquote() << "cloud: a query index definition is damaged and is left out:" << error.message();
        }
    }
    if (!it->status().ok())
        throw storageError(it->status());
    it.reset();
    if (current)
        return;
    // A workspace from before indexes, or with entries of another form: its documents are all
    // there, and the indexes are filled again on first use. Should this write fail (a full
    // disk), the next open tries again; until then new entries are checked like any other.
    leveldb::WriteBatch batch;
    if (status.ok()) {
        deleteRange(*m_db, batch, keys::indexEntriesBegin(), keys::indexEntriesEnd());
        deleteRange(*m_db, batch, keys::indexDefinitionPrefix(), keys::prefixEnd(keys::indexDefinitionPrefix()));
        deleteRange(*m_db, batch, keys::indexBuiltPrefix(), keys::prefixEnd(keys::indexBuiltPrefix()));
    }
    batch.Put(slice(keys::formatKey()), kIndexFormat);
    try {
        write(batch);
    } catch (const Error &error) {
        qWarning().noquote() << "cloud: the query index format cannot be recorded yet:" << error.message();
    }
}

index::Definition EmbeddedFirestore::indexFor(const QuerySpec &shape)
{
    index::Definition index = index::definitionFor(shape);
    const QString shapeKey = index.shapeKey();
    if (const auto found = m_indexes.constFind(shapeKey); found != m_indexes.cend()) {
        index = *found;
    } else {
        index.number = ++m_lastIndexNumber; // taken even if the write fails: it may have landed
        leveldb::WriteBatch batch;
        batch.Put(slice(keys::indexDefinitionKey(index.number)), slice(index.serialize()));
        write(batch);
        m_indexes.insert(shapeKey, index);
        m_indexesByCollectionId[index.collectionId].append(index);
    }
    const QByteArray built = keys::indexBuiltKey(index.number, shape.collection);
    if (!m_filledIndexes.contains(built)) {
        std::string ignored;
        const leveldb::Status status = m_db->Get(readOptions(), slice(built), &ignored);
        if (status.IsNotFound())
            fillIndex(index, shape.collection);
        else if (!status.ok())
            throw storageError(status);
        m_filledIndexes.insert(built);
    }
    return index;
}

// Writes the entries of the documents stored before the index covered their collection. Commits
// since then already wrote theirs; writing an entry again changes nothing.
void EmbeddedFirestore::fillIndex(const index::Definition &index, const QStringList &collection)
{
    leveldb::ReadOptions options = readOptions();
    options.fill_cache = false;
    const QByteArray prefix = keys::collectionPrefix(collection);
    leveldb::WriteBatch batch;
    int pending = 0;
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(options));
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        const QString id = keys::unescapeSegment(bytes(it->key()).mid(prefix.size()));
        const QVariantMap data = values::decodeDocument(it->value().data(), it->value().size());
        const QByteArray key = index::entryKey(index, collection, id, data);
        if (key.isEmpty())
            continue;
        batch.Put(slice(key), slice(id.toUtf8()));
        if (++pending == kFillBatch) {
            write(batch, false); // the last write below syncs all of them
            batch.Clear();
            pending = 0;
        }
    }
    if (!it->status().ok())
        throw storageError(it->status());
    it.reset();
    batch.Put(slice(keys::indexBuiltKey(index.number, collection)), leveldb::Slice());
    write(batch);
}

void EmbeddedFirestore::indexChange(leveldb::WriteBatch &batch, const QStringList &document,
                                    const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after)
{
    const auto indexes = m_indexesByCollectionId.constFind(document.at(document.size() - 2));
    if (indexes == m_indexesByCollectionId.cend())
        return;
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

QList<EmbeddedFirestore::ResultEntry> EmbeddedFirestore::evaluate(const QuerySpec &shape)
{
    QList<ResultEntry> results;
    const auto full = [&shape, &results] { return shape.limit > 0 && results.size() >= shape.limit; };
    const auto found = [this, &shape, &results](const QString &id, QVariantMap data) {
        results.append({keys::escapeSegment(id), documentSnapshot(shape.collection + QStringList{id}, std::move(data))});
    };

    if (shape.filters.isEmpty() && shape.orders.isEmpty()) {
        // The collection's own keys are in id order.
        const QByteArray prefix = keys::collectionPrefix(shape.collection);
        std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
        for (it->Seek(slice(prefix)); !full() && it->Valid() && startsWith(it->key(), prefix); it->Next())
            found(keys::unescapeSegment(bytes(it->key()).mid(prefix.size())),
                  values::decodeDocument(it->value().data(), it->value().size()));
        if (!it->status().ok())
            throw storageError(it->status());
        return results;
    }

    index::Definition index;
    try {
        index = indexFor(shape);
    } catch (const Error &error) {
        if (error.code() == u"data-loss")
            throw;
        // The index could not be written (a full disk, say): answer from the documents.
        qWarning().noquote() << "cloud: a query index cannot be written, the query reads its collection:" << error.message();
        checkOpen();
        return scan(shape);
    }
    const Snapshot snapshot(*m_db);
    leveldb::ReadOptions options = readOptions();
    options.snapshot = snapshot.get();
    const QByteArray prefix = index::matchPrefix(index, shape);
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(options));
    std::string value;
    for (it->Seek(slice(prefix)); !full() && it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        const QString id = QString::fromUtf8(it->value().data(), qsizetype(it->value().size()));
        const leveldb::Status status = m_db->Get(options, slice(keys::documentKey(shape.collection + QStringList{id})), &value);
        if (status.IsNotFound())
            continue; // left behind by a damaged document that was deleted
        if (!status.ok())
            throw storageError(status);
        QVariantMap data = values::decodeDocument(value.data(), value.size());
        // An entry counts only while the document still has the values it was filed under.
        if (index::entryKey(index, shape.collection, id, data) != bytes(it->key()) || !query::matches(shape, data))
            continue;
        found(id, std::move(data));
    }
    if (!it->status().ok())
        throw storageError(it->status());
    return results;
}

// Reads the whole collection and keeps only what the result needs: the best `limit` matches
// so far, or every match when the query has no limit.
QList<EmbeddedFirestore::ResultEntry> EmbeddedFirestore::scan(const QuerySpec &shape)
{
    struct Match {
        QByteArray idKey;
        QString id;
        QVariantMap data;
    };
    const auto before = [&shape](const Match &a, const Match &b) {
        return query::before(shape, query::Candidate{a.idKey, &a.data}, query::Candidate{b.idKey, &b.data});
    };
    std::vector<Match> best; // a heap with the last of the best on top while a limit applies
    const bool limited = shape.limit > 0;
    const QByteArray prefix = keys::collectionPrefix(shape.collection);
    std::unique_ptr<leveldb::Iterator> it(m_db->NewIterator(readOptions()));
    for (it->Seek(slice(prefix)); it->Valid() && startsWith(it->key(), prefix); it->Next()) {
        QVariantMap data = values::decodeDocument(it->value().data(), it->value().size());
        if (!query::matches(shape, data))
            continue;
        QByteArray idKey = bytes(it->key()).mid(prefix.size());
        Match match{idKey, keys::unescapeSegment(idKey), std::move(data)};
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
    QList<ResultEntry> results;
    results.reserve(qsizetype(best.size()));
    for (Match &match : best)
        results.append({match.idKey, documentSnapshot(shape.collection + QStringList{match.id}, std::move(match.data))});
    return results;
}

} // namespace cloud
