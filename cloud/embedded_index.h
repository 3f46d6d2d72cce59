#pragma once

// Query indexes of the embedded workspace, kept in LevelDB next to the documents.
//
// An index serves one query shape (equality fields, orders) for every collection with the same
// collection id. Each document that has all of the shape's fields gets one entry:
//     i <index number: 4 bytes> <collection path> 00 01 <equality values> <ordered values> <id>
// with the value the document id. The values are in an order-preserving form (byte order is the
// query order, equal values have equal bytes, a descending field has its bytes inverted), so the
// documents matching a query's equalities lie together, in the query's order, ties by id.
// A query therefore reads its result and nothing else.

#include "cloud/firestore.h"

#include <QByteArray>

namespace cloud::index {

// The order-preserving form of a normalised value (values::compare order; values::equal values
// give equal bytes). No form is a prefix of another, which keeps inverted forms in reverse order.
void appendOrdered(const QVariant &value, bool descending, QByteArray &out);

struct Definition {
    quint32 number = 0; // 0 until stored
    QString collectionId;
    QList<FieldPath> equalities; // sorted, each once
    QList<QueryOrder> orders;

    // The same text for the same shape, whatever the order of the query's equalities.
    QString shapeKey() const;
    QByteArray serialize() const;
    static Definition parse(quint32 number, const QByteArray &bytes); // throws "data-loss"
};

// The index that serves `shape` (number 0).
Definition definitionFor(const QuerySpec &shape);

// Where the index's entries for `collection` start.
QByteArray entriesPrefix(quint32 number, const QStringList &collection);
// The entries matching the shape's equality filters: entriesPrefix and the filter values.
QByteArray matchPrefix(const Definition &index, const QuerySpec &shape);
// The document's entry key, or an empty array when it lacks one of the index's fields.
QByteArray entryKey(const Definition &index, const QStringList &collection, const QString &id, const QVariantMap &data);

} // namespace cloud::index
