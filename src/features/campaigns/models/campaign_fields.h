#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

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

std::optional<QString> text(const QVariantMap &data, const QString &key);
std::optional<double> number(const QVariantMap &data, const QString &key);
// A database timestamp (also a date-time, epoch milliseconds or an ISO-8601 text), in UTC: the
// records only order by it, and a local time asks the C library for the zone each time (with TZ
// unset, glibc looks at the zone file on every call). Shown, it is turned to local time then.
std::optional<QDateTime> dateTime(const QVariantMap &data, const QString &key);
// The same, or the time of the call when the field is missing (asked for only then).
QDateTime dateTimeOrNow(const QVariantMap &data, const QString &key);
// Any stored scalar in its text form (never throws); none when missing, null or composite.
std::optional<QString> anyText(const QVariant &value);
bool isNumber(const QVariant &value);

} // namespace campaign_fields
