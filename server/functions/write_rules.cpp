/*
 * Decides whether a commit may go through. The check first turns recursive deletes into single
 * ones by listing the stored documents below them, then requires a matching pattern for each
 * document, and last hands the whole commit to each rule set. The first refusal is thrown and ends
 * the check.
 */
#include "server/functions/write_rules.h"

#include "server/functions/rule_checks.h"

#include "cloud/embedded_firestore.h"

#include <algorithm>

namespace server {

bool matchesPattern(const QStringList &document, const QStringList &pattern)
{
    if (document.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString &segment = pattern.at(i);
        if (segment != QLatin1String("*") && segment != document.at(i))
            return false;
    }
    return true;
}

QList<QStringList> documentsBelow(cloud::FirestoreBackend &backend, const QStringList &document)
{
    if (auto *embedded = dynamic_cast<cloud::EmbeddedFirestore *>(&backend))
        return embedded->listDocumentsBelow(document);
    QList<QStringList> found;
    for (const QString &collection : backend.listCollectionIds(document)) {
        cloud::QuerySpec all;
        all.collection = document;
        all.collection << collection;
        for (const auto &[child, data] : backend.runQuery(all)) {
            found << child;
            found << documentsBelow(backend, child);
        }
    }
    return found;
}

QList<cloud::Write> spelledOut(cloud::Firestore &db, const QList<cloud::Write> &writes)
{
    const bool recursive = std::any_of(writes.cbegin(), writes.cend(), [](const cloud::Write &write) {
        return write.kind == cloud::Write::Kind::DeleteRecursive;
    });
    // An ordinary commit is returned as it is, without reading the store.
    if (!recursive)
        return writes;
    QList<cloud::Write> out;
    for (const cloud::Write &write : writes) {
        if (write.kind != cloud::Write::Kind::DeleteRecursive) {
            out << write;
            continue;
        }
        cloud::Write remove;
        remove.kind = cloud::Write::Kind::Delete;
        remove.document = write.document;
        // Added whether or not the document is stored, so the rules are always asked about the
        // path the delete names.
        out << remove;
        for (const QStringList &below : documentsBelow(*db.backend(), write.document)) {
            remove.document = below;
            out << remove;
        }
    }
    return out;
}

WriteRules &WriteRules::add(WriteRuleSet set)
{
    // The patterns must be split before the set is moved into the list below, which leaves its
    // `documents` unspecified.
    for (const QString &pattern : std::as_const(set.documents))
        m_documents << pattern.split(u'/');
    m_sets << std::move(set);
    return *this;
}

bool WriteRules::answersFor(const QStringList &document) const
{
    return std::any_of(m_documents.cbegin(), m_documents.cend(),
                       [&document](const QStringList &pattern) { return matchesPattern(document, pattern); });
}

void WriteRules::check(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes) const
{
    // Both passes use the spelled-out list: a recursive delete of projects/p1 also needs a rule
    // set that answers for a stored projects/p1/knowledge/k1.
    const QList<cloud::Write> all = spelledOut(db, writes);
    for (const cloud::Write &write : all) {
        if (!answersFor(write.document))
            rules::refuse(QStringLiteral("\"%1\" is written by the workspace's server only.").arg(write.document.join(u'/')));
    }
    // An empty id becomes "none", so the checks have only one form of missing caller to handle.
    const std::optional<QString> caller = uid && !uid->isEmpty() ? uid : std::nullopt;
    for (const WriteRuleSet &set : m_sets) {
        // A set without a check lets its documents through unless another set refuses them.
        if (set.check)
            set.check(db, caller, all);
    }
}

} // namespace server
