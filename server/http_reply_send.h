#pragma once

#include <QtGlobal>

class QTcpSocket;

namespace server {

struct HttpReply;

// Bodies shorter than this are sent in one write with their head.
inline constexpr qsizetype kJoinedBodyBytes = 64 * 1024;

// Writes the reply on the connection and closes it once the client has it all: a short body in
// one write with its head, a longer one after the head without copying it, or the file's part
// a slice at a time as the connection drains.
// A file that ends early cuts the connection, so the client never takes a short body for a whole one.
void sendReply(QTcpSocket *socket, const HttpReply &reply);

} // namespace server
