#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Salted, stretched password hashes: PBKDF2-HMAC-SHA256.
namespace cloud::auth_password {

// The iteration count of every new hash. Lower counts are for tests only.
inline constexpr int kIterations = 600'000;

struct Hash {
    QByteArray salt;   // 16 random bytes
    QByteArray digest; // 32 bytes
    int iterations = kIterations;

    QJsonObject toJson() const;
    static std::optional<Hash> fromJson(const QJsonObject &object);
};

// Slow by design (about a fifth of a second at the full count): run it off the UI thread.
Hash hash(const QString &password, int iterations = kIterations);
bool matches(const QString &password, const Hash &stored);

} // namespace cloud::auth_password
