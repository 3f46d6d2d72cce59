#pragma once

// Query semantics shared by backends: which documents match, in which order.

#include "cloud/firestore.h"

namespace cloud::query {

// Checks the query and normalises its filter values. Throws cloud::Error("invalid-argument").
QuerySpec validated(const QuerySpec &shape);

// One key per distinct query, so identical live queries can share one evaluation.
QString canonicalKey(const QuerySpec &shape);

// The stored value at `path` or nullptr.
const QVariant *fieldValue(const QVariantMap &data, const FieldPath &path);

// The document passes the equality filters and has every ordered field.
bool matches(const QuerySpec &shape, const QVariantMap &data);

// A candidate for a query result: its sort position depends on its data and id.
struct Candidate {
    QByteArray idKey; // UTF-8 of the id: byte order is the id order
    const QVariantMap *data = nullptr;
};
// Strict order of the query: its orders, then document id ascending.
bool before(const QuerySpec &shape, const Candidate &a, const Candidate &b);

} // namespace cloud::query
