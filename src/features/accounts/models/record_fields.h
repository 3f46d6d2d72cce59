#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

// Tolerant field readers for documents, and strict ones for server-function responses.
namespace record_fields {

// The text under `key`, or an empty text when it is missing or not a text.
QString text(const QVariantMap &map, const QString &key);
// A stored timestamp (or date-time) in local time; none when missing or of another type.
std::optional<QDateTime> timestamp(const QVariantMap &map, const QString &key);
// The same, or the time of the call when there is none (asked for only then).
QDateTime timestampOrNow(const QVariantMap &map, const QString &key);
// The database value that stores a date-time, to the microsecond it carries.
QVariant timestampValue(const QDateTime &dateTime);

} // namespace record_fields

// A server-function response that does not have the shape its caller reads.
class ResponseFormatError : public std::runtime_error {
public:
    explicit ResponseFormatError(const QString &what);
};

namespace response_fields {

// The response data as a map: a missing (null) value reads as an empty map, anything else that
// is not a map throws ResponseFormatError.
QVariantMap data(const QVariant &value);
// Present keys must hold a value of the named type; missing or null keys give none.
std::optional<QString> text(const QVariantMap &map, const QString &key);
std::optional<QVariantList> list(const QVariantMap &map, const QString &key);
QVariantMap map(const QVariant &value, const QString &what);

// A date from a response: a timestamp, a date-time, milliseconds since the epoch (> 0) or an ISO
// 8601 text; none for anything else. Throws for milliseconds beyond the representable range.
std::optional<QDateTime> asDate(const QVariant &value);

} // namespace response_fields
