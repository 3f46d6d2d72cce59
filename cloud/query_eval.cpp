/*
 * Decides whether a document belongs to a query, where it sorts, and which text key stands for the
 * query. Only validated() checks anything; the other functions take the shape as it is, so it
 * should go through validated() first. Matching and ordering find values through the same field
 * lookup and leave comparing to cloud/values. The limit is checked and put in the key, but
 * applying it is left to the caller.
 */
#include "cloud/query_eval.h"

#include "cloud/values.h"

namespace cloud::query {

QuerySpec validated(const QuerySpec &shape)
{
    QuerySpec out = shape;
    // An odd number of segments names a collection, as in users/u1/notes; two segments would name
    // a document.
    if (out.collection.isEmpty() || out.collection.size() % 2 == 0)
        throw Error(QStringLiteral("invalid-argument"), QStringLiteral("A query needs a collection."));
    for (auto &filter : out.filters) {
        filter.field.checkValid();
        // This comes before normalize(), which recurses: a value nested too deeply is refused
        // before it can use up the stack. The field's own segments count as levels.
        values::checkDepth(filter.value, filter.field.size(), filter.field.toString());
        filter.value = values::normalize(filter.value, filter.field.toString());
    }
    for (const auto &order : std::as_const(out.orders))
        order.field.checkValid();
    // -1 is the one value below 1 that passes.
    if (out.limit == 0 || out.limit < -1)
        throw Error(QStringLiteral("invalid-argument"),
                    QStringLiteral("A query limit must be positive, not %1.").arg(out.limit));
    return out;
}

namespace {
// Each part goes in with its length first, so no text inside a part (a collection named
// "c|w:x=...", a field holding separators) can pass for the boundary of another part.
void appendPart(QString &key, QChar tag, const QString &text)
{
    // Tag s with the text "ab" gives "s2:ab".
    key += tag;
    key += QString::number(text.size());
    key += u':';
    key += text;
}

void appendPath(QString &key, QChar tag, const QStringList &segments)
{
    // The count goes first, so a filter on a.b starts "w1:2s1:as1:b".
    appendPart(key, tag, QString::number(segments.size()));
    for (const QString &segment : segments)
        appendPart(key, u's', segment);
}
} // namespace

QString canonicalKey(const QuerySpec &shape)
{
    QString key;
    appendPath(key, u'c', shape.collection);
    for (const auto &filter : shape.filters) {
        appendPath(key, u'w', filter.field.segments());
        QByteArray encoded;
        values::encode(filter.value, encoded);
        appendPart(key, u'=', QString::fromLatin1(encoded.toHex()));
    }
    for (const auto &order : shape.orders)
        appendPath(key, order.descending ? u'd' : u'a', order.field.segments());
    appendPart(key, u'l', QString::number(shape.limit));
    return key;
}

const QVariant *fieldValue(const QVariantMap &data, const FieldPath &path)
{
    const QVariantMap *map = &data;
    const auto &segments = path.segments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto it = map->constFind(segments.at(i));
        if (it == map->cend())
            return nullptr;
        if (i + 1 == segments.size())
            return &*it;
        // A path goes on only through maps: a.b.c finds nothing when a.b is a list.
        if (it->metaType().id() != QMetaType::QVariantMap)
            return nullptr;
        map = static_cast<const QVariantMap *>(it->constData());
    }
    return nullptr;
}

bool matches(const QuerySpec &shape, const QVariantMap &data)
{
    for (const auto &filter : shape.filters) {
        const QVariant *value = fieldValue(data, filter.field);
        if (!value || !values::equal(*value, filter.value))
            return false;
    }
    for (const auto &order : shape.orders) {
        if (!fieldValue(data, order.field))
            return false;
    }
    return true;
}

bool before(const QuerySpec &shape, const Candidate &a, const Candidate &b)
{
    for (const auto &order : shape.orders) {
        const QVariant *x = fieldValue(*a.data, order.field);
        const QVariant *y = fieldValue(*b.data, order.field);
        if (!x || !y)
            continue; // not reached for matching documents
        if (const int c = values::compare(*x, *y))
            return order.descending ? c > 0 : c < 0;
    }
    // Ascending even after descending orders, so candidates that tie on every order still have a
    // fixed place.
    return a.idKey < b.idKey;
}

} // namespace cloud::query
