/*
 * Turns passwords into salted PBKDF2-HMAC-SHA256 digests and checks passwords against stored ones.
 * hash() and matches() share derive(), which uses OpenSSL when it loads and portableDerive()
 * otherwise; both give the same bytes, so a digest made one way verifies the other way. A Hash
 * carries its own salt and iteration count through JSON, so older hashes still verify after the
 * count for new ones changes.
 */
#include "cloud/auth_password.h"

#include "cloud/auth_token.h"

#include <QCryptographicHash>
#include <QLibrary>
#include <QMessageAuthenticationCode>

#include <atomic>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace cloud::auth_password {
namespace {
// Also the shortest salt fromJson() accepts, so raising it would make hashes already stored with
// 16 bytes unreadable.
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

// The crypto library is loaded on the first hash, not with the program: the sign-in screen
// shows before anyone types a password, and loading and relocating the library was a good part
// of the program's start before its first window.
struct Crypto {
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&OPENSSL_thread_stop) threadStop = nullptr;
};

// Lets releaseThreadState() learn whether the library is in use without calling crypto(), which
// would itself load it. Atomic because one thread may read it while another is loading.
std::atomic<bool> g_cryptoLoaded{false};

// Its functions, or null when it cannot be loaded.
const Crypto *crypto()
{
    // Runs once, and other threads arriving meanwhile wait for it. A failure is remembered as
    // well, so the load is not tried again in this process.
    static const std::optional<Crypto> loaded = []() -> std::optional<Crypto> {
#if defined(Q_OS_WIN)
        QLibrary library(QStringLiteral("libcrypto-%1%2").arg(OPENSSL_VERSION_MAJOR).arg(sizeof(void *) == 8 ? "-x64" : ""));
#else
        QLibrary library(QStringLiteral("crypto"), QString::number(OPENSSL_VERSION_MAJOR));
#endif
        if (!library.load())
            return std::nullopt;
        Crypto c;
        c.pbkdf2 = reinterpret_cast<decltype(c.pbkdf2)>(library.resolve("PKCS5_PBKDF2_HMAC"));
        c.sha256 = reinterpret_cast<decltype(c.sha256)>(library.resolve("EVP_sha256"));
        c.threadStop = reinterpret_cast<decltype(c.threadStop)>(library.resolve("OPENSSL_thread_stop"));
        // All three functions or none, so callers need a single null test.
        if (!c.pbkdf2 || !c.sha256 || !c.threadStop)
            return std::nullopt;
        g_cryptoLoaded = true;
        return c; // the library stays loaded: QLibrary does not unload it when it goes
    }();
    return loaded ? &*loaded : nullptr;
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    const Crypto *c = crypto();
    if (!c) // the same derivation, about five times slower
        return portableDerive(utf8, salt, iterations, kDigestBytes);
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    const int ok = c->pbkdf2(utf8.constData(), int(utf8.size()),
                             reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                             iterations, c->sha256(), kDigestBytes,
                             reinterpret_cast<unsigned char *>(out.data()));
    // Empty stands for failure, which matches() takes as no match; otherwise the uninitialised
    // bytes could pass for a digest.
    if (ok != 1)
        out.clear();
    return out;
}
} // namespace

QByteArray portableDerive(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray key;
    // Blocks count from 1 and each adds 32 bytes: a length of 32 takes one pass, a length of 40
    // takes two, and the 64 bytes are then cut to 40.
    for (quint32 block = 1; key.size() < length; ++block) {
        // The block number goes in big-endian, so block 1 is the bytes 0, 0, 0, 1; another order
        // would no longer match OpenSSL's result.
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray round = mac.result();
        QByteArray sum = round;
        // Starts at 1 because the first round is already in the sum: 1000 iterations make 999
        // passes here.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(round);
            round = mac.result();
            for (qsizetype j = 0; j < sum.size(); ++j)
                sum[j] = char(sum[j] ^ round[j]);
        }
        key.append(sum);
    }
    key.truncate(length);
    return key;
}

QJsonObject Hash::toJson() const
{
    return {
        {QStringLiteral("algorithm"), QStringLiteral("pbkdf2-sha256")},
        {QStringLiteral("iterations"), iterations},
        {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
        {QStringLiteral("digest"), QString::fromLatin1(digest.toBase64())},
    };
}

std::optional<Hash> Hash::fromJson(const QJsonObject &object)
{
    if (object.value(QStringLiteral("algorithm")).toString() != QLatin1String("pbkdf2-sha256"))
        return std::nullopt;
    Hash h;
    h.iterations = object.value(QStringLiteral("iterations")).toInt();
    h.salt = QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1());
    h.digest = QByteArray::fromBase64(object.value(QStringLiteral("digest")).toString().toLatin1());
    // Missing or mistyped fields were read as 0 or empty and are turned away here, so derive()
    // gets at least one iteration and a full salt.
    if (h.iterations < 1 || h.salt.size() < kSaltBytes || h.digest.size() != kDigestBytes)
        return std::nullopt;
    return h;
}

Hash hash(const QString &password, int iterations)
{
    Hash h;
    h.iterations = iterations;
    // A fresh salt on each call gives equal passwords different digests.
    h.salt = auth_token::randomBytes(kSaltBytes);
    h.digest = derive(password, h.salt, iterations);
    return h;
}

bool matches(const QString &password, const Hash &stored)
{
    const QByteArray digest = derive(password, stored.salt, stored.iterations);
    return !digest.isEmpty() && auth_token::equalSecrets(digest, stored.digest);
}

// Works on the calling thread's state, so it belongs on the thread that hashed, after its last
// hash.
void releaseThreadState()
{
    // A thread that never hashed has nothing to free, and the library is not loaded for it.
    if (g_cryptoLoaded)
        crypto()->threadStop();
}

} // namespace cloud::auth_password
