#include "src/core/firebase/callable_http_transport.h"

#include "cloud/values.h"

#include "cloud/work_pools.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/async/take_result.h"
#include "src/core/firebase/base64_text.h"
#include "src/core/firebase/json_variant_reader.h"

#include <QAssociativeIterable>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSequentialIterable>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

const QString kInt64Type = QStringLiteral("type.googleapis.com/google.protobuf.Int64Value");
const QString kUInt64Type = QStringLiteral("type.googleapis.com/google.protobuf.UInt64Value");

ServerFunctionError internalError(const QString &message)
{
    return ServerFunctionError(QStringLiteral("internal"), message);
}

QString compactText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The protocol wraps 64-bit integers as {"@type": ..., "value": "<digits>"}.
QVariant decodeWrappedInteger(const QJsonObject &object)
{
    const QJsonValue value = object.value(QStringLiteral("value"));
    if (value.isDouble())
        return value.toVariant();
    if (value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QVariant(whole);
        const double real = text.toDouble(&ok);
        if (ok)
            return QVariant(real);
    }
    throw internalError(QStringLiteral("Data cannot be decoded from JSON: ") + compactText(object));
}

// A text this long (a file as Base64; a 1 MB picture is about 1.4 million characters) takes
// milliseconds to write out as JSON: a call carrying one is built on a worker, with the text
// written straight into the request.
constexpr qsizetype kLarge = 256 * 1024;

// Whether the call's data holds a text or bytes of kLarge or more.
bool carriesLargeText(const QVariant &value, int depth = 0)
{
    if (depth > 8)
        return false;
    if (value.metaType() == QMetaType::fromType<Base64Text>())
        return static_cast<const Base64Text *>(value.constData())->textSize() >= kLarge;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().size() >= kLarge;
    case QMetaType::QByteArray:
        return value.toByteArray().size() >= kLarge;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::any_of(map.cbegin(), map.cend(), [depth](const QVariant &v) { return carriesLargeText(v, depth + 1); });
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [depth](const QVariant &v) { return carriesLargeText(v, depth + 1); });
    }
    default:
        return false;
    }
}

[[noreturn]] void throwUnencodable(const QVariant &value)
{
    throw std::invalid_argument(
        QStringLiteral("Converting object to an encodable object failed: %1")
            .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "unknown"))
            .toStdString());
}

// The charset a Content-Type names, in lower case, or empty.
QByteArray charsetOf(const QString &contentType)
{
    for (const QString &part : contentType.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.startsWith(QStringLiteral("charset="), Qt::CaseInsensitive))
            continue;
        QString name = trimmed.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        return name.toLatin1().toLower();
    }
    return {};
}

bool isUtf8(const QByteArray &charset)
{
    return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}

// The text of a reply body in the character set its Content-Type names (UTF-8 when it names
// none or one we cannot decode).
QString bodyText(const QString &contentType, const QByteArray &bytes)
{
    const QByteArray charset = charsetOf(contentType);
    if (!isUtf8(charset)) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// The function a URL calls: its last path segment, or the whole URL when it has none.
QString functionNameOf(const QUrl &uri)
{
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? uri.toString() : segments.last();
}

// A 64-bit integer wrapper read into a map stands for its number; one whose value is not a
// number abandons the quick read (the full reader words the error).
std::optional<QVariant> unwrapInteger(const QVariantMap &map)
{
    const auto type = map.constFind(QStringLiteral("@type"));
    if (type == map.cend() || type->typeId() != QMetaType::QString
        || (type->toString() != kInt64Type && type->toString() != kUInt64Type))
        return std::nullopt;
    const QVariant value = map.value(QStringLiteral("value"));
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double)
        return value;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong whole = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant(whole);
        const double real = value.toString().toDouble(&ok);
        if (ok)
            return QVariant(real);
    }
    throw internalError(QString());
}

// A request at least this long is let go of on a worker.
constexpr qsizetype kReleaseOnWorkerBytes = 64 * 1024;

// The request line and headers of one call.
QByteArray requestHead(const QUrl &uri, qsizetype bodySize, const std::optional<QString> &idToken,
                       const std::optional<QString> &appCheckToken)
{
    QByteArray target = uri.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (uri.hasQuery())
        target += '?' + uri.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = uri.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = uri.scheme() == QStringLiteral("https");
    if (uri.port() != -1 && uri.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(uri.port());

    const auto headerValue = [](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        // A line break would end the header and start another of the token's choosing.
        if (bytes.contains('\r') || bytes.contains('\n'))
            throw ServerFunctionError(QStringLiteral("internal"), QStringLiteral("A token holds a line break."));
        return bytes;
    };
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"
          "Accept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\nContent-Length: "
        + QByteArray::number(bodySize) + "\r\n";
    if (idToken && !idToken->isEmpty())
        head += "Authorization: Bearer " + headerValue(*idToken) + "\r\n";
    if (appCheckToken && !appCheckToken->isEmpty())
        head += "X-Firebase-AppCheck: " + headerValue(*appCheckToken) + "\r\n";
    return head + "\r\n";
}

// The length of a large text held as a QString or as bytes written in Base64.
qsizetype textSizeOf(const QVariant &text)
{
    if (text.metaType() == QMetaType::fromType<Base64Text>())
        return static_cast<const Base64Text *>(text.constData())->textSize();
    return static_cast<const QString *>(text.constData())->size();
}

// A request whose large texts (a file as Base64) are written straight into its bytes: the rest of
// the data goes through the JSON writer with a stand-in for each, which is then replaced. Neither
// a JSON copy of the texts nor a second copy of the whole request is made. None when a large text
// holds a character JSON would escape: the ordinary writer takes the call then.
std::optional<QByteArray> requestWithLargeTexts(const QUrl &uri, const QVariant &data, const std::optional<QString> &idToken,
                                                const std::optional<QString> &appCheckToken)
{
    const QString tag = QStringLiteral("brisko-large-%1-").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // Each large text: a QString, or bytes written as their Base64.
    QList<QVariant> texts;
    bool plain = true;
    const auto standIn = [&](const QVariant &value) -> QVariant {
        if (!plain)
            return value;
        if (value.metaType() == QMetaType::fromType<Base64Text>()) {
            if (static_cast<const Base64Text *>(value.constData())->textSize() < kLarge)
                return value;
            texts << value;
            return QVariant(QString(tag + QString::number(texts.size() - 1)));
        }
        if (value.typeId() != QMetaType::QString)
            return value;
        const QString text = value.toString();
        if (text.size() < kLarge)
            return value;
        plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return u >= 0x20 && u <= 0x7E && u != u'"' && u != u'\\';
        });
        texts << value;
        return QVariant(QString(tag + QString::number(texts.size() - 1)));
    };
    const QVariant stripped = cloud::values::mapLeaves(data, standIn, 8);
    if (!plain || texts.isEmpty())
        return std::nullopt;
    QJsonObject envelope;
    envelope.insert(QStringLiteral("data"), CallableHttpTransport::encode(stripped));
    const QByteArray json = QJsonDocument(envelope).toJson(QJsonDocument::Compact);

    struct Spot {
        qsizetype at;     // where the stand-in's quoted text starts in the JSON
        qsizetype length; // the quoted stand-in's length
        qsizetype text;
    };
    QList<Spot> spots;
    qsizetype bodySize = json.size();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QByteArray quoted = '"' + (tag + QString::number(i)).toLatin1() + '"';
        const qsizetype at = json.indexOf(quoted);
        if (at < 0)
            return std::nullopt;
        spots << Spot{at, quoted.size(), i};
        bodySize += textSizeOf(texts[i]) + 2 - quoted.size();
    }
    std::sort(spots.begin(), spots.end(), [](const Spot &a, const Spot &b) { return a.at < b.at; });

    const QByteArray head = requestHead(uri, bodySize, idToken, appCheckToken);
    QByteArray request(head.size() + bodySize, Qt::Uninitialized);
    char *out = request.data();
    out = std::copy(head.cbegin(), head.cend(), out);
    qsizetype from = 0;
    for (const Spot &spot : std::as_const(spots)) {
        out = std::copy(json.cbegin() + from, json.cbegin() + spot.at, out);
        *out++ = '"';
        const QVariant &text = texts[spot.text];
        if (text.metaType() == QMetaType::fromType<Base64Text>()) {
            out = static_cast<const Base64Text *>(text.constData())->writeTo(out);
        } else {
            for (const QChar c : *static_cast<const QString *>(text.constData()))
                *out++ = char(c.unicode());
        }
        *out++ = '"';
        from = spot.at + spot.length;
    }
    std::copy(json.cbegin() + from, json.cend(), out);
    return request;
}

} // namespace

// The connection pool is looked up at the first call (callable_http_send.cpp).
CallableHttpTransport::CallableHttpTransport() = default;

CallableHttpTransport::~CallableHttpTransport() = default;

QCoro::Task<QVariant> CallableHttpTransport::call(QUrl uri, QVariant data,
                                                  std::chrono::milliseconds timeout,
                                                  std::optional<QString> idToken,
                                                  std::optional<QString> appCheckToken)
{
    if (uri.scheme() != QStringLiteral("http") && uri.scheme() != QStringLiteral("https"))
        throw ServerFunctionError(QStringLiteral("unavailable"),
                                  QStringLiteral("Functions are called over HTTP or HTTPS only."));
    const auto build = [uri, idToken, appCheckToken](const QVariant &data) -> QByteArray {
        QJsonObject envelope;
        envelope.insert(QStringLiteral("data"), encode(data));
        const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        return requestHead(uri, body.size(), idToken, appCheckToken) + body;
    };
    QByteArray request;
    if (!carriesLargeText(data)) {
        request = build(data);
    } else {
        // A file carried as text (an upload) takes long enough to write out, and its tens of
        // megabytes long enough to allocate, to drop frames: the request is built on a worker.
        struct Built {
            QByteArray request;
            std::exception_ptr failure; // thrown here as it would have been on this thread
        };
        // The data goes with the worker's task, so its texts are let go of there once written.
        QFuture<Built> building = QtConcurrent::run(&cloud::computePool(), [build, uri, idToken, appCheckToken, data = std::move(data)]() -> Built {
            try {
                if (std::optional<QByteArray> direct = requestWithLargeTexts(uri, data, idToken, appCheckToken))
                    return {std::move(*direct), nullptr};
                return {build(data), nullptr};
            } catch (...) {
                return {QByteArray(), std::current_exception()};
            }
        });
        Built built = co_await takeResult(std::move(building));
        if (built.failure)
            std::rethrow_exception(built.failure);
        request = std::move(built.request);
    }
    // A large request's bytes are let go of on a worker once the call is over, however it ends;
    // a small one's here (handing it to a worker costs more than freeing it).
    const auto release = qScopeGuard([&request] {
        if (request.size() >= kReleaseOnWorkerBytes)
            releaseOnWorker(std::move(request));
    });

    // The connections, the exchange and the reading of the reply are send()'s.
    auto sending = send(uri, request, timeout);
    co_return co_await std::move(sending);
}

QUrl CallableHttpTransport::callableUri(const QString &name, const QString &projectId,
                                        const QString &region)
{
    if (region.startsWith(QStringLiteral("http://")) || region.startsWith(QStringLiteral("https://"))) {
        QString origin = region;
        if (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);
        return QUrl(origin + QLatin1Char('/') + name);
    }
    return QUrl(QStringLiteral("https://") + region + QLatin1Char('-') + projectId + QLatin1Char('.')
                + kFunctionsDomain + QLatin1Char('/') + name);
}

QJsonValue CallableHttpTransport::encode(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Base64Text>())
        return static_cast<const Base64Text *>(value.constData())->toString();
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong whole = value.toULongLong();
        if (whole <= qulonglong(std::numeric_limits<qint64>::max()))
            return QJsonValue(qint64(whole));
        return QJsonValue(double(whole));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double real = value.toDouble();
        if (!std::isfinite(real))
            throwUnencodable(value);
        return real;
    }
    case QMetaType::QString:
    case QMetaType::QChar:
        return value.toString();
    case QMetaType::QJsonValue:
        return value.toJsonValue();
    case QMetaType::QJsonObject:
        return value.toJsonObject();
    case QMetaType::QJsonArray:
        return value.toJsonArray();
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case QMetaType::QByteArray:
        // Bytes have no JSON form; a sequential view would turn them into numbers.
        throwUnencodable(value);
    default:
        break;
    }
    if (value.canConvert<QAssociativeIterable>()) {
        QJsonObject object;
        const QAssociativeIterable map = value.value<QAssociativeIterable>();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key().toString(), encode(it.value()));
        return object;
    }
    if (value.canConvert<QSequentialIterable>()) {
        QJsonArray array;
        for (const QVariant &element : value.value<QSequentialIterable>())
            array.append(encode(element));
        return array;
    }
    throwUnencodable(value);
}

QVariant CallableHttpTransport::decode(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonValue type = object.value(QStringLiteral("@type"));
        if (type.isString() && (type.toString() == kInt64Type || type.toString() == kUInt64Type))
            return decodeWrappedInteger(object);
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), decode(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(decode(element));
        return list;
    }
    return value.toVariant(); // text, number (integer or double), boolean or null
}

QVariant CallableHttpTransport::decodeResponseBytes(int status, const QByteArray &body, const QString &contentType,
                                                    const std::atomic<bool> *cancelled)
{
    if (status == 200 && isUtf8(charsetOf(contentType))) {
        std::optional<QVariant> parsed;
        try {
            parsed = JsonVariantReader(cancelled, &unwrapInteger).read(body);
        } catch (const ServerFunctionError &) {
            parsed.reset(); // a wrapper that holds no number: the full reader below says so
        }
        // A read stopped because the call has ended already: whatever follows goes nowhere.
        if (cancelled && cancelled->load())
            return {};
        // An ordinary result; anything else (an error object, no result) takes the full path.
        if (parsed && parsed->typeId() == QMetaType::QVariantMap) {
            const QVariantMap &object = *static_cast<const QVariantMap *>(parsed->constData());
            if (!object.contains(QStringLiteral("error"))) {
                if (auto result = object.constFind(QStringLiteral("result")); result != object.cend())
                    return *result;
                if (auto result = object.constFind(QStringLiteral("data")); result != object.cend())
                    return *result;
            }
        }
    }
    return decodeResponse(status, bodyText(contentType, body));
}

QVariant CallableHttpTransport::decodeResponse(int status, const QString &body)
{
    std::optional<QJsonValue> parsed;
    if (!body.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            if (document.isObject())
                parsed = QJsonValue(document.object());
            else if (document.isArray())
                parsed = QJsonValue(document.array());
        }
    }

    if (auto error = errorFor(status, parsed))
        throw *error;

    if (parsed && parsed->isObject()) {
        const QJsonObject object = parsed->toObject();
        if (object.contains(QStringLiteral("result")))
            return decode(object.value(QStringLiteral("result")));
        if (object.contains(QStringLiteral("data")))
            return decode(object.value(QStringLiteral("data")));
    }
    throw internalError(QStringLiteral("Response is missing data field."));
}

std::optional<ServerFunctionError> CallableHttpTransport::errorFor(int status,
                                                                   const std::optional<QJsonValue> &body)
{
    QString code = codeForHttpStatus(status);
    QString message;
    std::optional<QJsonValue> details;

    const QJsonValue error = body && body->isObject() ? body->toObject().value(QStringLiteral("error"))
                                                      : QJsonValue();
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        const QJsonValue statusText = object.value(QStringLiteral("status"));
        if (statusText.isString())
            code = codeForStatusText(statusText.toString());
        const QJsonValue text = object.value(QStringLiteral("message"));
        if (text.isString())
            message = text.toString();
        if (object.contains(QStringLiteral("details")))
            details = object.value(QStringLiteral("details"));
    }

    if (code == QStringLiteral("ok"))
        return std::nullopt;
    if (message.isEmpty())
        message = defaultMessage(code);
    return ServerFunctionError(code, message, details ? decode(*details) : QVariant());
}

QString CallableHttpTransport::timeoutMessage(const QUrl &uri, std::chrono::milliseconds timeout)
{
    const QString target = functionNameOf(uri);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return QStringLiteral("The request to ") + target + QStringLiteral(" timed out after ")
        + QString::number(seconds) + QStringLiteral("s.");
}

QString CallableHttpTransport::oversizeMessage(const QUrl &uri)
{
    return QStringLiteral("The reply to ") + functionNameOf(uri) + QStringLiteral(" is larger than %1 MB.")
                                                          .arg(kMaxResponseBytes / (1024 * 1024));
}

QString CallableHttpTransport::codeForHttpStatus(int status)
{
    switch (status) {
    case 200: return QStringLiteral("ok");
    case 400: return QStringLiteral("invalid-argument");
    case 401: return QStringLiteral("unauthenticated");
    case 403: return QStringLiteral("permission-denied");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("aborted");
    case 429: return QStringLiteral("resource-exhausted");
    case 499: return QStringLiteral("cancelled");
    case 500: return QStringLiteral("internal");
    case 501: return QStringLiteral("unimplemented");
    case 503: return QStringLiteral("unavailable");
    case 504: return QStringLiteral("deadline-exceeded");
    default: return QStringLiteral("unknown");
    }
}

QString CallableHttpTransport::codeForStatusText(const QString &status)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("OK"), QStringLiteral("ok")},
        {QStringLiteral("CANCELLED"), QStringLiteral("cancelled")},
        {QStringLiteral("UNKNOWN"), QStringLiteral("unknown")},
        {QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("invalid-argument")},
        {QStringLiteral("DEADLINE_EXCEEDED"), QStringLiteral("deadline-exceeded")},
        {QStringLiteral("NOT_FOUND"), QStringLiteral("not-found")},
        {QStringLiteral("ALREADY_EXISTS"), QStringLiteral("already-exists")},
        {QStringLiteral("PERMISSION_DENIED"), QStringLiteral("permission-denied")},
        {QStringLiteral("UNAUTHENTICATED"), QStringLiteral("unauthenticated")},
        {QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("resource-exhausted")},
        {QStringLiteral("FAILED_PRECONDITION"), QStringLiteral("failed-precondition")},
        {QStringLiteral("ABORTED"), QStringLiteral("aborted")},
        {QStringLiteral("OUT_OF_RANGE"), QStringLiteral("out-of-range")},
        {QStringLiteral("UNIMPLEMENTED"), QStringLiteral("unimplemented")},
        {QStringLiteral("INTERNAL"), QStringLiteral("internal")},
        {QStringLiteral("UNAVAILABLE"), QStringLiteral("unavailable")},
        {QStringLiteral("DATA_LOSS"), QStringLiteral("data-loss")},
    };
    return codes.value(status, QStringLiteral("internal"));
}

QString CallableHttpTransport::defaultMessage(const QString &code)
{
    static const QHash<QString, QString> messages = {
        {QStringLiteral("unauthenticated"), QStringLiteral("You must be signed in.")},
        {QStringLiteral("permission-denied"), QStringLiteral("You do not have permission to do that.")},
        {QStringLiteral("not-found"), QStringLiteral("That function is not available.")},
        {QStringLiteral("unavailable"),
         QStringLiteral("The service is temporarily unavailable. Try again shortly.")},
        {QStringLiteral("deadline-exceeded"), QStringLiteral("The request timed out.")},
        {QStringLiteral("internal"), QStringLiteral("INTERNAL")},
    };
    return messages.value(code, code);
}
