#pragma once

#include <QByteArrayView>
#include <QVariant>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// Reads JSON text (UTF-8) straight into variants, without a JSON document in between: objects
// become QVariantMap, arrays QVariantList, whole numbers that fit qlonglong, other numbers double,
// null a null QVariant holding nullptr (as QJsonValue::toVariant gives). Object keys that repeat
// share one string, so a reply of many rows holds each key's text once.
//
// Accepts exactly what QJsonDocument accepts (an object or an array at the top, at most 1 024
// levels deep, numbers that fit a double); anything else gives no value.
//
// A long array is built at its final size, counted in a first pass over the text: no spare
// capacity is kept and none is trimmed by copying. Arrays and objects that hold many values
// (kLargeValues or more, at any depth) are let go of on a worker once whoever holds the value
// read lets go of it (releaseOnWorkerOnceLetGo), wherever that is: freeing millions of values
// takes the freeing thread a good part of a second.
class JsonVariantReader {
public:
    // Called with each object once read; a value it returns stands for the object. It may throw
    // to abandon the whole read.
    using ObjectHook = std::function<std::optional<QVariant>(const QVariantMap &)>;

    // Stops a read when set (checked every few thousand values); the read then gives no value.
    explicit JsonVariantReader(const std::atomic<bool> *cancelled = nullptr, ObjectHook hook = {})
        : m_cancelled(cancelled), m_hook(std::move(hook))
    {
    }

    std::optional<QVariant> read(QByteArrayView text);

    static constexpr int kLargeValues = 16 * 1024;

private:
    struct Failed {};
    struct ArrayLength {
        qsizetype at; // the offset of its '['
        qsizetype values;
    };
    // Fills m_lengths with the long arrays of the text, in the order they start.
    void countLongArrays(QByteArrayView text);
    void keepIfLarge(const QVariant &container, int valuesBefore);
    QVariant value(int depth);
    QVariant object(int depth);
    QVariant array(int depth);
    QVariant number();
    QString string();
    const QString &key();
    void skipSpace();
    char peek();
    void expect(char c);
    void tick();

    const std::atomic<bool> *m_cancelled;
    ObjectHook m_hook;
    const char *m_begin = nullptr;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    int m_ticks = 0;
    QHash<QByteArray, QString> m_keys;
    std::vector<ArrayLength> m_lengths;
    std::size_t m_nextLength = 0;
    QVariantList m_large; // what the read built that holds kLargeValues values or more
};
