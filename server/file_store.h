#pragma once

#include <QByteArray>
#include <QString>

class QFile;

#include <memory>
#include <optional>

namespace server {

// The files the workspace stores for its documents (studio uploads, outputs, cuts and
// composites), kept in one folder of the workspace, each under a 128-bit random token. The local
// server serves them at <origin>/files/<token> (GET and HEAD only, behind its Host check), so an
// address can be neither guessed nor turned into a path.
class FileStore {
public:
    static constexpr const char *kPathPrefix = "/files/";

    // Creates the folder when it is missing.
    explicit FileStore(QString folder);

    const QString &folder() const { return m_folder; }

    // Writes the bytes under a new token (atomically) and returns the token. Throws
    // cloud::Error("unavailable") when the file cannot be written.
    QString put(const QByteArray &bytes);
    // The bytes of a token; none for an unknown or malformed token.
    std::optional<QByteArray> read(const QString &token) const;
    // A token's file opened for reading, to be read a slice at a time; none for an unknown or
    // malformed token.
    std::shared_ptr<QFile> open(const QString &token) const;
    // Size of a token's file, or -1.
    qint64 size(const QString &token) const;
    // Removes the file of a token; false when there was none.
    bool remove(const QString &token);

    // 32 lower-case hexadecimal digits.
    static bool isToken(const QString &token);
    // "<origin>/files/<token>".
    static QString urlFor(const QString &origin, const QString &token);
    // The token of a file address of this kind of store on any loopback origin (http, host
    // 127.0.0.1, localhost or [::1], any port, no query or fragment); none for anything else.
    static std::optional<QString> tokenOf(const QString &url);
    // The part of a file of `size` bytes that a "Range" header asks for. Only one range of bytes
    // is honoured ("bytes=a-b", "bytes=a-", "bytes=-n"); any other header means the whole file.
    // Players use it to seek: looping, or a video whose index sits at its end.
    struct ByteRange {
        enum class Kind { whole, part, unsatisfiable } kind = Kind::whole;
        qint64 first = 0;
        qint64 last = -1;  // inclusive
    };
    static ByteRange rangeOf(QByteArrayView header, qint64 size);
    // The media type from the first bytes: image/png, image/jpeg, image/webp, video/mp4, or
    // application/octet-stream.
    static QByteArray contentTypeOf(const QByteArray &bytes);

private:
    QString pathOf(const QString &token) const;

    QString m_folder;
};

} // namespace server
