#pragma once

// The query shapes the program runs, declared in one place as a hosted database's index file
// declares them. The embedded workspace keeps an index for each (cloud/embedded_firestore.h);
// a query of a shape missing here still answers, by reading its whole collection, and says so
// in the log.

#include "cloud/firestore.h"

namespace cloud {

// Each shape as a query on a collection with the group's id: its filters' fields (their values
// mean nothing) and its orders.
const QList<QuerySpec> &declaredIndexes();

// Parses an index file: {"indexes": [{"collectionGroup": "chats", "equal": ["status"],
// "order": ["createdAt desc"]}, ...]}. Throws cloud::Error("invalid-argument").
QList<QuerySpec> parseIndexDeclarations(const QByteArray &json);

} // namespace cloud
