#pragma once

// How one write changes one document: replace, merge (nested maps key by key), update by field
// paths, and the special field values, all resolved against the document's current data.

#include "cloud/firestore.h"

#include <optional>

namespace cloud::writes {

// The document after `write` (nullopt: deleted). Nothing is changed on error: throws
// cloud::Error "invalid-argument" for bad input and "not-found" for an update of a missing
// document. Write::Kind::DeleteRecursive is treated as a plain delete of this document.
std::optional<QVariantMap> apply(const Write &write, const std::optional<QVariantMap> &current,
                                 const Timestamp &commitTime);

} // namespace cloud::writes
