#pragma once

#include <QByteArray>
#include <QList>
#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One final HTTP/1.1 reply as read off the wire (interim 1xx replies skipped): its status, its
// headers (names in lower case) and its body, still in its content coding.
struct HttpReplyData {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header of that name (lower case), or empty.
    QByteArray header(const QByteArray &name) const;
};

class HttpConnectionPool;

// A call's place in an origin's line at a connection pool, awaited with `co_await
// waiter->turn()`: the call resumes, always from the event loop, with true once a connection came
// free for it, or with false once its deadline passed or the pool went away. It leaves the line
// when destroyed. One destroyed after its wake without claiming it passes the wake on to the
// next in line.
// Joining, leaving and being woken are constant work, whatever the length of the line, and no
// waiter holds a timer of its own: the pool keeps one for the earliest deadline.
class HttpConnectionWaiter {
public:
    using Clock = std::chrono::steady_clock;

    ~HttpConnectionWaiter();
    HttpConnectionWaiter(const HttpConnectionWaiter &) = delete;
    HttpConnectionWaiter &operator=(const HttpConnectionWaiter &) = delete;

    // The call goes for the place it was woken for.
    void claim() { m_claimed = true; }

    // What the call awaits (a copy of it is harmless: it only points at the waiter).
    struct Turn {
        HttpConnectionWaiter *waiter;
        bool await_ready() const noexcept { return waiter->m_state != State::Waiting; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { waiter->m_handle = handle; }
        bool await_resume() const noexcept { return waiter->m_state == State::Woken; }
    };
    Turn turn() { return Turn{this}; }

private:
    friend class HttpConnectionPool;
    enum class State { Waiting, Woken, Expired, PoolGone };
    using Line = std::list<HttpConnectionWaiter *>;
    using Deadlines = std::multimap<Clock::time_point, HttpConnectionWaiter *>;

    HttpConnectionWaiter(HttpConnectionPool *pool, QString origin);
    // Leaves the waiting state; a suspended call resumes from the event loop.
    void settle(State state);

    QPointer<HttpConnectionPool> m_pool;
    QString m_origin;
    State m_state = State::Waiting;
    bool m_claimed = false;
    std::optional<Line::iterator> m_place;        // in the origin's line while waiting
    std::optional<Deadlines::iterator> m_expiry;  // among the pool's deadlines while waiting
    std::coroutine_handle<> m_handle;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Kept-alive connections per origin, and how many each origin has open, one pool per thread
// (shared by every transport on it, for the thread's life). A connection is checked before it is
// handed out again: one the peer has closed (or that holds bytes nobody asked for) is dropped
// there, before any byte of a request goes into it. Calls that find no place wait in line, one
// line per origin: each place that comes free wakes the first of them only.
class HttpConnectionPool : public QObject {
    Q_OBJECT
public:
    // Open connections per origin at most; further calls wait for one to be released.
    static constexpr int kMaxPerOrigin = 6;

    // The calling thread's pool.
    static HttpConnectionPool &forThisThread();
    ~HttpConnectionPool() override;

    static QString originOf(const QUrl &url);
    // A live idle connection to the origin, or none.
    QAbstractSocket *takeIdle(const QString &origin);
    // A new, not yet connected socket for the origin (TLS for https).
    QAbstractSocket *open(const QUrl &url);
    bool hasRoom(const QString &origin) const;
    // Takes back a connection that finished a reply and may carry the next request.
    void putIdle(const QString &origin, QAbstractSocket *socket);
    // A connection that is closed for good (failed, or not to be kept).
    void discard(const QString &origin, QAbstractSocket *socket);
    // Joins the origin's line until `deadline`: at its end, or at its head for a call that was
    // woken once and found its place taken.
    std::unique_ptr<HttpConnectionWaiter> wait(const QString &origin, HttpConnectionWaiter::Clock::time_point deadline,
                                               bool first = false);
    // How many times a waiting call has been woken, for tests and benchmarks.
    quint64 wakeups() const { return m_wakeups; }
    // How many waiters the pool has stepped over or moved in its lines and deadlines, for tests
    // and benchmarks: a bounded number per waiter, however many wait.
    quint64 lineSteps() const { return m_lineSteps; }

private:
    HttpConnectionPool();
    // A place on the origin came free: the first call in its line is woken.
    void wakeNext(const QString &origin);
    // Takes the waiter out of its line and the deadlines.
    void leave(HttpConnectionWaiter *waiter);
    // Ends the waits whose deadline has passed, then sets the timer for the next.
    void expireDue();
    void scheduleExpiry();

    std::map<QString, std::vector<QPointer<QAbstractSocket>>> m_idle;
    std::map<QString, int> m_open;
    std::map<QString, HttpConnectionWaiter::Line> m_waiting;
    HttpConnectionWaiter::Deadlines m_deadlines;
    QTimer *m_expiry;
    quint64 m_wakeups = 0;
    quint64 m_lineSteps = 0;
    friend class HttpConnectionWaiter;
};

// Writes one request on a connection and reads its reply. Finishes (done()) with the reply, a
// failure, or an oversize body; never writes the request twice.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Pending, Replied, Failed, Oversize };

    // `socket` is connected already (reused) or connecting. The exchange does not own it.
    HttpExchange(QAbstractSocket *socket, bool reused, qint64 maxBody);

    void start(QByteArray request);

    Outcome outcome() const { return m_outcome; }
    const QString &errorText() const { return m_error; }
    HttpReplyData &reply() { return m_reply; }
    // The reply ended cleanly and the connection may carry another request.
    bool reusable() const
    {
        return m_outcome == Outcome::Replied && m_keepAlive && m_buffer.size() == m_pos && m_socket
            && m_socket->bytesAvailable() == 0;
    }
    // A reused connection failed before any byte of the request left: the peer had closed it.
    bool neverSent() const { return m_outcome == Outcome::Failed && m_reused && m_bytesSent == 0 && !m_anyReply; }

signals:
    void done();

private:
    enum class Stage { Connecting, Head, Length, Chunked, UntilClose, Finished };
    void onConnected();
    void onReadyRead();
    void onClosed();
    void parse();
    bool parseHead();
    bool parseChunks();
    void finish(Outcome outcome, QString error = {});
    void appendBody(const char *data, qsizetype size);

    QPointer<QAbstractSocket> m_socket;
    bool m_reused;
    qint64 m_maxBody;
    QByteArray m_request;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    Stage m_stage = Stage::Connecting;
    Outcome m_outcome = Outcome::Pending;
    QString m_error;
    HttpReplyData m_reply;
    qint64 m_remaining = 0; // of a length-framed body or of the current chunk
    bool m_inChunkData = false;
    bool m_inTrailers = false;
    bool m_keepAlive = false;
    bool m_anyReply = false;
    qint64 m_bytesSent = 0;
};
