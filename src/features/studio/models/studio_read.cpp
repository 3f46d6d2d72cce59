/*
 * Turns loosely typed QVariant values into typed optionals and keeps two outcomes apart: nothing
 * stored gives none, while a value of another kind throws. The keyed readers fetch with value(),
 * so a missing key arrives as an invalid variant and takes the same path as a stored null. The
 * kind is tested before converting because QVariant's own conversions would quietly turn the text
 * "12" into the number 12.
 */
#include "src/features/studio/models/studio_read.h"

#include <cmath>

namespace studio_read {

namespace {
[[noreturn]] void wrongKind(const QString &key, const char *expected, const QVariant &value)
{
    throw StudioReadError(QStringLiteral("\"%1\" should be %2, not %3")
                              .arg(key, QLatin1String(expected), QLatin1String(value.typeName() ? value.typeName() : "?"))
                              .toStdString());
}
} // namespace

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr;
}

bool isText(const QVariant &value) { return value.metaType().id() == QMetaType::QString; }

// Bool is left out on purpose of the accepted kinds, so a stored true is a wrong kind and not the
// number 1.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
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

bool isMap(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QVariantMap || value.metaType().id() == QMetaType::QVariantHash;
}

bool isList(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList;
}

// Converts the outer level alone: a hash nested inside keeps its type, so code that goes deeper
// calls asMap again on the inner value.
QVariantMap asMap(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return value.toMap();
}

std::optional<QString> text(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isText(value))
        wrongKind(key, "a text", value);
    return value.toString();
}

std::optional<double> real(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isNumber(value))
        wrongKind(key, "a number", value);
    return value.toDouble();
}

std::optional<qint64> whole(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isNumber(value))
        wrongKind(key, "a number", value);
    // Integers skip this branch, since a detour through double would lose digits above 2^53.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        const double d = std::trunc(value.toDouble());
        // The test must precede the cast, because casting a double outside the qint64 range is
        // undefined. The limit 9.0e18 lies just below 2^63, about 9.22e18. A value of -2.7 passes
        // and gives -2.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            throw StudioReadError(QStringLiteral("\"%1\" is out of range").arg(key).toStdString());
        return qint64(d);
    }
    return value.toLongLong();
}

std::optional<QVariantList> list(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isList(value))
        wrongKind(key, "a list", value);
    return value.toList();
}

std::optional<QVariantMap> map(const QVariantMap &data, const QString &key)
{
    const QVariant value = data.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isMap(value))
        wrongKind(key, "a map", value);
    return asMap(value);
}

std::optional<QDateTime> epochTime(const QVariantMap &data, const QString &key)
{
    const std::optional<double> ms = real(data, key);
    if (!ms)
        return std::nullopt;
    // NaN needs the isfinite test, as it compares false with the limit and would slip through. The
    // limit equals 100 million days on either side of the epoch.
    if (!std::isfinite(*ms) || std::abs(*ms) > 8.64e15)
        throw StudioReadError(QStringLiteral("\"%1\" is out of range").arg(key).toStdString());
    return QDateTime::fromMSecsSinceEpoch(qint64(*ms));
}

} // namespace studio_read
