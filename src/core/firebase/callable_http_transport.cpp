#include "src/core/firebase/callable_http_transport.h"

#include <QAssociativeIterable>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSequentialIterable>
#include <QStringDecoder>
#include <QScopeGuard>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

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

[[noreturn]] void throwUnencodable(const QVariant &value)
{
    throw std::invalid_argument(
        QStringLiteral("Converting object to an encodable object failed: %1")
            .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "unknown"))
            .toStdString());
}

// The text of a reply body in the character set its Content-Type names (UTF-8 when it names
// none or one we cannot decode).
QString bodyText(QNetworkReply &reply, const QByteArray &bytes)
{
    const QString contentType = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    for (const QString &part : contentType.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.startsWith(QStringLiteral("charset="), Qt::CaseInsensitive))
            continue;
        QString name = trimmed.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        break;
    }
    return QString::fromUtf8(bytes);
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Connection, name resolution, TLS, closed connections and proxy failures. Content and
    // protocol errors may still come with an HTTP status and a body, which decide the outcome.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The request body, readable once. The HTTP layer resends a request whose connection closed
// before any reply arrived, but only when it can read the body again: a body that cannot be
// rewound turns that resend into a failed call, which is what a non-idempotent call needs.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_offset);
        if (n <= 0)
            return -1; // the end: a sequential device reports it as -1
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

// The function a URL calls: its last path segment, or the whole URL when it has none.
QString functionNameOf(const QUrl &uri)
{
    const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? uri.toString() : segments.last();
}

// What the reply's progress showed while it was read.
struct ReplyWatch {
    bool oversize = false;
};

ServerFunctionError cutShort(qint64 received, qint64 declared)
{
    return ServerFunctionError(QStringLiteral("unavailable"),
                               QStringLiteral("The reply was cut short (%1 of %2 bytes).").arg(received).arg(declared));
}

// Inflates a gzip or deflate body. Only a stream that reaches its end counts: one cut short or
// damaged fails as the transport's failure, and one that inflates past the cap as too large.
QByteArray inflated(const QByteArray &raw, bool rawDeflate, const QUrl &uri)
{
    z_stream stream{};
    // 15 + 32: zlib or gzip, told apart by their header; -15: a bare deflate stream.
    if (inflateInit2(&stream, rawDeflate ? -15 : 15 + 32) != Z_OK)
        throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("The reply cannot be decompressed."));
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    stream.avail_in = uInt(raw.size());
    QByteArray out;
    char chunk[64 * 1024];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > CallableHttpTransport::kMaxResponseBytes)
            throw ServerFunctionError(QStringLiteral("resource-exhausted"), CallableHttpTransport::oversizeMessage(uri));
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the input ended before the stream did
    }
    if (result != Z_STREAM_END)
        throw ServerFunctionError(QStringLiteral("unavailable"),
                                  QStringLiteral("The reply cannot be decompressed: it is damaged or cut short."));
    return out;
}

// The body as the server meant it: checked against its declared length, then decoded from the
// content coding it names.
QByteArray decodedBody(QNetworkReply &reply, const QByteArray &raw, const QUrl &uri)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() != raw.size())
        throw cutShort(raw.size(), declared.toLongLong());
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return raw;
    if (coding == "gzip" || coding == "x-gzip")
        return inflated(raw, false, uri);
    if (coding == "deflate") {
        // The coding means a zlib stream; some servers send a bare deflate stream instead.
        try {
            return inflated(raw, false, uri);
        } catch (const ServerFunctionError &error) {
            if (error.code() != QStringLiteral("unavailable"))
                throw;
            return inflated(raw, true, uri);
        }
    }
    throw ServerFunctionError(QStringLiteral("unavailable"),
                              QStringLiteral("The reply came in an unknown content coding: ") + QString::fromLatin1(coding));
}

} // namespace

CallableHttpTransport::CallableHttpTransport(QNetworkAccessManager *client)
    : m_client(client)
{
    if (!m_client) {
        m_ownClient = std::make_unique<QNetworkAccessManager>();
        m_client = m_ownClient.get();
    }
}

CallableHttpTransport::~CallableHttpTransport() = default;

QCoro::Task<QVariant> CallableHttpTransport::call(QUrl uri, QVariant data,
                                                  std::chrono::milliseconds timeout,
                                                  std::optional<QString> idToken,
                                                  std::optional<QString> appCheckToken)
{
    QJsonObject envelope;
    envelope.insert(QStringLiteral("data"), encode(data));
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);

    QNetworkRequest request(uri);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    if (idToken && !idToken->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + idToken->toUtf8());
    if (appCheckToken && !appCheckToken->isEmpty())
        request.setRawHeader("X-Firebase-AppCheck", appCheckToken->toUtf8());
    // A redirect would carry the tokens and the body to wherever it points: it is an answer
    // like any other (an "unknown" failure), never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // No cookies in either direction and no cache, whatever the shared client holds.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The codings the network client would ask for itself; naming them here leaves the body
    // undecoded, so that its length can be checked and a damaged or cut stream is noticed.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // HTTP/1.1 only: its resend rule is the one the one-shot body switches off.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

    auto *upload = new OneShotBody(body);
    QPointer<QNetworkReply> reply = m_client->post(request, upload);
    upload->setParent(reply.data());
    // The reply belongs to this call; it goes when the call ends, however it ends.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    auto watch = std::make_shared<ReplyWatch>();
    const auto stopIfOversize = [watch, reply](qint64 bytes) {
        if (bytes > kMaxResponseBytes && reply && !watch->oversize) {
            watch->oversize = true;
            reply->abort();
        }
    };
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [reply, stopIfOversize] {
        if (reply)
            stopIfOversize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [stopIfOversize](qint64 received, qint64) { stopIfOversize(received); });

    bool finished = false;
    try {
        // Never wait without a limit: a zero or negative time-out fails as soon as it can.
        const auto limit = std::max(timeout, std::chrono::milliseconds(1));
        auto awaitable = qCoro(reply.data());
        finished = co_await awaitable.waitForFinished(limit);
    } catch (const ServerFunctionError &) {
        throw;
    } catch (const std::exception &e) {
        throw ServerFunctionError(QStringLiteral("unavailable"), QString::fromUtf8(e.what()));
    }
    if (watch->oversize)
        throw ServerFunctionError(QStringLiteral("resource-exhausted"), oversizeMessage(uri));
    if (!finished) {
        if (reply)
            reply->abort();
        throw ServerFunctionError(QStringLiteral("deadline-exceeded"), timeoutMessage(uri, timeout));
    }
    if (!reply)
        throw ServerFunctionError(QStringLiteral("unavailable"),
                                  QStringLiteral("The connection was closed."));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (isTransportFailure(error) || !status.isValid())
        throw ServerFunctionError(QStringLiteral("unavailable"), reply->errorString());
    // Below 400 the status carries no error of its own: any error is the content's (a body
    // that could not be decompressed, a resend that was refused).
    if (error != QNetworkReply::NoError && status.toInt() < 300)
        throw ServerFunctionError(QStringLiteral("unavailable"), reply->errorString());

    // A body cut short by a closed or reset connection can still be valid JSON: the declared
    // length and the end of a compressed stream tell.
    const QByteArray bytes = decodedBody(*reply, reply->readAll(), uri);
    const QString text = bodyText(*reply, bytes);
    co_return decodeResponse(status.toInt(), text);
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
