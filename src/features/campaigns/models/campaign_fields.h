#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <optional>
#include <stdexcept>

namespace cloud { class StoredFields; }

// A stored campaign, ad-group or ad field holds a value of another type than the record allows
// (a text as the budget, a number as the name). The read of that document fails with this error;
// list readers skip such documents.
class CampaignReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict readers of the synchronised campaign documents: a missing or null key gives none, a key
// of the wrong type throws CampaignReadError naming the key.
namespace campaign_fields {

// Each reader takes the map and the key, or the key's value (invalid when missing) and the key
// it names in its error.
std::optional<QString> text(const QVariantMap &data, const QString &key);
std::optional<QString> text(const QVariant &value, const QString &key);
std::optional<double> number(const QVariantMap &data, const QString &key);
std::optional<double> number(const QVariant &value, const QString &key);
// A database timestamp (also a date-time, epoch milliseconds or an ISO-8601 text), in UTC: the
// records only order by it, and a local time asks the C library for the zone each time (with TZ
// unset, glibc looks at the zone file on every call). Shown, it is turned to local time then.
std::optional<QDateTime> dateTime(const QVariantMap &data, const QString &key);
std::optional<QDateTime> dateTime(const QVariant &value, const QString &key);
// The same, or the time of the call when the field is missing (asked for only then).
QDateTime dateTimeOrNow(const QVariantMap &data, const QString &key);
QDateTime dateTimeOrNow(const QVariant &value, const QString &key);

// The values a stored document holds for the fields `keys` (ASCII names), in their order: invalid
// for a field it lacks, others as the map read gives them. Its other fields are passed over
// without being decoded.
void storedValues(const cloud::StoredFields &fields, const QString *keys, QVariant *values, qsizetype count);
template <size_t N>
std::array<QVariant, N> storedValues(const cloud::StoredFields &fields, const std::array<QString, N> &keys)
{
    std::array<QVariant, N> values;
    storedValues(fields, keys.data(), values.data(), qsizetype(N));
    return values;
}

// Any stored scalar in its text form (never throws); none when missing, null or composite.
std::optional<QString> anyText(const QVariant &value);
bool isNumber(const QVariant &value);

} // namespace campaign_fields
