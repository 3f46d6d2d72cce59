#include "cloud/query_eval.h"

#include "cloud/values.h"

namespace cloud::query {

QuerySpec validated(const QuerySpec &shape)
{
    QuerySpec out = shape;
    if (out.collection.isEmpty() || out.collection.size() % 2 == 0)
        throw Error(QStringLiteral("invalid-argument"), QStringLiteral("A query needs a collection."));
    for (auto &filter : out.filters) {
        filter.field.checkValid();
        filter.value = values::normalize(filter.value, filter.field.toString());
    }
    for (const auto &order : std::as_const(out.orders))
        order.field.checkValid();
    if (out.limit == 0 || out.limit < -1)
        throw Error(QStringLiteral("invalid-argument"),
                    QStringLiteral("A query limit must be positive, not %1.").arg(out.limit));
    return out;
}

QString canonicalKey(const QuerySpec &shape)
{
    QString key = shape.collection.join(u'/');
    for (const auto &filter : shape.filters) {
        QByteArray encoded;
        values::encode(filter.value, encoded);
        key += u"|w:" + filter.field.toString() + u'=' + QString::fromLatin1(encoded.toHex());
    }
    for (const auto &order : shape.orders)
        key += (order.descending ? u"|d:" : u"|a:") + order.field.toString();
    key += u"|l:" + QString::number(shape.limit);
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
    return a.idKey < b.idKey;
}

} // namespace cloud::query
