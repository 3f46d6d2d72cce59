#pragma once

#include <QtGlobal>

#include <chrono>

// The limits of the local server's requests, which its RequestGate (server/request_gate.h) keeps.
namespace server {

// The largest file a client sends in one call: an ad creative of up to 22 MiB, whose upload
// carries it as Base64 text in one request.
inline constexpr qint64 kLargestUploadBytes = 23'068'672;
// The largest request body the local server reads: that file's Base64 text and room for the
// call's other fields. A larger body is refused (413) before it is read.
inline constexpr qint64 kMaxRequestBodyBytes = (kLargestUploadBytes + 2) / 3 * 4 + 256 * 1024;
// The largest body an address other than a function's takes (the password-reset page's form);
// a larger one is refused (413) at its header block.
inline constexpr qint64 kMaxPageBodyBytes = 16 * 1024;
// The longest header block the local server reads.
inline constexpr qint64 kMaxRequestHeaderBytes = 16 * 1024;
// The most request bytes the local server sets aside across all its connections: three requests
// of the largest size at once. Requests that do not fit beside those admitted are answered 503
// at once.
inline constexpr qint64 kMaxBufferedRequestBytes = 3 * (kMaxRequestBodyBytes + kMaxRequestHeaderBytes);

struct RequestLimits {
    qint64 maxBodyBytes = kMaxRequestBodyBytes;
    qint64 maxHeaderBytes = kMaxRequestHeaderBytes;
    // Header lines in one request at most; more are refused (431).
    int maxHeaderFields = 100;
    qint64 maxBufferedBytes = kMaxBufferedRequestBytes;
    // A call's body at least this long (an upload's file as text) is read as JSON and decoded on
    // a worker thread, and let go of there, so the window of the same process never waits on it.
    qint64 workerBodyBytes = 1024 * 1024;
    // Callers not yet known (a page's form, a call without credentials that name a member) take
    // their requests from a small pool of their own, never from maxBufferedBytes: at most
    // maxStrangerRequestBytes for one request (a larger one is refused, 413, at its header
    // block), at most maxStrangerBytes for all of them at once (503 beyond), and the whole body
    // within strangerBodyTimeout of the header block, or the connection is dropped.
    qint64 maxStrangerRequestBytes = kMaxRequestHeaderBytes + kMaxPageBodyBytes;
    qint64 maxStrangerBytes = 32 * (kMaxRequestHeaderBytes + kMaxPageBodyBytes);
    std::chrono::milliseconds strangerBodyTimeout{2'000};
    // Header blocks still on their way, whoever sends them, are charged to a pool of their own.
    qint64 maxHeadBytes = 2048 * kMaxRequestHeaderBytes;
    // A connection answers one request; one that has not been answered by then is dropped.
    std::chrono::milliseconds connectionTimeout{30'000};
    // A connection that sends nothing for this long before its request is whole is dropped. Only
    // the time the server spent waiting on it counts: not a spell in which its bytes had arrived
    // and the server was busy elsewhere.
    std::chrono::milliseconds idleTimeout{5'000};
    // Whole requests handed to the HTTP server in one turn of the event loop. The rest wait, in
    // the order they became whole, for the next turns: the calls of one turn are answered
    // together once their writes are on the disk, so a burst is answered a few dozen at a time
    // instead of all at its end.
    int requestsPerTurn = 32;
};

// Connections waiting to be accepted: a burst of calls connects at once instead of waiting for
// the system to retry.
inline constexpr int kListenBacklog = 1024;

} // namespace server
