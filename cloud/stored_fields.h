#pragma once

// A stored document's fields read where they lie: each field's name and a view of its value,
// decoded only when asked for. A reader that wants a few fields of many documents takes what it
// needs from each without making a map of variants per document (see visitChildrenNow() in
// cloud/child_reads.h). The views point into the stored bytes and live only as long as the call
// that hands them out.

#include "cloud/timestamp.h"

#include <QString>
#include <QStringList>
#include <QUtf8StringView>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <iterator>
#include <optional>

namespace cloud {

// One stored value. The accessors of another kind give the empty value of their type.
class StoredValue {
public:
    enum class Kind : quint8 { Null, Bool, Integer, Double, Timestamp, Text, List, Map };

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool toBool() const;
    qint64 toInteger() const;
    double toDouble() const; // an integer's value too
    Timestamp toTimestamp() const;
    QString toText() const;
    QUtf8StringView textView() const; // a text's UTF-8 bytes, in place
    // The value as the store's map read gives it (cloud/values.h's normalised form).
    QVariant toVariant() const;

private:
    friend class StoredFields;
    StoredValue(const char *begin, const char *end) : m_begin(begin), m_end(end) {}
    const char *m_begin = nullptr;
    const char *m_end = nullptr;
};

struct StoredField {
    QUtf8StringView name;
    StoredValue value;
};

// The top-level fields of one stored document, by name in the store's order. Made over bytes
// checked whole first: a damaged document throws cloud::Error("data-loss") when it is made, as the
// map read does, and walking it afterwards cannot fail.
class StoredFields {
public:
    StoredFields(const char *data, size_t size);

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = StoredField;
        using difference_type = std::ptrdiff_t;

        const StoredField &operator*() const { return m_field; }
        const StoredField *operator->() const { return &m_field; }
        Iterator &operator++();
        bool operator==(std::default_sentinel_t) const { return m_left < 0; }

    private:
        friend class StoredFields;
        Iterator(const char *p, const char *end, qint64 left);
        void read();
        const char *m_p;
        const char *m_end;
        qint64 m_left; // fields after this one; -1 once past the last
        StoredField m_field{{}, StoredValue(nullptr, nullptr)};
    };

    Iterator begin() const { return Iterator(m_first, m_end, m_count); }
    std::default_sentinel_t end() const { return {}; }
    qint64 size() const { return m_count; }
    // The field of that name, if the document has it.
    std::optional<StoredValue> value(QUtf8StringView name) const;
    // The whole document, as the map read gives it.
    QVariantMap toMap() const;

private:
    const char *m_first = nullptr; // the first field's name
    const char *m_end = nullptr;
    qint64 m_count = 0;
};

// Hears of one document of a read: its path's segments and its fields.
using StoredFieldsVisitor = std::function<void(const QStringList &document, const StoredFields &fields)>;

} // namespace cloud
