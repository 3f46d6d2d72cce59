#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <optional>

// The server side of the callable protocol: request {"data": ...}, reply {"result": ...} or
// {"error": {"status", "message", "details"}} with the HTTP status that matches the code.
namespace server::callable {

struct Status {
    int http = 500;
    QString name; // "INVALID_ARGUMENT"
};

// The HTTP status and status name of a lower-case code; an unknown code answers as "internal".
Status statusFor(const QString &code);
bool isKnownCode(const QString &code);

QByteArray errorBody(const QString &code, const QString &message, const QVariant &details = {});
QByteArray resultBody(const QVariant &result);

// A value for the wire: maps become objects, lists arrays; integers beyond the exact range of a
// JSON number travel in the protocol's 64-bit integer wrapper; date-times as ISO-8601 texts.
QJsonValue encode(const QVariant &value);
// A value from the wire: objects become QVariantMap, arrays QVariantList, integral numbers
// qlonglong, others double, null QVariant::fromValue(nullptr) (as the database reads it back).
QVariant decode(const QJsonValue &value);

// Texts at least this long that JSON holds without escapes (a file as Base64) may be read as
// bytes: see decodeRequest.
inline constexpr qsizetype kLongTextLength = 256 * 1024;

// The "data" of a request body, decoded as above; none when the body is not a JSON object with
// "data". With `longTextsAsBytes`, each text value of kLongTextLength characters or more made of
// printable ASCII only, without a quote or a backslash (a file as Base64), comes as a QByteArray
// of its characters instead of a QString twice its size, and the body is let go of before the
// rest of it is read. Accepts exactly the bodies it accepts without.
std::optional<QVariant> decodeRequest(QByteArray body, bool longTextsAsBytes);

} // namespace server::callable
