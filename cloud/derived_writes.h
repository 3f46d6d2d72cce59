#pragma once

#include "cloud/firestore.h"

#include <functional>
#include <optional>

namespace cloud {

// What one commit does to one document.
struct CommitChange {
    QStringList document;
    std::optional<QVariantMap> before;
    std::optional<QVariantMap> after;
};

// A document as the commit leaves it so far (none when it does not exist).
using CommitReader = std::function<std::optional<QVariantMap>(const QStringList &document)>;

// Writes that follow from a commit's changes (counters the workspace keeps beside the documents
// they count), written in the same batch: they land with the commit or not at all. They see the
// commit's own changes, and nothing is derived from them in turn.
using DerivedWrites = std::function<QList<Write>(const QList<CommitChange> &changes, const CommitReader &read)>;

} // namespace cloud
