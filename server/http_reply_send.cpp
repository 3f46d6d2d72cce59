#include "server/http_reply_send.h"

#include "server/http_reply.h"

#include <QIODevice>
#include <QTcpSocket>

#include <algorithm>

namespace server {
namespace {
// Sends a file's part on a connection a slice at a time, whenever the connection has taken what
// was written before, so that neither the file nor a copy of it is ever held whole. It goes with
// the socket.
class FileSender final : public QObject {
public:
    FileSender(QTcpSocket *socket, HttpReply::FilePart part)
        : QObject(socket)
        , m_socket(socket)
        , m_part(std::move(part))
        , m_left(m_part.length)
    {
        connect(socket, &QIODevice::bytesWritten, this, &FileSender::pump);
    }

    void start()
    {
        if (m_left > 0 && !m_part.file->seek(m_part.offset)) {
            cut();
            return;
        }
        pump();
    }

private:
    // Bytes waiting in the socket before another slice is read from the file.
    static constexpr qint64 kWindow = 1024 * 1024;
    // Below the C library's threshold for mapping memory of its own: slices come from its heap.
    static constexpr qint64 kSlice = 64 * 1024;

    void pump()
    {
        if (m_pumping || !m_part.file)
            return;
        m_pumping = true;
        while (m_left > 0 && m_socket->bytesToWrite() < kWindow) {
            const QByteArray slice = m_part.file->read(std::min(kSlice, m_left));
            if (slice.isEmpty()) { // the file ended before its part did
                m_pumping = false;
                cut();
                return;
            }
            m_left -= slice.size();
            m_socket->write(slice);
        }
        m_pumping = false;
        if (m_left == 0) {
            done();
            m_socket->disconnectFromHost(); // once the client has what was written
        }
    }

    void done()
    {
        disconnect(m_socket, nullptr, this, nullptr);
        m_part.file.reset();
    }

    void cut()
    {
        done();
        m_socket->abort();
    }

    QTcpSocket *m_socket;
    HttpReply::FilePart m_part;
    qint64 m_left = 0;
    bool m_pumping = false;
};
} // namespace

void sendReply(QTcpSocket *socket, const HttpReply &reply)
{
    const bool withBody = !reply.headOnly && !reply.file && !reply.body.isEmpty();
    if (withBody && reply.body.size() < kJoinedBodyBytes) {
        // One write: one segment on the wire and one wake-up of the client, not two.
        socket->write(reply.head() + reply.body);
    } else {
        socket->write(reply.head());
        if (!reply.headOnly && reply.file) {
            (new FileSender(socket, *reply.file))->start();
            return;
        }
        if (withBody)
            socket->write(reply.body); // shared with the socket's buffer, not copied
    }
    socket->flush(); // now, not on the event loop's next turn
    socket->disconnectFromHost();
}

} // namespace server
