#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// How the dashboard's readers take values apart from server replies and stored documents.
namespace dash_wire {

// A JSON number as the transport and the database decode it (integers and reals, not booleans).
inline bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The value turned into text; none when it is missing or null.
inline std::optional<QString> textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (d == qint64(d))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return value.toString();
}

// A non-empty text, else none.
inline std::optional<QString> nonEmptyText(const QVariant &value)
{
    std::optional<QString> text = textOf(value);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace dash_wire
