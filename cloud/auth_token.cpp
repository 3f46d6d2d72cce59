/*
 * Signs a JSON object into a dotted text and gives the object back only when the signature holds.
 * Both directions run the HMAC over the prefix and payload exactly as they stand in the text, so
 * verifying never depends on serialising the JSON the same way twice.
 */
#include "cloud/auth_token.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace cloud::auth_token {
namespace {
constexpr auto kPrefix = "v1.";
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype kMaxTokenLength = 8 * 1024;

QByteArray signature(const QByteArray &signedPart, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256);
}
} // namespace

QString sign(const QJsonObject &claims, const QByteArray &key)
{
    const QByteArray signedPart = QByteArray(kPrefix)
        + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    return QString::fromLatin1(signedPart + '.' + signature(signedPart, key).toBase64(kBase64Url));
}

std::optional<QJsonObject> verify(QStringView token, const QByteArray &key)
{
    // Bounding the size first means an oversized text is neither copied, hashed nor decoded.
    if (token.size() > kMaxTokenLength || !token.startsWith(QLatin1String(kPrefix)))
        return std::nullopt;
    const QByteArray text = token.toLatin1();
    // Base64url has no dot, so the last one separates the signature. The prefix ends with a dot at
    // index 2, and a dot at index 3 would leave an empty payload; both are refused.
    const qsizetype dot = text.lastIndexOf('.');
    if (dot <= qsizetype(qstrlen(kPrefix)))
        return std::nullopt;
    const QByteArray signedPart = text.left(dot);
    const auto decodedSignature = QByteArray::fromBase64Encoding(text.mid(dot + 1),
                                                                 kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    // The payload is decoded and parsed only after this check, so unsigned input never reaches the
    // JSON parser.
    if (!decodedSignature || !equalSecrets(*decodedSignature, signature(signedPart, key)))
        return std::nullopt;
    const auto payload = QByteArray::fromBase64Encoding(signedPart.mid(qstrlen(kPrefix)),
                                                        kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        return std::nullopt;
    const auto doc = QJsonDocument::fromJson(*payload);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool equalSecrets(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Collects the differing bits of every byte instead of returning at the first mismatch, which
    // would reveal its position through timing.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray randomBytes(int count)
{
    // Rounded up to whole 32-bit words: 5 bytes take 2 words, of which the last 3 bytes go unused.
    QList<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), count);
}

QString randomCode(int bytes)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(kBase64Url));
}

} // namespace cloud::auth_token
