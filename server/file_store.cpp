/*
 * Keeps byte strings as flat files named by random tokens and supplies what is needed to serve
 * them over HTTP. The token made by put() is the key to everything else: read(), open(), size()
 * and remove() test its shape with isToken() before pathOf() joins it to the folder. urlFor() and
 * tokenOf() convert between tokens and addresses, while contentTypeOf() and rangeOf() work on
 * bytes and header text alone and touch no file.
 */
#include "server/file_store.h"

#include "cloud/cloud_error.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace server {

FileStore::FileStore(QString folder) : m_folder(std::move(folder))
{
    QDir().mkpath(m_folder);
}

bool FileStore::isToken(const QString &token)
{
    if (token.size() != 32)
        return false;
    // Upper-case digits are refused too, so a token has a single spelling even on a file system
    // that ignores case.
    for (const QChar c : token)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString FileStore::pathOf(const QString &token) const
{
    // Checks nothing itself: a text with "../" in it would lead out of the folder, so callers run
    // isToken() first or pass a token they have just made.
    return QDir(m_folder).filePath(token);
}

QString FileStore::put(const QByteArray &bytes)
{
    // Four 32-bit words are 16 bytes, and toHex() writes two lower-case digits for each byte,
    // which gives the 32 characters isToken() wants.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    // QSaveFile writes to a temporary file that takes the final name only in commit(). After a
    // short write the throw skips commit(), so no partial file appears under the token.
    QSaveFile file(pathOf(token));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The workspace could not store the file. Check that the disk has room."));
    return token;
}

std::optional<QByteArray> FileStore::read(const QString &token) const
{
    if (!isToken(token))
        return std::nullopt;
    QFile file(pathOf(token));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty array, distinct from the nullopt of a missing one.
    return file.readAll();
}

std::shared_ptr<QFile> FileStore::open(const QString &token) const
{
    if (!isToken(token))
        return nullptr;
    auto file = std::make_shared<QFile>(pathOf(token));
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

qint64 FileStore::size(const QString &token) const
{
    if (!isToken(token))
        return -1;
    const QFileInfo info(pathOf(token));
    // The -1 keeps a missing file apart from an empty one, whose size is 0.
    return info.isFile() ? info.size() : -1;
}

bool FileStore::remove(const QString &token)
{
    return isToken(token) && QFile::remove(pathOf(token));
}

QString FileStore::urlFor(const QString &origin, const QString &token)
{
    return origin + QLatin1String(kPathPrefix) + token;
}

std::optional<QString> FileStore::tokenOf(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1"))
        return std::nullopt;
    // In the encoded form an escaped slash stays "%2F", and its '%' then fails isToken().
    const QString path = url.path(QUrl::FullyEncoded);
    const QLatin1String prefix(kPathPrefix);
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString token = path.mid(prefix.size());
    // All that follows the prefix must be the token, so a trailing slash or a further path segment
    // gives nullopt.
    return isToken(token) ? std::optional<QString>(token) : std::nullopt;
}

QByteArray FileStore::contentTypeOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "image/jpeg";
    // Bytes 4 to 7 of a RIFF file hold a length, so the form name is read at offset 8. Other RIFF
    // forms, such as WAV, fall through.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "image/webp";
    if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp")
        return "video/mp4";
    return "application/octet-stream";
}

// A default ByteRange stands for the whole file, so a malformed header is ignored, not refused;
// unsatisfiable is kept for a well-formed range that selects no byte. With a size of 1000,
// "bytes=200-499" gives 200 to 499 and "bytes=-300" gives 700 to 999.
FileStore::ByteRange FileStore::rangeOf(QByteArrayView header, qint64 size)
{
    using Kind = ByteRange::Kind;
    const QByteArray text = header.toByteArray().trimmed();
    if (!text.startsWith("bytes=") || text.contains(','))
        return {};
    const QByteArray range = text.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return {};
    const QByteArray from = range.left(dash).trimmed();
    const QByteArray to = range.mid(dash + 1).trimmed();
    bool okFrom = true;
    bool okTo = true;
    const auto number = [](const QByteArray &digits, bool &ok) {
        // Testing the digits first refuses signs, which toLongLong() would accept. A number too
        // large for qint64 clears ok in the conversion, and the header is then ignored.
        ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        return ok ? digits.toLongLong(&ok) : 0;
    };
    if (from.isEmpty()) {
        // The last n bytes.
        const qint64 n = number(to, okTo);
        if (!okTo)
            return {};
        if (n == 0 || size == 0)
            return {Kind::unsatisfiable};
        // Asking for more than there is gives the whole file as a part: "bytes=-500" of 100 bytes
        // becomes 0 to 99.
        return {Kind::part, std::max<qint64>(0, size - n), size - 1};
    }
    const qint64 first = number(from, okFrom);
    // An open end such as "bytes=200-" becomes the largest number, which the final min() cuts down
    // to the last byte.
    const qint64 last = to.isEmpty() ? std::numeric_limits<qint64>::max() : number(to, okTo);
    if (!okFrom || !okTo || last < first)
        return {};
    // For an empty file this holds for every first, so size - 1 below is never -1.
    if (first >= size)
        return {Kind::unsatisfiable};
    return {Kind::part, first, std::min(last, size - 1)};
}

} // namespace server
