#pragma once

// The database as the application's own code reaches it directly, in front of the backend the
// local server uses: every commit (single writes, batches, transactions) first passes the
// workspace's write rules, which refuse with a cloud::Error ("permission-denied",
// "invalid-argument") and nothing is written. Reads and listeners pass through; the references of
// the snapshots they deliver address this backend, so a write through a snapshot's reference is
// checked too. Closing it leaves the inner backend open: the server's database owns the storage.

#include "cloud/firestore_backend.h"

#include <functional>

namespace cloud {

class WriteRulesBackend final : public FirestoreBackend {
public:
    // Throws to refuse the writes; returns to let them through.
    using Rules = std::function<void(const QList<Write> &writes)>;

    WriteRulesBackend(std::shared_ptr<FirestoreBackend> inner, Rules rules)
        : m_inner(std::move(inner)), m_rules(std::move(rules)) {}

    VersionedDocument readDocument(const QStringList &document) override { return m_inner->readDocument(document); }
    QList<std::pair<QStringList, QVariantMap>> runQuery(const QuerySpec &query) override { return m_inner->runQuery(query); }
    QStringList listCollectionIds(const QStringList &document) override { return m_inner->listCollectionIds(document); }
    void commit(const QList<Write> &writes, const QList<Precondition> &preconditions) override
    {
        if (m_rules)
            m_rules(writes);
        m_inner->commit(writes, preconditions);
    }
    ListenerRegistration listenDocument(const QStringList &document, DocumentListener onNext, ErrorListener onError,
                                        MetadataChanges changes) override
    {
        auto rebased = [self = weakSelf(), onNext = std::move(onNext)](const DocumentSnapshot &snapshot) {
            const auto rules = self.lock();
            onNext(rules ? rules->rebase(snapshot) : snapshot);
        };
        return m_inner->listenDocument(document, std::move(rebased), std::move(onError), changes);
    }
    ListenerRegistration listenQuery(const QuerySpec &query, QueryListener onNext, ErrorListener onError,
                                     MetadataChanges changes) override
    {
        auto rebased = [self = weakSelf(), onNext = std::move(onNext)](const QuerySnapshot &snapshot) {
            const auto rules = self.lock();
            if (!rules) {
                onNext(snapshot);
                return;
            }
            QList<DocumentSnapshot> docs;
            docs.reserve(snapshot.size());
            for (const DocumentSnapshot &doc : snapshot.docs())
                docs.append(rules->rebase(doc));
            onNext(QuerySnapshot(std::move(docs), snapshot.metadata()));
        };
        return m_inner->listenQuery(query, std::move(rebased), std::move(onError), changes);
    }
    void close() override {}
    quint64 beginDeferredSync() override { return m_inner->beginDeferredSync(); }
    void endDeferredSync() override { m_inner->endDeferredSync(); }
    bool isDurable(quint64 since) override { return m_inner->isDurable(since); }
    void whenDurable(quint64 since, DurableCallback done) override { m_inner->whenDurable(since, std::move(done)); }

private:
    std::weak_ptr<WriteRulesBackend> weakSelf()
    {
        return std::static_pointer_cast<WriteRulesBackend>(shared_from_this());
    }

    // The same snapshot with its reference addressing this backend instead of the inner one.
    DocumentSnapshot rebase(const DocumentSnapshot &snapshot)
    {
        std::optional<QVariantMap> data;
        if (snapshot.exists())
            data = snapshot.data();
        return documentSnapshot(snapshot.reference().segments(), std::move(data), snapshot.metadata());
    }

    std::shared_ptr<FirestoreBackend> m_inner;
    Rules m_rules;
};

} // namespace cloud
