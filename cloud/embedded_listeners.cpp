// Live listeners of the embedded backend. Each distinct document or query is one target,
// evaluated once per commit that touches its collection and fanned out to all its subscribers.
// Deliveries are queued and run on the event loop of the thread that opened the workspace.
// A query's result is read from a snapshot without the workspace's lock (it may read a whole
// collection), by the thread that adds the listener or commits the change calling for it.

#include "cloud/embedded_firestore.h"

#include "cloud/embedded_keys.h"
#include "cloud/embedded_storage.h"
#include "cloud/query_eval.h"
#include "cloud/values.h"

#include <algorithm>

namespace cloud {

using storage::pathKey;

namespace {
template <typename Subscriber, typename Payload>
std::function<void()> deliveryOf(const std::shared_ptr<Subscriber> &subscriber, Payload payload)
{
    return [subscriber, payload = std::move(payload)] {
        if (subscriber->active && subscriber->onNext)
            subscriber->onNext(payload);
    };
}

template <typename Subscriber>
std::function<void()> errorDeliveryOf(const std::shared_ptr<Subscriber> &subscriber, Error error)
{
    return [subscriber, error = std::move(error)] {
        if (!subscriber->active)
            return;
        subscriber->active = false; // a listener ends with its error
        if (subscriber->onError)
            subscriber->onError(error);
        else
            qWarning().noquote() << "cloud: listener failed:" << error.message();
    };
}
} // namespace

QuerySnapshot EmbeddedFirestore::toSnapshot(const QList<ResultEntry> &results)
{
    QList<DocumentSnapshot> docs;
    docs.reserve(results.size());
    for (const auto &entry : results)
        docs.append(entry.doc);
    return QuerySnapshot(std::move(docs));
}

// Updates a target's result for one changed document without running the query again, unless
// the change leaves a hole in a limited result that another document may have to fill.
EmbeddedFirestore::Applied EmbeddedFirestore::applyChange(QueryTarget &target, const QByteArray &idKey,
                                                          const QStringList &document, const std::optional<QVariantMap> &after)
{
    auto &results = target.results;
    const auto old = std::find_if(results.begin(), results.end(), [&idKey](const ResultEntry &e) { return e.idKey == idKey; });
    const bool wasIn = old != results.end();
    const bool nowIn = after && query::matches(target.shape, *after);
    if (!wasIn && !nowIn)
        return Applied::Unchanged;
    const int limit = target.shape.limit;
    const bool wasFull = limit > 0 && results.size() == limit;
    if (wasIn && nowIn && values::identical(old->doc.data(), *after))
        return Applied::Unchanged;
    if (wasIn)
        results.erase(old);
    if (!nowIn)
        return wasFull ? Applied::Refill : Applied::Changed;
    const query::Candidate candidate{idKey, &*after};
    const auto position = std::lower_bound(results.begin(), results.end(), candidate,
        [&target](const ResultEntry &e, const query::Candidate &c) {
            return query::before(target.shape, query::Candidate{e.idKey, &e.doc.data()}, c);
        });
    const qsizetype index = position - results.begin();
    if (limit > 0 && index >= limit)
        return Applied::Unchanged; // a new match beyond the window (it was not in the result before)
    if (wasIn && wasFull && index == limit - 1)
        return Applied::Refill; // moved to the end of a full window: a document outside may now come first
    results.insert(index, ResultEntry{idKey, documentSnapshot(document, *after)});
    if (limit > 0 && results.size() > limit)
        results.removeLast();
    return Applied::Changed;
}

std::vector<EmbeddedFirestore::TargetLoad> EmbeddedFirestore::notify(const QList<Change> &changes)
{
    for (const Change &change : changes) {
        if (const auto target = m_documentTargets.value(pathKey(change.document))) {
            target->snapshot = documentSnapshot(change.document, change.after);
            for (const auto &subscriber : std::as_const(target->subscribers))
                post(deliveryOf(subscriber, target->snapshot));
        }
    }
    // Each query target gets at most one snapshot per commit, after all its changes.
    QList<QueryTarget *> touched;
    std::vector<TargetLoad> loads;
    QSet<const QueryTarget *> reloading; // read again as of this commit: its later changes are in that read
    for (const Change &change : changes) {
        const auto targets = m_queryTargetsByCollection.value(pathKey(change.document.mid(0, change.document.size() - 1)));
        if (targets.isEmpty())
            continue;
        const QByteArray idKey = keys::escapeSegment(change.document.last());
        for (QueryTarget *target : targets) {
            if (reloading.contains(target))
                continue;
            if (target->loading) {
                target->changesWhileLoading.append(change);
                continue;
            }
            switch (applyChange(*target, idKey, change.document, change.after)) {
            case Applied::Unchanged:
                break;
            case Applied::Changed:
                if (!touched.contains(target))
                    touched.append(target);
                break;
            case Applied::Refill:
                touched.removeOne(target);
                reloading.insert(target);
                loads.push_back(startLoad(m_queryTargets.value(target->key)));
                break;
            }
        }
    }
    for (QueryTarget *target : std::as_const(touched)) {
        target->snapshot = toSnapshot(target->results);
        for (const auto &subscriber : std::as_const(target->subscribers))
            post(deliveryOf(subscriber, target->snapshot));
    }
    return loads;
}

// Pins the database as it is now; what commits change after this goes to changesWhileLoading.
EmbeddedFirestore::TargetLoad EmbeddedFirestore::startLoad(const std::shared_ptr<QueryTarget> &target)
{
    target->loading = true;
    target->changesWhileLoading.clear();
    return TargetLoad{target, ++target->ticket, pinRead(target->shape)};
}

void EmbeddedFirestore::runLoads(std::vector<TargetLoad> loads)
{
    for (TargetLoad &load : loads) {
        for (;;) {
            QList<ResultEntry> results;
            std::optional<Error> error;
            try {
                results = evaluateAt(load.read, load.target->shape);
            } catch (const Error &e) {
                error = e;
            }
            // The handle is let go of before the lock is taken: a write that reopens the database
            // waits under the lock for the reads through the old handle to end.
            const std::weak_ptr<leveldb::DB> readThrough = load.read.db;
            load.read = PinnedRead();
            std::optional<TargetLoad> next;
            {
                std::lock_guard lock(m_mutex);
                const bool current = m_db && !readThrough.owner_before(m_db) && !m_db.owner_before(readThrough);
                next = finishLoad(load, current, std::move(results), error);
            }
            if (!next)
                break;
            load = std::move(*next);
        }
    }
}

std::optional<EmbeddedFirestore::TargetLoad> EmbeddedFirestore::finishLoad(TargetLoad &load, bool readCurrentHandle,
                                                                           QList<ResultEntry> results,
                                                                           const std::optional<Error> &error)
{
    QueryTarget &target = *load.target;
    if (target.ticket != load.ticket)
        return std::nullopt; // read again since, after a reopen
    const bool live = !m_closed && m_queryTargets.value(target.key) == load.target;
    if (!live) {
        target.loading = false;
        target.changesWhileLoading.clear();
        return std::nullopt;
    }
    if (!readCurrentHandle) {
        // The handle was dropped after a failed write: what the read saw may include commits that
        // were lost. Read again through the new handle, or when it is reopened (reloadTargets()).
        if (m_db)
            return startLoad(load.target);
        target.changesWhileLoading.clear();
        return std::nullopt;
    }
    if (error) {
        for (const auto &subscriber : std::as_const(target.subscribers))
            post(errorDeliveryOf(subscriber, *error), false);
        m_queryTargetsByCollection[target.collectionKey].removeOne(&target);
        if (m_queryTargetsByCollection[target.collectionKey].isEmpty())
            m_queryTargetsByCollection.remove(target.collectionKey);
        m_queryTargets.remove(target.key);
        target.loading = false;
        return std::nullopt;
    }
    target.results = std::move(results);
    const QList<Change> changes = std::exchange(target.changesWhileLoading, {});
    for (const Change &change : changes) {
        if (applyChange(target, keys::escapeSegment(change.document.last()), change.document, change.after) == Applied::Refill)
            return startLoad(load.target); // as of now, with all of them
    }
    target.loading = false;
    target.delivered = true;
    target.snapshot = toSnapshot(target.results);
    for (const auto &subscriber : std::as_const(target.subscribers))
        post(deliveryOf(subscriber, target.snapshot));
    return std::nullopt;
}

std::weak_ptr<EmbeddedFirestore> EmbeddedFirestore::weakSelf()
{
    return std::static_pointer_cast<EmbeddedFirestore>(shared_from_this());
}

// Adds the subscriber to its target and queues the target's current snapshot as its first.
template <typename Target, typename Sub>
ListenerRegistration EmbeddedFirestore::subscribe(Target &target, const std::shared_ptr<Sub> &subscriber,
                                                  const QString &key,
                                                  void (EmbeddedFirestore::*unsubscribe)(const QString &, const Sub *))
{
    target.subscribers.append(subscriber);
    if (target.delivered) // else it hears with the others once the target's first read is done
        post(deliveryOf(subscriber, target.snapshot));
    return ListenerRegistration([weak = weakSelf(), subscriber, key, unsubscribe] {
        subscriber->active = false;
        if (const auto self = weak.lock())
            (self.get()->*unsubscribe)(key, subscriber.get());
    });
}

template <typename Sub>
ListenerRegistration EmbeddedFirestore::failed(const std::shared_ptr<Sub> &subscriber, const Error &error)
{
    post(errorDeliveryOf(subscriber, error), false);
    return ListenerRegistration([subscriber] { subscriber->active = false; });
}

ListenerRegistration EmbeddedFirestore::listenDocument(const QStringList &document, DocumentListener onNext,
                                                       ErrorListener onError, MetadataChanges)
{
    std::lock_guard lock(m_mutex);
    checkOpen();
    auto subscriber = std::make_shared<DocumentSubscriber>(DocumentSubscriber{std::move(onNext), std::move(onError)});
    const QString key = pathKey(document);
    auto target = m_documentTargets.value(key);
    try {
        if (!target) {
            target = std::make_shared<DocumentTarget>();
            target->snapshot = documentSnapshot(document, storedDocument(document));
            m_documentTargets.insert(key, target);
        }
    } catch (const Error &error) {
        return failed(subscriber, error);
    }
    return subscribe(*target, subscriber, key, &EmbeddedFirestore::removeDocumentSubscriber);
}

ListenerRegistration EmbeddedFirestore::listenQuery(const QuerySpec &query, QueryListener onNext,
                                                    ErrorListener onError, MetadataChanges)
{
    std::optional<TargetLoad> load;
    ListenerRegistration registration;
    {
        std::lock_guard lock(m_mutex);
        checkOpen();
        auto subscriber = std::make_shared<QuerySubscriber>(QuerySubscriber{std::move(onNext), std::move(onError)});
        std::shared_ptr<QueryTarget> target;
        QString key;
        try {
            const QuerySpec shape = query::validated(query);
            key = query::canonicalKey(shape);
            target = m_queryTargets.value(key);
            if (!target) {
                target = std::make_shared<QueryTarget>();
                target->shape = shape;
                target->key = key;
                target->collectionKey = pathKey(shape.collection);
                m_queryTargets.insert(key, target);
                m_queryTargetsByCollection[target->collectionKey].append(target.get());
                load = startLoad(target);
            }
        } catch (const Error &error) {
            return failed(subscriber, error);
        }
        registration = subscribe(*target, subscriber, key, &EmbeddedFirestore::removeQuerySubscriber);
    }
    // Its first result is read without the lock (a whole collection, it may be): other readers
    // and commits go on, and the commits made meanwhile are applied on top before anyone hears.
    if (load) {
        std::vector<TargetLoad> loads;
        loads.push_back(std::move(*load));
        runLoads(std::move(loads));
    }
    return registration;
}

// After the database was reopened, the disk is the truth again: every live target is read
// afresh, and its subscribers hear about it where it differs from what they last got.
void EmbeddedFirestore::reloadTargets()
{
    const auto postAll = [this](const auto &subscribers, const auto &payload) {
        for (const auto &subscriber : subscribers)
            post(deliveryOf(subscriber, payload));
    };
    const auto failAll = [this](const auto &subscribers, const Error &error) {
        for (const auto &subscriber : subscribers)
            post(errorDeliveryOf(subscriber, error), false);
    };
    const bool everyone = std::exchange(m_redeliverAll, false);
    for (const auto &target : std::as_const(m_documentTargets)) {
        const DocumentSnapshot &before = target->snapshot;
        try {
            const auto stored = storedDocument(before.reference().segments());
            if (!everyone && stored.has_value() == before.exists() && (!stored || values::identical(*stored, before.data())))
                continue;
            target->snapshot = documentSnapshot(before.reference().segments(), stored);
            postAll(target->subscribers, target->snapshot);
        } catch (const Error &error) {
            failAll(target->subscribers, error);
        }
    }
    for (const auto &target : std::as_const(m_queryTargets)) {
        // A read in progress is of the old handle: it is dropped, and this one stands.
        ++target->ticket;
        target->changesWhileLoading.clear();
        const bool delivered = std::exchange(target->delivered, true);
        target->loading = false;
        try {
            QList<ResultEntry> results = evaluate(target->shape);
            const bool same = delivered && std::equal(results.cbegin(), results.cend(), target->results.cbegin(), target->results.cend(),
                                         [](const ResultEntry &a, const ResultEntry &b) {
                                             return a.idKey == b.idKey && values::identical(a.doc.data(), b.doc.data());
                                         });
            if (same && !everyone)
                continue;
            target->results = std::move(results);
            target->snapshot = toSnapshot(target->results);
            postAll(target->subscribers, target->snapshot);
        } catch (const Error &error) {
            failAll(target->subscribers, error);
        }
    }
}

void EmbeddedFirestore::removeDocumentSubscriber(const QString &key, const DocumentSubscriber *subscriber)
{
    std::lock_guard lock(m_mutex);
    const auto target = m_documentTargets.value(key);
    if (!target)
        return;
    target->subscribers.removeIf([subscriber](const auto &s) { return s.get() == subscriber; });
    if (target->subscribers.isEmpty())
        m_documentTargets.remove(key);
}

void EmbeddedFirestore::removeQuerySubscriber(const QString &key, const QuerySubscriber *subscriber)
{
    // Declared before the lock, so that a target let go of here is freed after it: a result of a
    // thousand large documents takes tens of milliseconds to free, which other readers, commits
    // and deliveries need not wait for.
    std::shared_ptr<QueryTarget> target;
    std::lock_guard lock(m_mutex);
    target = m_queryTargets.value(key);
    if (!target)
        return;
    target->subscribers.removeIf([subscriber](const auto &s) { return s.get() == subscriber; });
    if (!target->subscribers.isEmpty())
        return;
    m_queryTargetsByCollection[target->collectionKey].removeOne(target.get());
    if (m_queryTargetsByCollection[target->collectionKey].isEmpty())
        m_queryTargetsByCollection.remove(target->collectionKey);
    m_queryTargets.remove(key);
}

void EmbeddedFirestore::post(std::function<void()> delivery, bool snapshot)
{
    m_pending.push_back({std::move(delivery), snapshot});
    if (m_flushScheduled || !m_dispatcher)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(m_dispatcher.get(), [weak = weakSelf()] {
        if (const auto self = weak.lock())
            self->flush();
    }, Qt::QueuedConnection);
}

void EmbeddedFirestore::flush()
{
    std::deque<Delivery> batch;
    {
        std::lock_guard lock(m_mutex);
        syncNow(); // listeners hear only of what is on the disk
        batch.swap(m_pending);
        m_flushScheduled = false;
    }
    // Callbacks run without the lock: they may write, listen or stop listening. What they cause
    // is queued and delivered in a later turn of the event loop.
    for (const auto &delivery : batch) {
        try {
            delivery.run();
        } catch (const std::exception &e) {
            qWarning().noquote() << "cloud: a snapshot listener threw:" << QString::fromUtf8(e.what());
        }
    }
}

} // namespace cloud
