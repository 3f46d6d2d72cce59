#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Forgiving readers of values stored in the conversation documents. A value of an unexpected
// kind never throws: it reads as absent (or the given fallback), so one odd field never stops a
// whole list of chats, messages or agent records from being read.
namespace agent_wire {

// True for null, invalid and absent values.
bool isAbsent(const QVariant &value);
bool isNumber(const QVariant &value);
bool isText(const QVariant &value);
bool isMap(const QVariant &value);
bool isList(const QVariant &value);

// "Read as text": the text form of a text, number or boolean; none for anything else.
std::optional<QString> optText(const QVariant &value);
QString text(const QVariant &value, const QString &fallback = {});
// Only a value that already is a text; none for every other kind.
std::optional<QString> strictText(const QVariant &value);

// A number as a real (integers and reals alike); none for anything else.
std::optional<double> number(const QVariant &value);
// A number truncated to a whole number; none for anything else.
std::optional<qint64> integer(const QVariant &value);

QVariantMap map(const QVariant &value);   // empty unless a map
QVariantList list(const QVariant &value); // empty unless a list
// Each element of a list read as text (elements without a text form are skipped); not a list: empty.
QStringList strings(const QVariant &value);
// True only for the boolean true.
bool isTrue(const QVariant &value);

// A point in time from a database timestamp, a date-time, epoch milliseconds or an ISO-8601
// text; none for anything else. The result is in local time.
std::optional<QDateTime> dateTime(const QVariant &value);
// The same, or the time of the call for anything else (asked for only then).
QDateTime dateTimeOrNow(const QVariant &value);
// Milliseconds since the epoch of the same forms; none for anything else.
std::optional<qint64> epochMs(const QVariant &value);

// A database timestamp value for a document write, from the client's clock.
QVariant timestampValue(const QDateTime &when);

} // namespace agent_wire
