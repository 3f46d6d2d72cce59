#pragma once

#include <QDebug>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace cloud {

// Values that stand for an operation instead of data. Put the returned QVariant wherever a
// field value goes in set / update / batch / transaction writes, also inside nested maps (never
// inside lists). They are resolved when the write commits.
class FieldValue {
public:
    enum class Kind { ServerTimestamp, ArrayUnion, ArrayRemove, Delete };

    // The commit time of the write (one time for every field of one commit).
    static QVariant serverTimestamp();
    // Appends each element that the stored list does not hold yet (a field that is not a list
    // becomes a list of these elements).
    static QVariant arrayUnion(QVariantList elements);
    // Removes every occurrence of each element (a field that is not a list becomes empty).
    static QVariant arrayRemove(QVariantList elements);
    // Removes the field (update and merging set only).
    static QVariant deleteField();

    // The operation a QVariant carries, or nullptr when it holds plain data.
    static const FieldValue *from(const QVariant &value);

    FieldValue() = default;
    Kind kind() const { return m_kind; }
    const QVariantList &elements() const { return m_elements; }

    friend bool operator==(const FieldValue &a, const FieldValue &b)
    {
        return a.m_kind == b.m_kind && a.m_elements == b.m_elements;
    }

private:
    FieldValue(Kind kind, QVariantList elements) : m_kind(kind), m_elements(std::move(elements)) {}

    Kind m_kind = Kind::ServerTimestamp;
    QVariantList m_elements;
};

// The path of a field inside a document: a list of map keys. Keys may hold any character
// (dots, slashes, spaces, a user id ...) when given as segments.
class FieldPath {
public:
    FieldPath() = default;
    FieldPath(QStringList segments);
    FieldPath(std::initializer_list<QString> segments);

    // "a.b.c" -> {a, b, c}. A segment may be quoted with back-ticks to hold dots:
    // "members.`x.y`" -> {members, x.y}. Throws cloud::Error("invalid-argument") for an empty
    // text, an empty segment or an unbalanced back-tick.
    static FieldPath fromDotted(const QString &text);

    const QStringList &segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    qsizetype size() const { return m_segments.size(); }
    const QString &first() const { return m_segments.first(); }
    const QString &last() const { return m_segments.last(); }
    FieldPath child(const QString &segment) const;
    FieldPath parent() const; // drops the last segment
    bool isPrefixOf(const FieldPath &other) const; // also true for equal paths

    // Dotted text, back-ticking segments that are not simple identifiers.
    QString toString() const;

    // Throws cloud::Error("invalid-argument") when the path or one of its segments is empty.
    void checkValid() const;

    friend bool operator==(const FieldPath &a, const FieldPath &b) { return a.m_segments == b.m_segments; }
    friend bool operator<(const FieldPath &a, const FieldPath &b) { return a.m_segments < b.m_segments; }

private:
    QStringList m_segments;
};

QDebug operator<<(QDebug debug, const FieldPath &path);

} // namespace cloud

Q_DECLARE_METATYPE(cloud::FieldValue)
Q_DECLARE_METATYPE(cloud::FieldPath)
