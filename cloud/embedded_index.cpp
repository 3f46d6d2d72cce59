/*
 * Turns field values into byte strings whose unsigned bytewise order is the order of the values,
 * so that a scan over index entries yields documents in a query's order. A definition is derived
 * from a query shape, stored as bytes and parsed back under its number. entryKey() files a
 * document under it, and matchPrefix() builds the start shared by the entries a query wants. Both
 * lay out number, collection and ascending equality values alike, so a change to one needs the
 * same change in the other. Tags and marks are part of stored keys: with other values, entries
 * already written would no longer be found.
 */
#include "cloud/embedded_index.h"

#include "cloud/embedded_keys.h"
#include "cloud/query_eval.h"
#include "cloud/values.h"

#include <cmath>
#include <cstring>

namespace cloud::index {

namespace {

// Kinds in the order values::compare puts them. Every tag is above the list and map end marks.
enum Tag : char { TNull = 0x10, TFalse = 0x20, TTrue = 0x21, TNaN = 0x30, TNumber = 0x31, TTimestamp = 0x40,
                  TString = 0x50, TList = 0x60, TMap = 0x70 };
// Below every tag, so a list sorts before its own extensions: after the shared 1, [1] goes on with
// 00 and [1, 2] with 31.
constexpr char kListEnd = 0x00;
constexpr char kMapEnd = 0x01;
constexpr char kMapEntry = 0x02;

// Most significant byte first, so that comparing bytes from the left compares the numbers as
// unsigned ones; signed values need their sign bit flipped beforehand.
void appendBigEndian(QByteArray &out, quint64 v, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

// UTF-8 keeps code point order; 00 becomes 00 FF and 00 01 ends the text, so "a" < "a\0" < "ab".
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        out.append(c);
        if (c == '\0')
            out.append('\xff');
    }
    out.append('\0');
    out.append('\x01');
}

// A number as the nearest double, then what an integer differs from it by: integers and reals
// of the same value get the same bytes, and 64-bit integers beyond a double's precision keep
// their exact order.
void appendNumber(QByteArray &out, const QVariant &value)
{
    double nearest = 0;
    qint32 remainder = 0;
    if (value.metaType().id() == QMetaType::LongLong) {
        const qint64 i = value.toLongLong();
        nearest = double(i);
        // 2^53 + 1 has the nearest double 2^53 and the remainder 1. The subtraction is done in 128
        // bits because the largest qint64 rounds up to 2^63, which no qint64 holds; its remainder
        // is -1.
        remainder = qint32(__int128(i) - __int128(nearest)); // |remainder| <= 2^10
    } else {
        nearest = value.toDouble();
        if (std::isnan(nearest)) {
            // NaN is its tag alone, with no payload, so all NaNs are equal and sort before every
            // number.
            out.append(TNaN);
            return;
        }
        if (nearest == 0)
            nearest = 0; // -0.0 equals 0.0
    }
    quint64 bits = 0;
    std::memcpy(&bits, &nearest, sizeof bits);
    // Negative doubles grow in their bits as they fall in value, so all their bits are inverted;
    // the others only get the top bit set. -1.0 (BFF0...) becomes 400F... and 1.0 (3FF0...)
    // becomes BFF0..., which puts them in order.
    bits = (bits >> 63) ? ~bits : bits ^ (quint64(1) << 63);
    out.append(TNumber);
    appendBigEndian(out, bits, 8);
    appendBigEndian(out, quint32(remainder) ^ 0x80000000u, 4);
}

void appendValue(QByteArray &out, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool: out.append(value.toBool() ? TTrue : TFalse); return;
    case QMetaType::LongLong:
    case QMetaType::Double: appendNumber(out, value); return;
    case QMetaType::QString:
        out.append(TString);
        appendText(out, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::QVariantList:
        out.append(TList);
        for (const QVariant &element : *static_cast<const QVariantList *>(value.constData()))
            appendValue(out, element);
        out.append(kListEnd);
        return;
    case QMetaType::QVariantMap: {
        const auto &map = *static_cast<const QVariantMap *>(value.constData());
        out.append(TMap);
        // QVariantMap iterates in key order, so equal maps give equal bytes however they were
        // filled.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out.append(kMapEntry);
            appendText(out, it.key());
            appendValue(out, it.value());
        }
        out.append(kMapEnd);
        return;
    }
    default: break;
    }
    if (value.metaType() == QMetaType::fromType<Timestamp>()) {
        const auto ts = value.value<Timestamp>();
        out.append(TTimestamp);
        // Flipping the sign bit puts seconds before 1970 ahead of later ones.
        appendBigEndian(out, quint64(ts.seconds()) ^ (quint64(1) << 63), 8);
        appendBigEndian(out, quint32(ts.nanoseconds()), 4);
        return;
    }
    out.append(TNull);
}

QVariantList pathList(const FieldPath &path)
{
    QVariantList segments;
    for (const QString &segment : path.segments())
        segments.append(segment);
    return segments;
}

FieldPath pathFrom(const QVariant &value)
{
    QStringList segments;
    for (const QVariant &segment : value.toList())
        segments << segment.toString();
    return FieldPath(segments);
}

} // namespace

// Each encoded value marks its own end or has a fixed length, so none is a prefix of a different
// one and inverting the bytes exactly reverses the order: "ab" then comes before "a", as 9D is
// below FF. Only the bytes added here are inverted; the key built so far stays as it is.
void appendOrdered(const QVariant &value, bool descending, QByteArray &out)
{
    const qsizetype start = out.size();
    appendValue(out, value);
    if (descending) {
        for (qsizetype i = start; i < out.size(); ++i)
            out[i] = char(~out[i]);
    }
}

QString Definition::shapeKey() const
{
    QuerySpec shape;
    shape.collection = {collectionId};
    // Only the filtered fields identify a shape, so null takes the place of each value.
    for (const FieldPath &field : equalities)
        shape.filters.append({field, values::null()});
    shape.orders = orders;
    return query::canonicalKey(shape);
}

// The number is left out: parse() is given it separately. Paths are kept as lists of segments, so
// a segment containing a dot reads back whole.
QByteArray Definition::serialize() const
{
    QVariantList eq;
    for (const FieldPath &field : equalities)
        eq.append(QVariant(pathList(field)));
    QVariantList ord;
    for (const QueryOrder &order : orders)
        ord.append(QVariant(QVariantList{pathList(order.field), order.descending}));
    return values::encodeDocument({{QStringLiteral("collectionId"), collectionId},
                                   {QStringLiteral("equalities"), eq},
                                   {QStringLiteral("orders"), ord}});
}

Definition Definition::parse(quint32 number, const QByteArray &bytes)
{
    const QVariantMap data = values::decodeDocument(bytes.constData(), size_t(bytes.size()));
    Definition index;
    index.number = number;
    index.collectionId = data.value(QStringLiteral("collectionId")).toString();
    for (const QVariant &field : data.value(QStringLiteral("equalities")).toList())
        index.equalities.append(pathFrom(field));
    for (const QVariant &order : data.value(QStringLiteral("orders")).toList()) {
        const QVariantList parts = order.toList();
        if (parts.size() != 2)
            throw Error(QStringLiteral("data-loss"), QStringLiteral("A stored query index is damaged."));
        index.orders.append({pathFrom(parts.at(0)), parts.at(1).toBool()});
    }
    // Absent keys read as empty values above, so this also catches a record that lacks them.
    if (index.collectionId.isEmpty() || (index.equalities.isEmpty() && index.orders.isEmpty()))
        throw Error(QStringLiteral("data-loss"), QStringLiteral("A stored query index is damaged."));
    return index;
}

Definition definitionFor(const QuerySpec &shape)
{
    Definition index;
    index.collectionId = shape.collection.last();
    for (const QueryFilter &filter : shape.filters) {
        if (!index.equalities.contains(filter.field))
            index.equalities.append(filter.field);
    }
    // Filters on a and b give the same definition in whichever order the query names them. The
    // orders keep their sequence, since it decides the sorting.
    std::sort(index.equalities.begin(), index.equalities.end());
    index.orders = shape.orders;
    return index;
}

QByteArray entriesPrefix(quint32 number, const QStringList &collection)
{
    return keys::indexEntriesPrefix(number, collection);
}

// The shape must filter on every equality field of the index, as the filter found is dereferenced
// unchecked.
QByteArray matchPrefix(const Definition &index, const QuerySpec &shape)
{
    QByteArray prefix = entriesPrefix(index.number, shape.collection);
    for (const FieldPath &field : index.equalities) {
        // With the same field filtered twice, the first value picks the entries and the
        // documents found are checked against every filter.
        const auto filter = std::find_if(shape.filters.cbegin(), shape.filters.cend(),
                                         [&field](const QueryFilter &f) { return f.field == field; });
        appendOrdered(filter->value, false, prefix);
    }
    return prefix;
}

// Returns an empty key when the document lacks one of the index's fields: it then has no entry,
// and callers must not write one. A field holding null is present and does get an entry.
QByteArray entryKey(const Definition &index, const QStringList &collection, const QString &id, const QVariantMap &data)
{
    QByteArray key = entriesPrefix(index.number, collection);
    for (const FieldPath &field : index.equalities) {
        const QVariant *value = query::fieldValue(data, field);
        if (!value)
            return {};
        appendOrdered(*value, false, key);
    }
    for (const QueryOrder &order : index.orders) {
        const QVariant *value = query::fieldValue(data, order.field);
        if (!value)
            return {};
        appendOrdered(*value, order.descending, key);
    }
    // The id keeps documents with equal values apart and orders them among themselves, ascending
    // even after a descending order.
    key.append(keys::escapeSegment(id));
    return key;
}

} // namespace cloud::index
