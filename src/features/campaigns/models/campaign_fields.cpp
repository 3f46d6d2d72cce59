/*
 * Reads single fields of stored documents as typed values. The overloads that take a map look the
 * key up and pass the value on to the overload that checks its type. There isMissing() comes
 * first, so absence gives none, and what matches no accepted type ends in typeError(), which
 * throws. anyText() is the lenient reader, and storedValues() collects chosen fields in a form the
 * value overloads accept.
 */
#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/stored_fields.h"
#include "cloud/timestamp.h"

#include <cmath>

namespace campaign_fields {
namespace {
bool isMissing(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

[[noreturn]] void typeError(const QString &key, const char *expected)
{
    throw CampaignReadError(QStringLiteral("Field \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}
} // namespace

// Booleans are not in the list, so a stored true is a type error for number() and not a 1.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<QString> text(const QVariantMap &data, const QString &key)
{
    return text(data.value(key), key);
}

std::optional<QString> text(const QVariant &v, const QString &key)
{
    if (isMissing(v))
        return std::nullopt;
    if (v.metaType().id() != QMetaType::QString)
        typeError(key, "a text");
    return v.toString();
}

std::optional<double> number(const QVariantMap &data, const QString &key)
{
    return number(data.value(key), key);
}

std::optional<double> number(const QVariant &v, const QString &key)
{
    if (isMissing(v))
        return std::nullopt;
    if (!isNumber(v))
        typeError(key, "a number");
    return v.toDouble();
}

std::optional<QDateTime> dateTime(const QVariantMap &data, const QString &key)
{
    return dateTime(data.value(key), key);
}

std::optional<QDateTime> dateTime(const QVariant &v, const QString &key)
{
    if (isMissing(v))
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<cloud::Timestamp>())
        return v.value<cloud::Timestamp>().toUtcDateTime();
    // A date-time that is present but invalid is not returned; it ends in the error at the bottom.
    if (v.metaType().id() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime().toUTC();
    // A fraction of a millisecond is cut off: 1500.9 reads as 1500 ms after the epoch.
    if (isNumber(v))
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::trunc(v.toDouble())), Qt::UTC);
    if (v.metaType().id() == QMetaType::QString) {
        const QDateTime dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        if (dt.isValid())
            return dt.toUTC();
    }
    // typeError() does not return, so no return statement has to follow it.
    typeError(key, "a timestamp");
}

QDateTime dateTimeOrNow(const QVariantMap &data, const QString &key)
{
    return dateTimeOrNow(data.value(key), key);
}

QDateTime dateTimeOrNow(const QVariant &value, const QString &key)
{
    std::optional<QDateTime> at = dateTime(value, key);
    return at ? *std::move(at) : QDateTime::currentDateTimeUtc();
}

// `keys` and `values` must both have room for `count` entries. A field the document lacks leaves
// its value untouched, so the caller passes in invalid ones. Keys must differ, since the search
// stops at the first match.
void storedValues(const cloud::StoredFields &fields, const QString *keys, QVariant *values, qsizetype count)
{
    const auto sameName = [](QUtf8StringView stored, const QString &key) {
        if (stored.size() != key.size()) // an ASCII key has as many bytes as characters
            return false;
        for (qsizetype i = 0; i < key.size(); ++i) {
            // The cast to an unsigned byte keeps bytes above 127 from turning negative before the
            // comparison.
            if (char16_t(quint8(stored.data()[i])) != key.at(i).unicode())
                return false;
        }
        return true;
    };
    for (const cloud::StoredField &field : fields) {
        for (qsizetype k = 0; k < count; ++k) {
            if (sameName(field.name, keys[k])) {
                values[k] = field.value.toVariant();
                break;
            }
        }
    }
}

std::optional<QString> anyText(const QVariant &v)
{
    if (isMissing(v))
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // The bound keeps the value well inside qint64 before the cast. 42.0 becomes "42", and 2.5
        // takes the general format below.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.metaType().id() == QMetaType::QString || isNumber(v))
        return v.toString();
    return std::nullopt;
}

} // namespace campaign_fields
