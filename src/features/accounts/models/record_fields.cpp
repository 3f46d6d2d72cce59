/*
 * Reads typed fields out of variant maps in two ways. The record_fields readers serve documents
 * and answer a wrong type with an empty value, none or the current time. The response_fields
 * readers serve server answers: they treat missing and null alike as none, and mostly throw
 * ResponseFormatError on a wrong type. Date values are accepted in several forms, which asDate
 * tries one after another.
 */
#include "src/features/accounts/models/record_fields.h"

#include "cloud/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace record_fields {

QString text(const QVariantMap &map, const QString &key)
{
    // The exact type is required because toString alone would turn a stored number 5 into "5".
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QDateTime> timestamp(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() == qMetaTypeId<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime();
    return std::nullopt;
}

QDateTime timestampOrNow(const QVariantMap &map, const QString &key)
{
    std::optional<QDateTime> at = timestamp(map, key);
    return at ? *std::move(at) : QDateTime::currentDateTime();
}

QVariant timestampValue(const QDateTime &dateTime)
{
    // The value passes through milliseconds since the epoch, so the instant is kept whatever the
    // time zone of the date-time, but the zone itself is not.
    return QVariant::fromValue(cloud::Timestamp::fromMillis(dateTime.toMSecsSinceEpoch()));
}

} // namespace record_fields

ResponseFormatError::ResponseFormatError(const QString &what)
    : std::runtime_error(what.toStdString())
{
}

namespace response_fields {

namespace {

// QVariantMap::value returns an invalid variant for a missing key, so this one test covers both a
// missing key and an explicit null.
bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Booleans and numeric text do not count, so asDate never takes them for milliseconds.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Reads a date with optional time, fraction and zone. "2026-03-05T10:20:30.5+02:00" gives 500 ms
// and an offset of 7200 s, hence 08:20:30.500 UTC. Absent time parts are captured as empty text,
// which toInt reads as 0, so "2026-03-05" means local midnight.
std::optional<QDateTime> parseIsoDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the digits; QDate rejects days that do not exist, such as
    // 2026-02-30.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msec = 0;
    if (m.hasCaptured(7)) {
        // Padding and then cutting to three digits scales the fraction to milliseconds: "5"
        // becomes 500 and "1239" becomes 123, without rounding.
        const QString fraction = QString(m.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time); // local time
    int offsetSeconds = 0;
    if (zone != u"Z" && zone != u"z") {
        // Dropping the sign and colon makes the zone forms alike: "+05:30" becomes "0530" and
        // 19800 s, while "+02" leaves no minute digits, which read as 0.
        const QString digits = zone.mid(1).remove(u':');
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(u'-'))
            offsetSeconds = -offsetSeconds;
    }
    // The written time is ahead of UTC by the offset, so the offset is subtracted. The result
    // stays in UTC, whereas text without a zone gives a local time.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace

QVariantMap data(const QVariant &value)
{
    if (isNull(value))
        return {};
    // Null has already been accepted above, so this rejects only real values of another type, such
    // as a list or a text.
    if (value.typeId() != QMetaType::QVariantMap)
        throw ResponseFormatError(QStringLiteral("The server's answer is not a map."));
    return value.toMap();
}

std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        throw ResponseFormatError(QStringLiteral("The server's answer has no text in \"%1\".").arg(key));
    return value.toString();
}

std::optional<QVariantList> list(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantList)
        throw ResponseFormatError(QStringLiteral("The server's answer has no list in \"%1\".").arg(key));
    return value.toList();
}

QVariantMap map(const QVariant &value, const QString &what)
{
    // A null is rejected here, unlike in data(), so a list with a null entry throws. `what` serves
    // only the message.
    if (value.typeId() != QMetaType::QVariantMap)
        throw ResponseFormatError(QStringLiteral("The server's answer has an entry of \"%1\" that is not a map.").arg(what));
    return value.toMap();
}

std::optional<QDateTime> asDate(const QVariant &value)
{
    if (isNull(value))
        return std::nullopt;
    if (value.typeId() == qMetaTypeId<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (isNumber(value)) {
        // The fraction is dropped before the tests below, so 0.9 counts as 0 and gives none.
        const double millis = std::trunc(value.toDouble());
        constexpr double kLimit = 8'640'000'000'000'000.0;
        // This must come before the cast, because converting NaN or a double too large for qint64
        // is undefined behaviour. It also comes before the test for zero, so a value far below
        // zero throws while a moderate negative one gives none.
        if (std::isnan(millis) || millis > kLimit || millis < -kLimit)
            throw ResponseFormatError(QStringLiteral("The server's answer has a date out of range."));
        if (millis <= 0)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis)).toLocalTime();
    }
    // Text that does not parse gives none instead of throwing, so a bad date does not fail the
    // record around it.
    if (value.typeId() == QMetaType::QString)
        return parseIsoDate(value.toString());
    return std::nullopt;
}

} // namespace response_fields
