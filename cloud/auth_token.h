#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Compact signed tokens of the embedded workspace: "v1." + base64url(claims JSON) + "." +
// base64url(HMAC-SHA256 of everything before the last dot). The claims are readable by anyone
// holding the token; only the signature needs the workspace's key.
namespace cloud::auth_token {

// The time source of the embedded sign-in; tests inject their own. Empty means the system clock.
using Clock = std::function<QDateTime()>;
inline QDateTime now(const Clock &clock) { return clock ? clock() : QDateTime::currentDateTimeUtc(); }

QString sign(const QJsonObject &claims, const QByteArray &key);

// The claims when the signature matches; none for anything malformed or forged. Expiry and
// purpose are for the caller to check.
std::optional<QJsonObject> verify(QStringView token, const QByteArray &key);

// Compares two secrets in time that does not depend on where they differ.
bool equalSecrets(const QByteArray &a, const QByteArray &b);

// Bytes from the system's secure random source.
QByteArray randomBytes(int count);

// A random text for one-time codes: base64url of the given number of random bytes.
QString randomCode(int bytes = 24);

} // namespace cloud::auth_token
