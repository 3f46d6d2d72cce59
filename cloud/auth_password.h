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

// The same derivation over the toolkit's HMAC, about five times slower: what a hash uses when
// the crypto library cannot be loaded. Empty for fewer than one iteration or byte.
QByteArray portableDerive(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// Frees what the crypto library keeps for the calling thread; a later hash there sets it up
// again. A pool thread calls it when its hashing is done: Qt lets a finished thread be waited
// for before the thread has run its thread-local clean-up, so a process that ends right after
// would run the library's own exit clean-up while that thread is still freeing its state.
void releaseThreadState();

} // namespace cloud::auth_password
