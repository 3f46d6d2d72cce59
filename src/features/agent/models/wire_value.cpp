/*
 * Reads loosely typed database values as text, numbers, maps, lists and times. The kind tests at
 * the top look at the stored type and convert nothing; the readers below ask them first and return
 * none, an empty container or a fallback when the kind does not fit. Times of each accepted form
 * pass through epochMs, which dateTime and dateTimeOrNow build on. No state is kept between calls.
 */
#include "src/features/agent/models/wire_value.h"

#include "cloud/timestamp.h"

#include <cmath>

namespace agent_wire {

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr;
}

bool isNumber(const QVariant &value)
{
    // Booleans are not in the list, so true is not read as the number 1; optText handles them
    // apart from numbers.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isMap(const QVariant &value)
{
    const int id = value.metaType().id();
    // Both forms accepted here need a branch in map(), or a value that passes this test would read
    // as empty.
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

bool isList(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

std::optional<QString> optText(const QVariant &value)
{
    if (isText(value))
        return value.toString();
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isNumber(value)) {
        const int id = value.metaType().id();
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // Whole reals print without a fraction, as a document browser shows them.
            if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
                return QString::number(static_cast<qint64>(d));
            // Fractions, reals from 1e15 up and non-finite values end here: 2.5 gives "2.5" and
            // 1e15 gives "1e+15". Below that bound the cast above stays well inside qint64, so 3.0
            // gives "3".
            return QString::number(d, 'g', 15);
        }
        return value.toString();
    }
    return std::nullopt;
}

QString text(const QVariant &value, const QString &fallback)
{
    // The fallback replaces a value without a text form; a stored empty text is returned empty.
    return optText(value).value_or(fallback);
}

std::optional<QString> strictText(const QVariant &value)
{
    if (isText(value))
        return value.toString();
    return std::nullopt;
}

std::optional<double> number(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> integer(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const int id = value.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = value.toDouble();
        // Converting an infinity or a not-a-number to an integer is undefined in C++, so these
        // leave as none before the cast.
        if (!std::isfinite(d))
            return std::nullopt;
        // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(std::trunc(d));
    }
    return value.toLongLong();
}

QVariantMap map(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.metaType().id() == QMetaType::QVariantHash) {
        // A hash is copied entry by entry, which leaves the keys in sorted order.
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return {};
}

QVariantList list(const QVariant &value)
{
    return isList(value) ? value.toList() : QVariantList{};
}

QStringList strings(const QVariant &value)
{
    QStringList out;
    const QVariantList items = list(value);
    for (const QVariant &item : items) {
        // Numbers and booleans become text too: a list of 1, "a" and a null gives "1" and "a". The
        // result can therefore be shorter than the list, and positions need not match.
        if (auto t = optText(item))
            out << *t;
    }
    return out;
}

bool isTrue(const QVariant &value)
{
    // The type is tested first because QVariant::toBool also converts, and would take the number 1
    // for true.
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

std::optional<qint64> epochMs(const QVariant &value)
{
    // The database timestamp is a registered custom type without a fixed id, so the whole meta
    // type is compared instead of an id in QMetaType.
    if (value.metaType() == QMetaType::fromType<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toMillis();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return dt.toMSecsSinceEpoch();
        return std::nullopt;
    }
    // A number is taken as milliseconds, not seconds, and its fraction is dropped.
    if (isNumber(value))
        return integer(value);
    if (isText(value)) {
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return std::nullopt;
        // The form with milliseconds is tried first, then the plain one. A text without a zone or
        // offset is read as local time.
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(s, Qt::ISODate);
        if (dt.isValid())
            return dt.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

std::optional<QDateTime> dateTime(const QVariant &value)
{
    if (auto ms = epochMs(value))
        return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    return std::nullopt;
}

QDateTime dateTimeOrNow(const QVariant &value)
{
    std::optional<QDateTime> at = dateTime(value);
    return at ? *std::move(at) : QDateTime::currentDateTime();
}

QVariant timestampValue(const QDateTime &when)
{
    return QVariant::fromValue(cloud::Timestamp::fromDateTime(when));
}

} // namespace agent_wire
