#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// A studio document or server result holds a value of another kind than its record allows (a
// text where a number belongs, a list where a map belongs), or a time out of range. The read of
// that document fails with this error; lists of runs and assets skip such documents.
class StudioReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict readers: a missing key or a null reads as none; a present value of the wrong kind
// throws StudioReadError naming the key.
namespace studio_read {

bool isAbsent(const QVariant &value);
bool isText(const QVariant &value);
bool isNumber(const QVariant &value);
bool isMap(const QVariant &value);
bool isList(const QVariant &value);

std::optional<QString> text(const QVariantMap &data, const QString &key);
std::optional<double> real(const QVariantMap &data, const QString &key);
// Truncated toward zero.
std::optional<qint64> whole(const QVariantMap &data, const QString &key);
std::optional<QVariantList> list(const QVariantMap &data, const QString &key);
std::optional<QVariantMap> map(const QVariantMap &data, const QString &key);
// Epoch milliseconds, read as a local date-time; beyond ±8.64e15 ms is a range error.
std::optional<QDateTime> epochTime(const QVariantMap &data, const QString &key);
// A map of any key type turned into one with text keys (a QVariantHash is accepted too).
QVariantMap asMap(const QVariant &value);

} // namespace studio_read
