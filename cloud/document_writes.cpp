/*
 * Computes a document's new content from a write and its current content, without touching
 * storage. apply() first limits the nesting depth, then either resolves a whole map or changes a
 * copy field by field through writeField(). Special values are replaced on the way: timestamps by
 * the commit time, array operations by the resulting list, deletions by removing the field. Other
 * values go through values::normalize(). As the work happens on a copy, an error halfway leaves
 * the caller's document as it was.
 */
#include "cloud/document_writes.h"

#include "cloud/values.h"

namespace cloud::writes {

namespace {

Error invalid(const QString &message)
{
    return Error(QStringLiteral("invalid-argument"), message);
}

// Declared ahead because resolveMap() and resolveValue() call each other for nested maps.
QVariant resolveValue(const QVariant &value, const FieldPath &path, const Timestamp &commitTime);

// A map value written whole: special values inside resolve as if the fields did not exist yet.
QVariantMap resolveMap(const QVariantMap &map, const FieldPath &path, const Timestamp &commitTime)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isEmpty())
            throw invalid(QStringLiteral("A map key inside \"%1\" is empty.").arg(path.toString()));
        const FieldPath child = path.child(it.key());
        // A map written whole has no earlier field to remove, so a deletion in it is refused here.
        // Let through, it would be stored as an invalid value.
        if (const FieldValue *op = FieldValue::from(it.value()); op && op->kind() == FieldValue::Kind::Delete)
            throw invalid(QStringLiteral("deleteField() at \"%1\" may only be used with update or a merging set.")
                              .arg(child.toString()));
        out.insert(it.key(), resolveValue(it.value(), child, commitTime));
    }
    return out;
}

// Elements are normalized before they are compared with the stored ones, and a special value among
// them is refused because nothing would resolve it inside an array.
QVariantList normalizedElements(const FieldValue &op, const FieldPath &path)
{
    QVariantList elements;
    for (const QVariant &element : op.elements()) {
        if (FieldValue::from(element))
            throw invalid(QStringLiteral("A special field value cannot be an array element (\"%1\").").arg(path.toString()));
        elements.append(values::normalize(element, path.toString()));
    }
    return elements;
}

// Each element is compared with the growing list, so repeats among the new ones are added once:
// [1, 2] with [2, 3, 3] gives [1, 2, 3]. A missing field, or one that is not a list, counts as
// empty and is replaced.
QVariantList arrayUnion(const QVariant &existing, const QVariantList &elements)
{
    QVariantList list = existing.metaType().id() == QMetaType::QVariantList ? existing.toList() : QVariantList();
    for (const QVariant &element : elements) {
        const bool present = std::any_of(list.cbegin(), list.cend(),
                                         [&element](const QVariant &v) { return values::equal(v, element); });
        if (!present)
            list.append(element);
    }
    return list;
}

// Removes every occurrence of each element. A missing field, or one that is not a list, ends up as
// an empty list.
QVariantList arrayRemove(const QVariant &existing, const QVariantList &elements)
{
    QVariantList list = existing.metaType().id() == QMetaType::QVariantList ? existing.toList() : QVariantList();
    list.removeIf([&elements](const QVariant &v) {
        return std::any_of(elements.cbegin(), elements.cend(),
                           [&v](const QVariant &element) { return values::equal(v, element); });
    });
    return list;
}

// The value to store for `value` given the field's current value (invalid when missing).
QVariant resolveOperation(const FieldValue &op, const QVariant &existing, const FieldPath &path,
                          const Timestamp &commitTime)
{
    switch (op.kind()) {
    case FieldValue::Kind::ServerTimestamp: return QVariant::fromValue(commitTime);
    case FieldValue::Kind::ArrayUnion: return arrayUnion(existing, normalizedElements(op, path));
    case FieldValue::Kind::ArrayRemove: return arrayRemove(existing, normalizedElements(op, path));
    // Does not arise from the callers here: writeField() removes the field itself and resolveMap()
    // throws.
    case FieldValue::Kind::Delete: break;
    }
    return {};
}

QVariant resolveValue(const QVariant &value, const FieldPath &path, const Timestamp &commitTime)
{
    // The invalid QVariant stands for "no current value", so an array union here starts from an
    // empty list.
    if (const FieldValue *op = FieldValue::from(value))
        return resolveOperation(*op, QVariant(), path, commitTime);
    if (value.metaType().id() == QMetaType::QVariantMap)
        return resolveMap(*static_cast<const QVariantMap *>(value.constData()), path, commitTime);
    return values::normalize(value, path.toString());
}

// Gives an invalid QVariant when a segment is missing or when something other than a map lies in
// the way. The path must have at least one segment.
QVariant valueAt(const QVariantMap &map, const FieldPath &path, qsizetype from = 0)
{
    const auto it = map.constFind(path.segments().at(from));
    if (it == map.cend())
        return {};
    if (from + 1 == path.size())
        return *it;
    if (it->metaType().id() != QMetaType::QVariantMap)
        return {};
    return valueAt(*static_cast<const QVariantMap *>(it->constData()), path, from + 1);
}

// Creates missing maps on the way and replaces any other value found there: setting a.b to 1 in
// {a: 5} gives {a: {b: 1}}. Each level is copied, changed and put back, so sibling fields survive.
void setAt(QVariantMap &map, const FieldPath &path, const QVariant &value, qsizetype from = 0)
{
    const QString &key = path.segments().at(from);
    if (from + 1 == path.size()) {
        map.insert(key, value);
        return;
    }
    QVariantMap child;
    if (const auto it = map.constFind(key); it != map.cend() && it->metaType().id() == QMetaType::QVariantMap)
        child = it->toMap();
    setAt(child, path, value, from + 1);
    map.insert(key, child);
}

// Unlike setAt(), creates nothing: a missing parent means there is nothing to remove. A parent
// that becomes empty stays, so removing a.b from {a: {b: 1}} leaves {a: {}}.
void removeAt(QVariantMap &map, const FieldPath &path, qsizetype from = 0)
{
    const QString &key = path.segments().at(from);
    if (from + 1 == path.size()) {
        map.remove(key);
        return;
    }
    const auto it = map.find(key);
    if (it == map.end() || it->metaType().id() != QMetaType::QVariantMap)
        return;
    QVariantMap child = it->toMap();
    removeAt(child, path, from + 1);
    *it = child;
}

// Writes one field (update or one leaf of a merging set).
void writeField(QVariantMap &data, const FieldPath &path, const QVariant &value, const Timestamp &commitTime)
{
    if (const FieldValue *op = FieldValue::from(value)) {
        if (op->kind() == FieldValue::Kind::Delete)
            removeAt(data, path);
        else
            setAt(data, path, resolveOperation(*op, valueAt(data, path), path, commitTime));
        return;
    }
    setAt(data, path, resolveValue(value, path, commitTime));
}

// The leaves a merging set writes: every non-empty nested map is merged key by key.
void collectLeaves(const QVariantMap &map, const FieldPath &prefix, FieldUpdates &out)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isEmpty())
            throw invalid(QStringLiteral("A field name must not be empty."));
        const FieldPath path = prefix.child(it.key());
        // {a: {b: 1, c: {}}} gives the leaves a.b = 1 and a.c = {}. The empty map has to count as
        // a leaf, or it would not be written at all; it replaces what the field held.
        if (it->metaType().id() == QMetaType::QVariantMap && !it->toMap().isEmpty())
            collectLeaves(*static_cast<const QVariantMap *>(it->constData()), path, out);
        else
            out.append({path, it.value()});
    }
}

// Takes a copy, so sorting leaves the caller's order alone. Comparing neighbours relies on the
// ordering placing a path directly before those it is a prefix of: a, a.b, c fails at the first
// pair.
void checkNoOverlap(FieldUpdates fields)
{
    std::sort(fields.begin(), fields.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (fields.at(i - 1).first.isPrefixOf(fields.at(i).first))
            throw invalid(QStringLiteral("The field paths \"%1\" and \"%2\" overlap.")
                              .arg(fields.at(i - 1).first.toString(), fields.at(i).first.toString()));
    }
}

// Refuses values nested deeper than the store can read back, before anything recurses into them.
void checkDepth(const Write &write)
{
    for (auto it = write.data.cbegin(); it != write.data.cend(); ++it)
        values::checkDepth(it.value(), 1, it.key());
    // The value's own depth starts at the length of its path, so a value for a.b.c begins at level
    // 3, as it would inside nested maps.
    for (const auto &[path, value] : write.fields)
        values::checkDepth(value, path.size(), path.toString());
}

} // namespace

std::optional<QVariantMap> apply(const Write &write, const std::optional<QVariantMap> &current,
                                 const Timestamp &commitTime)
{
    checkDepth(write);
    switch (write.kind) {
    case Write::Kind::Delete:
    case Write::Kind::DeleteRecursive: return std::nullopt;
    case Write::Kind::Set: {
        // A plain set ignores the current document, so fields it does not name are gone
        // afterwards.
        if (!write.merge)
            return resolveMap(write.data, FieldPath(), commitTime);
        FieldUpdates leaves;
        collectLeaves(write.data, FieldPath(), leaves);
        // A merge into a missing document starts from an empty map and so creates it, whereas an
        // update throws.
        QVariantMap data = current.value_or(QVariantMap());
        for (const auto &[path, value] : std::as_const(leaves))
            writeField(data, path, value, commitTime);
        return data;
    }
    case Write::Kind::Update: {
        for (const auto &field : write.fields)
            field.first.checkValid();
        // With both a and a.b in one update, the result would depend on which was written last.
        // The paths are checked before the document's existence, so a bad path is reported even
        // when the document is missing.
        checkNoOverlap(write.fields);
        if (!current)
            throw Error(QStringLiteral("not-found"),
                        QStringLiteral("No document to update: %1").arg(write.document.join(u'/')));
        QVariantMap data = *current;
        for (const auto &[path, value] : write.fields)
            writeField(data, path, value, commitTime);
        return data;
    }
    }
    return current;
}

} // namespace cloud::writes
