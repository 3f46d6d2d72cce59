#pragma once

// The database as the application's own code reaches it directly, in front of the backend the
// local server uses: every commit (single writes, batches, transactions) first passes the
// workspace's write rules, which refuse with a cloud::Error ("permission-denied",
// "invalid-argument") and nothing is written. Every document a read, a query or a listener would
// hand out first passes the read rule: a refused document fails the read (a listener hears the
// error once and nothing after it). The references of the snapshots address this backend, so a
// write through a snapshot's reference is checked too. Closing it leaves the inner backend open:
// the server's database owns the storage.

#include "cloud/firestore_backend.h"

#include <functional>

namespace cloud {

class WriteRulesBackend final : public FirestoreBackend {
public:
    // Throws to refuse the writes; returns to let them through.
    using Rules = std::function<void(const QList<Write> &writes)>;
    // Throws to refuse handing out the document (with its data when it exists); returns to let it through.
    using ReadRule = std::function<void(const QStringList &document, const std::optional<QVariantMap> &data)>;

    // Whether the read rule looks at a document at all (by its path): a read of many documents'
    // stored fields makes a map only of those it does. Unset: it looks at every document.
    using ReadScope = std::function<bool(const QStringList &document)>;

    WriteRulesBackend(std::shared_ptr<FirestoreBackend> inner, Rules rules, ReadRule reads = {}, ReadScope readScope = {})
        : m_inner(std::move(inner)), m_rules(std::move(rules)), m_reads(std::move(reads)), m_readScope(std::move(readScope)) {}

    VersionedDocument readDocument(const QStringList &document) override
    {
        VersionedDocument found = m_inner->readDocument(document);
        if (m_reads)
            m_reads(document, found.data);
        return found;
    }
    QList<std::pair<QStringList, QVariantMap>> runQuery(const QuerySpec &query) override
    {
        QList<std::pair<QStringList, QVariantMap>> found = m_inner->runQuery(query);
        if (m_reads) {
            for (const auto &[document, data] : std::as_const(found))
                m_reads(document, data);
        }
        return found;
    }
    QList<std::pair<QStringList, QVariantMap>> readChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                                            const QStringList &collectionIds) override
    {
        QList<std::pair<QStringList, QVariantMap>> found = m_inner->readChildren(parentCollection, parentIds, collectionIds);
        if (m_reads) {
            for (const auto &[document, data] : std::as_const(found))
                m_reads(document, data);
        }
        return found;
    }
    void visitChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                       const StoredFieldsVisitor &visit) override
    {
        if (!m_reads) {
            m_inner->visitChildren(parentCollection, parentIds, collectionIds, visit);
            return;
        }
        m_inner->visitChildren(parentCollection, parentIds, collectionIds, [this, &visit](const QStringList &document, const StoredFields &fields) {
            if (!m_readScope || m_readScope(document))
                m_reads(document, fields.toMap());
            visit(document, fields);
        });
    }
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
        auto refused = std::make_shared<bool>(false);
        auto rebased = [self = weakSelf(), refused, onNext = std::move(onNext), onError](const DocumentSnapshot &snapshot) {
            const auto rules = self.lock();
            if (*refused)
                return;
            if (rules && !rules->mayRead(snapshot, onError, *refused))
                return;
            onNext(rules ? rules->rebase(snapshot) : snapshot);
        };
        return m_inner->listenDocument(document, std::move(rebased), std::move(onError), changes);
    }
    ListenerRegistration listenQuery(const QuerySpec &query, QueryListener onNext, ErrorListener onError,
                                     MetadataChanges changes) override
    {
        auto refused = std::make_shared<bool>(false);
        auto rebased = [self = weakSelf(), refused, onNext = std::move(onNext), onError](const QuerySnapshot &snapshot) {
            const auto rules = self.lock();
            if (*refused)
                return;
            if (!rules) {
                onNext(snapshot);
                return;
            }
            QList<DocumentSnapshot> docs;
            docs.reserve(snapshot.size());
            for (const DocumentSnapshot &doc : snapshot.docs()) {
                if (!rules->mayRead(doc, onError, *refused))
                    return;
                docs.append(rules->rebase(doc));
            }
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

    // Whether the read rule lets the snapshot's document out; when not, the listener hears why
    // and is marked refused.
    bool mayRead(const DocumentSnapshot &snapshot, const ErrorListener &onError, bool &refused) const
    {
        if (!m_reads)
            return true;
        try {
            m_reads(snapshot.reference().segments(),
                    snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt);
            return true;
        } catch (const Error &error) {
            refused = true;
            if (onError)
                onError(error);
            return false;
        }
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
    ReadRule m_reads;
    ReadScope m_readScope;
};

} // namespace cloud
