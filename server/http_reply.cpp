/*
 * Turns an HttpReply into the bytes that go on the wire. head() writes the status line and the
 * headers from the reply's fields, and toBytes() puts the body or the file's part behind it.
 * Callers that send the body themselves, as sendReply does for a long body or a file, take head()
 * alone.
 */
#include "server/http_reply.h"

#include <QIODevice>

namespace server {
namespace {
// A status without a case still needs a phrase: 417 goes out as "417 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 499: return "Client Closed Request";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}
} // namespace

QByteArray HttpReply::head() const
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    bytes += "Content-Type: " + contentType + "\r\n";
    // Taken from bodySize(): with a file part of length 500 it says 500, whatever `body` holds.
    bytes += "Content-Length: " + QByteArray::number(bodySize()) + "\r\n";
    for (const auto &[name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    return bytes;
}

QByteArray HttpReply::toBytes() const
{
    if (headOnly)
        return head();
    if (file) {
        QByteArray part;
        if (file->file->seek(file->offset))
            part = file->file->read(file->length);
        return head() + part;
    }
    return head() + body;
}

} // namespace server
