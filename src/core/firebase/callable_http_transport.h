#pragma once

#include "src/core/firebase/server_function_error.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class HttpConnectionPool;

// Sends one server-function call over HTTPS with the callable protocol: a POST of
// {"data": <encoded parameters>} with JSON headers and the optional identity and attestation
// tokens, then maps the reply to a result or a ServerFunctionError. It keeps no per-call state,
// no cookies and no cache, never follows a redirect and never sends a request twice: server
// functions are not idempotent, so a connection lost once the request went out fails the call.
// Connections are kept alive between calls; one the peer closed while it sat idle is found
// closed before anything is written to it, and the call goes out on a fresh connection instead.
// Interim replies (1xx) are skipped. The reply's body is decompressed and its JSON read on a
// worker thread, within the call's time-out.
// The request is built here; from the connection on, a call is send()'s
// (src/core/firebase/callable_http_send.cpp).
class CallableHttpTransport {
public:
    // The largest reply body read. The biggest replies the program expects (a metrics reply of
    // 50 000 rows, about 17 MB; a data export) stay well below it; a larger one fails the call
    // instead of filling memory.
    static constexpr qint64 kMaxResponseBytes = 32 * 1024 * 1024;

    // The functions host is "<region>-<project>.<domain>".
    static inline const QString kFunctionsDomain = QStringLiteral("cloudfunctions.net");
    static inline const QString kDefaultRegion = QStringLiteral("us-central1");

    CallableHttpTransport();
    ~CallableHttpTransport();
    CallableHttpTransport(const CallableHttpTransport &) = delete;
    CallableHttpTransport &operator=(const CallableHttpTransport &) = delete;

    // Sends the request and completes with the decoded result, or throws a ServerFunctionError
    // (or the encoder's std::invalid_argument before anything is sent). The transport must
    // outlive the returned task.
    QCoro::Task<QVariant> call(QUrl uri, QVariant data, std::chrono::milliseconds timeout,
                               std::optional<QString> idToken = std::nullopt,
                               std::optional<QString> appCheckToken = std::nullopt);

    // A region that starts with "http://" or "https://" is an origin (the local workspace
    // server); otherwise the function lives on the region's host of the project.
    static QUrl callableUri(const QString &name, const QString &projectId,
                            const QString &region = kDefaultRegion);

    // Parameters to JSON: maps become objects, other collections arrays, scalars stay, a
    // Base64Text its text (a large one is written straight into the request instead). Throws
    // std::invalid_argument for a value without a JSON form (a date, bytes, NaN, a custom type).
    static QJsonValue encode(const QVariant &value);
    // JSON to results: objects become QVariantMap, arrays QVariantList, the protocol's 64-bit
    // integer wrappers numbers, null a null QVariant. Throws "internal" for a wrapper whose value
    // is not a number.
    static QVariant decode(const QJsonValue &value);

    // The HTTP status and body text of a reply to the result, or throws the ServerFunctionError.
    static QVariant decodeResponse(int status, const QString &body);
    // The same from the body's bytes in the character set `contentType` names (UTF-8 when it
    // names none), read without an intermediate JSON document where the reply is an ordinary
    // result. Stops early, with no value, once `cancelled` is set (the call has ended already).
    static QVariant decodeResponseBytes(int status, const QByteArray &body, const QString &contentType,
                                        const std::atomic<bool> *cancelled = nullptr);

    // The error a reply carries, or none when the call succeeded. `body` is the parsed JSON, or
    // none when the reply had no (valid JSON) body.
    static std::optional<ServerFunctionError> errorFor(int status,
                                                       const std::optional<QJsonValue> &body);

    // "The request to <function> timed out after <whole seconds>s."
    static QString timeoutMessage(const QUrl &uri, std::chrono::milliseconds timeout);
    // "The reply to <function> is larger than 32 MB."
    static QString oversizeMessage(const QUrl &uri);

    static QString codeForHttpStatus(int status);
    // The code for an error body's "status", or "internal" for a text not in the protocol's list.
    static QString codeForStatusText(const QString &status);
    // The message used when the server sends none; the code itself for codes without a sentence.
    static QString defaultMessage(const QString &code);

private:
    // Sends `request` (its head and body) to `uri` over the thread's connection pool and reads the
    // reply, within `timeout` from now: the network path of call(), with its results and errors.
    // `request` stays the caller's (a large one is let go of on a worker once the connection has
    // taken it) and must outlive the returned task.
    QCoro::Task<QVariant> send(QUrl uri, QByteArray &request, std::chrono::milliseconds timeout);

    // The thread's, shared with its other transports; looked up at the first call.
    HttpConnectionPool *m_pool = nullptr;
};
