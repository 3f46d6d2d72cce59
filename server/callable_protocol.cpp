#include "server/callable_protocol.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace server::callable {
namespace {
constexpr qint64 kMaxExactInteger = (qint64(1) << 53) - 1;

const QHash<QString, Status> &statuses()
{
    static const QHash<QString, Status> table{
        {QStringLiteral("ok"), {200, QStringLiteral("OK")}},
        {QStringLiteral("cancelled"), {499, QStringLiteral("CANCELLED")}},
        {QStringLiteral("unknown"), {500, QStringLiteral("UNKNOWN")}},
        {QStringLiteral("invalid-argument"), {400, QStringLiteral("INVALID_ARGUMENT")}},
        {QStringLiteral("deadline-exceeded"), {504, QStringLiteral("DEADLINE_EXCEEDED")}},
        {QStringLiteral("not-found"), {404, QStringLiteral("NOT_FOUND")}},
        {QStringLiteral("already-exists"), {409, QStringLiteral("ALREADY_EXISTS")}},
        {QStringLiteral("permission-denied"), {403, QStringLiteral("PERMISSION_DENIED")}},
        {QStringLiteral("unauthenticated"), {401, QStringLiteral("UNAUTHENTICATED")}},
        {QStringLiteral("resource-exhausted"), {429, QStringLiteral("RESOURCE_EXHAUSTED")}},
        {QStringLiteral("failed-precondition"), {400, QStringLiteral("FAILED_PRECONDITION")}},
        {QStringLiteral("aborted"), {409, QStringLiteral("ABORTED")}},
        {QStringLiteral("out-of-range"), {400, QStringLiteral("OUT_OF_RANGE")}},
        {QStringLiteral("unimplemented"), {501, QStringLiteral("UNIMPLEMENTED")}},
        {QStringLiteral("internal"), {500, QStringLiteral("INTERNAL")}},
        {QStringLiteral("unavailable"), {503, QStringLiteral("UNAVAILABLE")}},
        {QStringLiteral("data-loss"), {500, QStringLiteral("DATA_LOSS")}},
    };
    return table;
}

QJsonValue wrappedInteger(qint64 value)
{
    return QJsonObject{{QStringLiteral("@type"), QStringLiteral("type.googleapis.com/google.protobuf.Int64Value")},
                       {QStringLiteral("value"), QString::number(value)}};
}
} // namespace

Status statusFor(const QString &code)
{
    return statuses().value(code, statuses().value(QStringLiteral("internal")));
}

bool isKnownCode(const QString &code)
{
    return statuses().contains(code);
}

QByteArray errorBody(const QString &code, const QString &message, const QVariant &details)
{
    QJsonObject error{{QStringLiteral("status"), statusFor(code).name}, {QStringLiteral("message"), message}};
    if (details.isValid())
        error.insert(QStringLiteral("details"), encode(details));
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

QByteArray resultBody(const QVariant &result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), encode(result)}}).toJson(QJsonDocument::Compact);
}

QJsonValue encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encode(element));
        return array;
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qint64 number = value.toLongLong();
        return std::abs(number) > kMaxExactInteger ? wrappedInteger(number) : QJsonValue(number);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        if (number > quint64(kMaxExactInteger))
            return QJsonObject{{QStringLiteral("@type"), QStringLiteral("type.googleapis.com/google.protobuf.UInt64Value")},
                               {QStringLiteral("value"), QString::number(number)}};
        return QJsonValue(qint64(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant decode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), decode(it.value()));
        return map;
    }
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &element : value.toArray())
            list.append(decode(element));
        return list;
    }
    case QJsonValue::Double:
        return value.toVariant(); // qlonglong for integral numbers, double otherwise
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QVariant::fromValue(nullptr);
}

} // namespace server::callable
