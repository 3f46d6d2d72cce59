#pragma once

#include "cloud/firestore.h"

#include <functional>
#include <optional>

namespace cloud {
class FirestoreBackend;
}

namespace server {

// A rule set's check of one commit. It sees every write of the commit (a recursive delete spelled
// out as the delete of each document it reaches) and the caller: an existing, enabled account
// signed in on this installation, or none. It throws cloud::Error ("permission-denied",
// "invalid-argument") to refuse the whole commit and returns to let it through; writes to
// documents it does not answer for are not its business. `db` is the server's own handle.
using WriteCheck = std::function<void(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)>;

// One link of the chain of rules.
struct WriteRuleSet {
    // The documents the set answers for: paths with "*" for any one id, "projects/*/knowledge/*".
    // Empty: the set only adds refusals to writes that other sets answer for.
    QStringList documents;
    WriteCheck check;
};

// Refused unless allowed: a commit goes through only when every document it writes is one that
// some rule set answers for, and no rule set's check refuses it. Nothing is written otherwise.
class WriteRules {
public:
    WriteRules &add(WriteRuleSet set);

    void check(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes) const;

    // Whether some rule set answers for the document (a path's segments).
    bool answersFor(const QStringList &document) const;

private:
    QList<WriteRuleSet> m_sets;
    QList<QStringList> m_documents; // every set's patterns, split into segments
};

// Whether the document's path has the pattern's shape ("*" stands for any one segment).
bool matchesPattern(const QStringList &document, const QStringList &pattern);

// Every stored document below `document`, at any depth. The embedded store lists its keys, so
// documents under a document that does not exist are found too; another backend is walked
// document by document.
QList<QStringList> documentsBelow(cloud::FirestoreBackend &backend, const QStringList &document);

// The writes with every recursive delete replaced by deletes of its document and of each stored
// document below it.
QList<cloud::Write> spelledOut(cloud::Firestore &db, const QList<cloud::Write> &writes);

} // namespace server
