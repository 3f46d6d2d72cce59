#include "server/callable_protocol.h"

#include "cloud/values.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <cstring>
#include <numeric>

namespace server::callable {
namespace {
// The largest integer, 9007199254740991, up to which a double holds every whole number exactly.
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

// A long text value in a request body: where its characters start (after the opening quote)
// and how many there are.
struct LongText {
    // An offset from the start of the body rather than a pointer, counted in bytes.
    qsizetype at;
    qsizetype length;
};

// The text values of kLongTextLength characters or more that hold printable ASCII only, without
// escapes; object keys, however long, are not among them. A body that is not JSON still gives
// only spans that begin and end at quotes, so putting other plain texts in their places changes
// nothing about what the JSON reader accepts.
QList<LongText> longTextsOf(const QByteArray &body)
{
    QList<LongText> found;
    const char *const begin = body.constData();
    const char *const end = begin + body.size();
    const char *p = begin;
    while (p < end) {
        // Outside a text only the next quote matters, so the search jumps straight to it.
        p = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
        if (!p)
            break;
        const char *const start = ++p;
        bool plain = true;
        while (p < end && *p != '"') {
            // Unsigned, because bytes above 0x7F could be negative as plain char and would then
            // pass for control characters.
            const uchar c = uchar(*p);
            if (c == '\\') {
                plain = false;
                // Skips the escaped character too, so that \" does not end the text. After a
                // backslash in the last position this goes one past the end, which is why the
                // check after the loop uses >= and not ==.
                p += 2;
                continue;
            }
            if (c < 0x20 || c > 0x7E)
                plain = false;
            ++p;
        }
        if (p >= end)
            break; // not closed: the reader refuses the body
        const qsizetype length = p - start;
        ++p;
        // A short or escaped text is left for the JSON reader, which decodes it in the usual way.
        if (!plain || length < kLongTextLength)
            continue;
        // JSON allows white space between a key and its colon, so it is passed over before
        // deciding. A key must stay in the body because map keys are strings and cannot become
        // bytes.
        const char *next = p;
        while (next < end && (*next == ' ' || *next == '\t' || *next == '\n' || *next == '\r'))
            ++next;
        if (next < end && *next == ':')
            continue;
        found << LongText{start - begin, length};
    }
    return found;
}

// The value with each stand-in text put back as the bytes it stands for.
QVariant withLongTexts(const QVariant &value, QHash<QString, QByteArray> &texts)
{
    return cloud::values::mapLeaves(value, [&texts](const QVariant &leaf) -> QVariant {
        if (leaf.typeId() != QMetaType::QString)
            return leaf;
        // The string is looked up through a pointer into the variant, without taking a copy for
        // each leaf.
        const auto it = texts.find(*static_cast<const QString *>(leaf.constData()));
        if (it == texts.end())
            return leaf;
        QVariant bytes(std::move(*it));
        texts.erase(it);
        return bytes;
    });
}

// The number travels as text, since a reader that parses JSON numbers as doubles would round it.
QJsonValue wrappedInteger(qint64 value)
{
    return QJsonObject{{QStringLiteral("@type"), QStringLiteral("type.googleapis.com/google.protobuf.Int64Value")},
                       {QStringLiteral("value"), QString::number(value)}};
}
} // namespace

Status statusFor(const QString &code)
{
    // The inner lookup is the fallback: a code missing from the table gets 500 and INTERNAL.
    return statuses().value(code, statuses().value(QStringLiteral("internal")));
}

bool isKnownCode(const QString &code)
{
    return statuses().contains(code);
}

QByteArray errorBody(const QString &code, const QString &message, const QVariant &details)
{
    QJsonObject error{{QStringLiteral("status"), statusFor(code).name}, {QStringLiteral("message"), message}};
    // An invalid variant means no details, and the field is left out. A null value made from
    // nullptr is valid and is written as null.
    if (details.isValid())
        error.insert(QStringLiteral("details"), encode(details));
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

QByteArray resultBody(const QVariant &result)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), encode(result)}}).toJson(QJsonDocument::Compact);
}

// Calls itself for the elements of maps and lists, so the integer and date rules hold at any
// depth.
QJsonValue encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    // Maps and hashes give the same kind of object; the two cases differ only in the container
    // they walk.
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
        // 9007199254740991 is written as a plain number, 9007199254740992 in the wrapper. The
        // limit applies to the magnitude, so negative numbers are treated alike.
        return std::abs(number) > kMaxExactInteger ? wrappedInteger(number) : QJsonValue(number);
    }
    case QMetaType::ULong:
    // Kept apart from the signed types because values above the qint64 range would not survive
    // toLongLong. After the check, the cast to qint64 cannot overflow.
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
        // Converted to UTC first, so the text does not depend on the server's time zone: 12:00 at
        // two hours ahead of UTC becomes 10:00:00.000Z.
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
    // A valid variant holding nullptr, not an invalid one, so a null sent by the client remains a
    // value of its own.
    return QVariant::fromValue(nullptr);
}

// The body is taken by value so that it can be released here. Its memory is shared with the
// caller's copy, so this frees something only when the caller moves the body in.
std::optional<QVariant> decodeRequest(QByteArray body, bool longTextsAsBytes)
{
    // Each long text is taken out as bytes, a stand-in text in its place, and the body goes
    // before the rest is read: the file's text is never held twice, nor as UTF-16.
    QHash<QString, QByteArray> texts;
    if (longTextsAsBytes) {
        if (const QList<LongText> found = longTextsOf(body); !found.isEmpty()) {
            const QString tag =
                QStringLiteral("brisko-long-%1-").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            QByteArray json;
            json.reserve(body.size() - std::accumulate(found.cbegin(), found.cend(), qsizetype(0),
                                                       [](qsizetype sum, const LongText &t) { return sum + t.length; })
                         + found.size() * (tag.size() + 8));
            qsizetype from = 0;
            for (qsizetype i = 0; i < found.size(); ++i) {
                const LongText &text = found.at(i);
                const QString standIn = tag + QString::number(i);
                json.append(body.constData() + from, text.at - from).append(standIn.toLatin1());
                texts.insert(standIn, body.mid(text.at, text.length));
                from = text.at + text.length;
            }
            json.append(body.constData() + from, body.size() - from);
            // The original body is dropped here, before parsing; the long texts live on in the
            // table as copies of their own.
            body = std::move(json);
        }
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The parsed document no longer needs the raw bytes, so they go before decoding builds the
    // variants.
    body = QByteArray();
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto data = object.constFind(QLatin1StringView("data"));
    // A missing "data" refuses the request, while "data": null is accepted and decodes to the null
    // value.
    if (data == object.constEnd())
        return std::nullopt;
    QVariant value = decode(*data);
    if (!texts.isEmpty())
        value = withLongTexts(value, texts);
    return value;
}

} // namespace server::callable
