#pragma once

#include "server/http_reply.h"
#include "server/request_limits.h"

#include <QTcpServer>

#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

namespace server {

// The listening socket of the local server. It reads each connection's request before anything
// answers it, and answers right there, leaving the rest unread, when the request is
// not one plain HTTP/1.x request that every reader takes the same way: line endings other than
// CRLF (400), a request line that is not "METHOD /path HTTP/1.x" — an absolute URL or a fragment
// among them (400), a header block that is too long or has too many lines (431), a header line
// folded onto the one before or with space before its colon (400), an invalid or repeated
// Content-Length (400), a body of undeclared length (411), an expectation other than
// "100-continue" (417), a declared body over the limit (413),
// a request to switch protocols (Upgrade, 400), more bytes than the one request declares (400),
// or no room left in the buffer budget its caller draws from (503). Empty lines before the
// request line are skipped, as HTTP readers skip them. A connection that sends nothing for
// limits.idleTimeout before its request is whole is closed; bytes that arrived while the server
// was busy elsewhere, or a deadline the server only came back to late, do not count as silence.
//
// There are three budgets: header blocks on their way (whoever sends them), the members' (calls
// whose credentials the admission check took for a member's), and a small one for callers not yet
// known (a page's form, any body before a member's credentials), with a cap per request and a
// short deadline for the body. Callers not yet known never reach the members' budget.
//
// Open connections cost nothing on a turn of the event loop they take no part in: one timer
// watches every connection's deadlines (idle, whole connection, refusal's grace period), and
// where the system allows, a new connection waits in a set of its own, watched by a single
// notifier, until its first bytes arrive; at most limits.requestsPerTurn of them leave the set
// in one turn, so a burst is read a few dozen connections at a time.
//
// A whole request goes to the request handler as its header block and body, once both are
// buffered; without a handler, the connection goes on through the ordinary pending-connection
// queue with its request whole and unread. A request whose declared body is at least
// limits.workerBodyBytes long (an upload's file as text) is taken out of its socket as it
// arrives, a chunk at a time, when a handler is set, and handed on once it is whole. The body's
// buffer grows with what has arrived, never past the declared length, and a buffer the system
// cannot give fails that request (503), not the program.
//
// A connection is handed on (to the handler, or through the queue) only once its whole
// request is buffered (at most limits.requestsPerTurn in one turn of the event loop), and its socket
// never buffers more than that request. Before its header block is read a connection is charged
// for the bytes it has sent, so connections that send nothing or stall in their headers hold
// only that. Once the header block is read, the admission check (setAdmission) says whether the
// caller may make this request at all, before anything is set aside: one who may not is answered
// there and its body thrown away unread, so callers without rights never crowd out the others.
// Then the whole request is set aside from its declared length: one that does not fit beside what the admitted requests declared is refused (503)
// there, before any of its body, and the others are served whole. Setting aside allocates
// nothing; the buffers grow as the bytes arrive. A refused connection's share comes back at once,
// an answered one's when its socket is destroyed; a refused one is read to its end and thrown
// away until the client stops sending, so that the client can read the answer; but one with more
// than 256 KiB of its declared body still to come (an upload) is closed right after its answer
// instead, so that reading bodies nobody wants never holds up the admitted ones. Repeated Host,
// Authorization and X-Firebase-AppCheck headers are refused (400) like a repeated
// Content-Length: readers would each pick another. A client that sent "Expect: 100-continue" is answered "100 Continue" once its request is set aside, or
// its refusal at once.
class RequestGate : public QTcpServer {
    Q_OBJECT
public:
    explicit RequestGate(RequestLimits limits, QObject *parent = nullptr);
    ~RequestGate() override;

    // Bytes the open connections may buffer now (all budgets, header blocks on their way
    // included), and of those the callers not yet known, for tests.
    qint64 bufferedBytesReserved() const;
    qint64 strangerBytesReserved() const;
    // Connections accepted and not read from yet, waiting outside the event loop's sockets, for tests.
    int waitingConnections() const { return int(m_waiting.size()); }

    // A whole request: its header block as sent (request line first, up to the blank line) and its
    // body. The socket stays the gate's: the handler answers on it and disconnects, and the socket
    // goes once the client has hung up. Nothing the client sends after its request is read.
    struct Request {
        QByteArray head;
        QByteArray body;
    };
    using RequestHandler = std::function<void(QTcpSocket *socket, Request request)>;
    void setRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // Which budget an admitted request is set aside from: the members' (limits.maxBufferedBytes),
    // or the small one of callers not yet known (limits.maxStrangerBytes, at most
    // limits.maxStrangerRequestBytes a request, its body within limits.strangerBodyTimeout).
    enum class Budget { Members, Strangers };
    struct Admitted {
        std::optional<HttpReply> refusal; // refuses the request there
        Budget budget = Budget::Strangers;
    };
    // Asked of every request once its header block is read, before anything is set aside for it:
    // the header block as sent (request line first, up to the blank line) and the body's declared
    // length. A refusal is answered there (its body is read and thrown away as it comes, as for
    // every refusal); otherwise the request is set aside from the budget it names. Without an
    // admission check every request is the members'.
    using Admission = std::function<Admitted(const QByteArray &head, qint64 bodyBytes)>;
    void setAdmission(Admission admission) { m_admission = std::move(admission); }

    // While held, whole requests wait in the gate instead of going on: a server may listen
    // before it is ready to answer. release() hands on what waits, in order. Large requests
    // go to the handler either way.
    void hold() { m_held = true; }
    void release();
    // Runs when a whole request has to wait because the gate is held.
    void setWhenHeld(std::function<void()> run) { m_whenHeld = std::move(run); }

protected:
    void incomingConnection(qintptr handle) override;

private:
    using Clock = std::chrono::steady_clock;
    struct State;
    struct Watched;
    class Share;
    struct Waiting;

    // A socket for the connection; `readNow`: bytes are waiting, read them at once.
    void adopt(qintptr handle, Clock::time_point acceptedAt, bool readNow);
    void wakeWaiting();
    void wake(qintptr handle);
    void expireWaiting(qintptr handle);
    void inspect(QTcpSocket *socket, Share *share);
    void take(QTcpSocket *socket, Share *share);
    // `bodyToCome`: declared bytes of the request that have not arrived yet.
    void refuse(QTcpSocket *socket, Share *share, int httpStatus, const QString &code, const QString &message,
                qint64 bodyToCome = 0);
    void refuse(QTcpSocket *socket, Share *share, HttpReply reply, qint64 bodyToCome = 0);
    void refuseBusy(QTcpSocket *socket, Share *share, qint64 bodyToCome = 0);
    void admit(QTcpSocket *socket, Share *share);
    void handOver();
    // Reads the whole request out of the socket and gives it to the handler.
    void handToHandler(QTcpSocket *socket, const Share *share);
    void startTurn();
    void nextTurn();
    // Closes what is past its deadline and sets the timer for the next one.
    void sweep();
    void armSweep();

    RequestLimits m_limits;
    std::shared_ptr<State> m_state;
    QTimer *m_sweep = nullptr;
    Clock::time_point m_sweepAt;
    // Connections that have sent nothing yet, outside the event loop's own list of sockets.
    int m_waitingSet = -1;
    QSocketNotifier *m_waitingNotifier = nullptr;
    std::unordered_map<qintptr, std::unique_ptr<Waiting>> m_waiting;
    // Whole requests not handed over yet, oldest first; a share lives as long as its socket.
    struct Whole {
        QPointer<QTcpSocket> socket;
        Share *share;
    };
    std::deque<Whole> m_whole;
    int m_handedThisTurn = 0;
    int m_readThisTurn = 0; // connections taken out of the waiting set (or read at once)
    bool m_turnScheduled = false;
    bool m_held = false;
    std::function<void()> m_whenHeld;
    RequestHandler m_handler;
    Admission m_admission;
};

} // namespace server
