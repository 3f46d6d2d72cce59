#include "cloud/auth_password.h"

#include "cloud/auth_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace cloud::auth_password {
namespace {
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), kDigestBytes,
                                     reinterpret_cast<unsigned char *>(out.data()));
    if (ok != 1)
        out.clear();
    return out;
}
} // namespace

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
    if (h.iterations < 1 || h.salt.size() < kSaltBytes || h.digest.size() != kDigestBytes)
        return std::nullopt;
    return h;
}

Hash hash(const QString &password, int iterations)
{
    Hash h;
    h.iterations = iterations;
    h.salt = auth_token::randomBytes(kSaltBytes);
    h.digest = derive(password, h.salt, iterations);
    return h;
}

bool matches(const QString &password, const Hash &stored)
{
    const QByteArray digest = derive(password, stored.salt, stored.iterations);
    return !digest.isEmpty() && auth_token::equalSecrets(digest, stored.digest);
}

void releaseThreadState()
{
    OPENSSL_thread_stop();
}

} // namespace cloud::auth_password
