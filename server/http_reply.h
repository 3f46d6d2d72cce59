#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <utility>

class QIODevice;

namespace server {

// One answer of the local server. Every connection carries one request, so every answer closes it.
struct HttpReply {
    // Part of an open file sent as the body in place of `body`: a stored file is never read whole
    // into memory, only a slice at a time as the connection takes it.
    struct FilePart {
        std::shared_ptr<QIODevice> file = nullptr;
        qint64 offset = 0;
        qint64 length = 0;
    };

    int status = 200;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers; // beside Content-Type, Content-Length and Connection
    QByteArray body;
    bool headOnly = false; // HEAD: the headers of the body (its Content-Length among them), no body
    std::optional<FilePart> file = std::nullopt;

    qint64 bodySize() const { return file ? file->length : body.size(); }
    // The status line and the headers with "Connection: close", up to the blank line.
    QByteArray head() const;
    // The head and the body (the file's part read), as one text.
    QByteArray toBytes() const;
};

} // namespace server
