#pragma once

// Document values in their stored form and the rules the database applies to them:
// normalisation of what callers pass in, the order queries sort by, strict equality for change
// detection, and the compact binary encoding the embedded store keeps on disk.
//
// Normalised values are QVariants holding exactly one of: std::nullptr_t, bool, qlonglong,
// double, QString, cloud::Timestamp, QVariantList, QVariantMap.

#include <QByteArray>
#include <QVariantList>
#include <QVariant>
#include <QVariantMap>

namespace cloud::values {

// The value in normalised form. Throws cloud::Error("invalid-argument") naming `field` for an
// unsupported type, a FieldValue operation (these are handled by the write logic), or an empty
// map key.
QVariant normalize(const QVariant &value, const QString &field);

// The hosted database's order: null < bool < number < timestamp < text < list < map; numbers by
// value whatever their form (NaN first), texts by code point. Arguments must be normalised.
int compare(const QVariant &a, const QVariant &b);
// Query equality: same kind and compare() == 0.
bool equal(const QVariant &a, const QVariant &b);
// Same kind, same form and same value (1 and 1.0 differ): tells whether stored data changed.
bool identical(const QVariant &a, const QVariant &b);
bool identical(const QVariantMap &a, const QVariantMap &b);

QVariant null();

// Values nest at most this deep: a field of a document is at level 1 and each list or map adds
// a level for what it holds. The reader refuses anything deeper as damaged.
constexpr int kMaxDepth = 100;

// Throws cloud::Error("invalid-argument") naming `field` when a part of `value`, itself placed at
// `level`, would lie deeper than kMaxDepth. It walks the value without recursion, so it is safe
// for any nesting and is meant to run before anything that recurses into the value.
void checkDepth(const QVariant &value, qsizetype level, const QString &field);

// The value with every part that is neither a map nor a list replaced by leaf(part), the maps and
// lists around them rebuilt; parts below `maxDepth` levels of nesting are kept as they are.
template <typename Leaf>
QVariant mapLeaves(const QVariant &value, Leaf &&leaf, int maxDepth = kMaxDepth, int depth = 0)
{
    if (depth > maxDepth)
        return value;
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = mapLeaves(*it, leaf, maxDepth, depth + 1);
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = mapLeaves(element, leaf, maxDepth, depth + 1);
        return list;
    }
    default:
        return leaf(value);
    }
}

// Binary form of normalised values. decode throws cloud::Error("data-loss") for damaged input.
void encode(const QVariant &value, QByteArray &out);
QByteArray encodeDocument(const QVariantMap &data);
QVariantMap decodeDocument(const char *data, size_t size);

} // namespace cloud::values
