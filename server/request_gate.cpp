#include "server/request_gate.h"

#include "server/callable_protocol.h"
#include "server/http_reply.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <new>
#include <map>
#include <optional>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace server {
namespace {
constexpr QByteArrayView kCrlf = "\r\n";
constexpr QByteArrayView kEndOfHeaders = "\r\n\r\n";
constexpr std::chrono::milliseconds kRefusalGracePeriod{5000};
// What a socket carrying a large body buffers before the gate takes it out: under the size from
// which the C library maps a block of its own (process_memory), so the socket's buffer is taken
// from the heap again for each read rather than mapped and unmapped on the UI thread.
constexpr qint64 kStreamChunkBytes = 256 * 1024;

struct Verdict {
    enum class Kind { Incomplete, Refused, Complete };
    Kind kind = Kind::Incomplete;
    int httpStatus = 0;
    QString message;
    qint64 requestBytes = 0; // empty lines before it, header block and body
    qint64 headStart = 0;    // where the request line starts, after any empty lines
    qint64 bodyBytes = 0;
    bool expectsContinue = false; // "Expect: 100-continue" on HTTP/1.1: the client waits to be asked for its body
};

Verdict refused(int httpStatus, const QString &message)
{
    return Verdict{Verdict::Kind::Refused, httpStatus, message};
}

struct HeaderFacts {
    // Why the header block is not one every reader takes the same way, or empty.
    QString malformed;
    bool chunked = false;
    bool upgrade = false;
    int fields = 0;
    int contentLengthCount = 0;
    bool contentLengthValid = true;
    int hostCount = 0;
    int authorizationCount = 0;
    int appCheckCount = 0;
    int expectCount = 0;
    QByteArray expect; // lower case
    qint64 contentLength = 0;
};

bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// A length as HTTP writes it: decimal digits only, no sign or spaces, at most 18 of them.
std::optional<qint64> decimalLength(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

HeaderFacts readHeaderFacts(const QList<QByteArray> &lines)
{
    HeaderFacts facts;
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // A line continuing the one before (obs-fold), or space between a name and its colon:
        // readers differ on whose header that is.
        if (line.startsWith(' ') || line.startsWith('\t')) {
            facts.malformed = QStringLiteral("The request has a header folded over two lines.");
            return facts;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !std::all_of(line.cbegin(), line.cbegin() + colon, isTokenChar)) {
            facts.malformed = QStringLiteral("The request has a malformed header line.");
            return facts;
        }
        ++facts.fields;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            ++facts.contentLengthCount;
            const std::optional<qint64> length = decimalLength(value);
            facts.contentLength = length.value_or(0);
            facts.contentLengthValid = facts.contentLengthValid && length;
        } else if (name == "transfer-encoding") {
            facts.chunked = true; // any transfer coding leaves the length open
        } else if (name == "upgrade") {
            facts.upgrade = true;
        } else if (name == "host") {
            ++facts.hostCount;
        } else if (name == "authorization") {
            ++facts.authorizationCount;
        } else if (name == "x-firebase-appcheck") {
            ++facts.appCheckCount;
        } else if (name == "expect") {
            ++facts.expectCount;
            facts.expect = value.toLower();
        }
    }
    return facts;
}

// "METHOD /path HTTP/1.x"; an empty text when it is one, otherwise why not.
QString requestLineProblem(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    const bool wellFormed = parts.size() == 3 && !parts[0].isEmpty()
        && std::all_of(parts[0].begin(), parts[0].end(), isTokenChar) && !parts[1].isEmpty()
        && (parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0");
    if (!wellFormed)
        return QStringLiteral("The request line is malformed.");
    // An absolute URL ("http://elsewhere/fn") or an authority would address another server.
    if (!parts[1].startsWith('/'))
        return QStringLiteral("The request must name a path on this server.");
    // A fragment never leaves a client, and the readers would take it for another path; control
    // and non-ASCII bytes have no place in a target either.
    if (!std::all_of(parts[1].begin(), parts[1].end(), [](char c) { return c > ' ' && c < 0x7f && c != '#'; }))
        return QStringLiteral("The request's target is malformed.");
    return {};
}

// Reads the start of a connection's bytes, and says whether it holds
// one acceptable request, and how long that request is.
Verdict examine(const QByteArray &bytes, const RequestLimits &limits)
{
    qsizetype start = 0;
    while (QByteArrayView(bytes).sliced(start).startsWith(kCrlf))
        start += kCrlf.size();
    const qsizetype end = bytes.indexOf(kEndOfHeaders, start);

    // Only CRLF ends a line. Many HTTP readers also take a lone LF, or a CR followed by anything,
    // as the end of a line: such a header block reads differently from one reader to the next.
    const qsizetype scanned = end < 0 ? bytes.size() : end + kEndOfHeaders.size();
    for (qsizetype i = 0; i < scanned; ++i) {
        const bool bareLf = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        const bool bareCr = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n';
        if (bareLf || bareCr)
            return refused(400, QStringLiteral("The request's lines must end with CRLF."));
    }

    if (end < 0) {
        if (bytes.size() > limits.maxHeaderBytes)
            return refused(431, QStringLiteral("The request headers are too long."));
        return {}; // wait for the rest of the headers
    }

    const QList<QByteArray> lines = bytes.mid(start, end - start).split('\n');
    QByteArray requestLine = lines.first();
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);
    const QString lineProblem = requestLineProblem(requestLine);
    if (!lineProblem.isEmpty())
        return refused(400, lineProblem);

    const HeaderFacts facts = readHeaderFacts(lines);
    if (!facts.malformed.isEmpty())
        return refused(400, facts.malformed);
    if (facts.fields > limits.maxHeaderFields)
        return refused(431, QStringLiteral("The request has more than %1 headers.").arg(limits.maxHeaderFields));
    // Even two equal ones: HTTP readers refuse a repeat.
    if (facts.contentLengthCount > 1 || !facts.contentLengthValid)
        return refused(400, QStringLiteral("The request has an invalid Content-Length."));
    // Which of two would count is the reader's choice: the admission check and the answer must
    // never see different addresses or callers in one request.
    if (facts.hostCount > 1)
        return refused(400, QStringLiteral("The request has more than one Host header."));
    if (facts.authorizationCount > 1)
        return refused(400, QStringLiteral("The request has more than one Authorization header."));
    if (facts.appCheckCount > 1)
        return refused(400, QStringLiteral("The request has more than one X-Firebase-AppCheck header."));
    if (facts.chunked)
        return refused(411, QStringLiteral("The request body must have a declared length."));
    // Nothing here speaks another protocol on the connection.
    if (facts.upgrade)
        return refused(400, QStringLiteral("The server does not switch protocols."));
    // The only expectation HTTP defines; an HTTP/1.0 client's is ignored, as HTTP says.
    const bool http11 = requestLine.endsWith("HTTP/1.1");
    if (http11 && (facts.expectCount > 1 || (facts.expectCount == 1 && facts.expect != "100-continue")))
        return refused(417, QStringLiteral("The server meets no expectation other than 100-continue."));
    if (facts.contentLength > limits.maxBodyBytes)
        return refused(413, QStringLiteral("The request body is larger than %1 bytes.").arg(limits.maxBodyBytes));
    return Verdict{Verdict::Kind::Complete, 0, {}, end + kEndOfHeaders.size() + facts.contentLength, start,
                   facts.contentLength, http11 && facts.expectCount == 1};
}
} // namespace

// The buffer budget and the deadlines of every open connection, ordered by time. Each
// connection's share holds it too, so a share that outlives the gate can still let go of both.
struct RequestGate::State {
    struct Pool {
        qint64 limit = 0;
        qint64 reserved = 0;
    };
    // Header blocks on their way, the members' requests, those of callers not yet known.
    enum { kHeads, kMembers, kStrangers, kPools };
    Pool pools[kPools];
    std::chrono::milliseconds idleTimeout{0};
    std::multimap<Clock::time_point, Watched *> deadlines;
};

// A connection with a deadline: the end of its whole life (or of a refusal's grace period), and
// before its request is whole, the end of its current idle spell. It sits in the state's
// deadlines once, at the earlier of the two.
struct RequestGate::Watched {
    explicit Watched(std::shared_ptr<State> state)
        : state(std::move(state))
    {
    }
    virtual ~Watched() { unplace(); }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;

    // Past its deadline, which the server came to `late` after it was due: closes the connection,
    // or places it again.
    virtual void expire(Clock::duration late) = 0;

    void place()
    {
        unplace();
        const Clock::time_point at = idleUntil ? std::min(*idleUntil, lifeUntil) : lifeUntil;
        position = state->deadlines.emplace(at, this);
        placed = true;
    }
    void unplace()
    {
        if (placed)
            state->deadlines.erase(position);
        placed = false;
    }

    std::shared_ptr<State> state;
    Clock::time_point lifeUntil;
    std::optional<Clock::time_point> idleUntil;
    std::multimap<Clock::time_point, Watched *>::iterator position;
    bool placed = false;
};

// A connection's share of the buffer budget, as large as its socket may buffer; it goes back to
// the budget when the socket is destroyed, whoever owns the socket by then. Its deadlines go
// with it.
class RequestGate::Share final : public QObject, public Watched {
public:
    Share(std::shared_ptr<State> state, QTcpSocket *socket)
        : QObject(socket)
        , Watched(std::move(state))
        , m_socket(socket)
    {
    }
    ~Share() override { state->pools[m_pool].reserved -= m_bytes; }

    void expire(Clock::duration late) override
    {
        const Clock::time_point now = Clock::now();
        // Idle only for the time the server itself waited on it: bytes that arrived while it was
        // busy elsewhere, or a check it came to late, are not the client's silence.
        if (idleUntil && *idleUntil <= lifeUntil && now < lifeUntil) {
            int unread = 0;
#ifdef Q_OS_LINUX
            if (::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &unread) != 0)
                unread = 0;
#endif
            // A late look is made good once, for no longer than the idle time itself.
            constexpr auto kOnTime = std::chrono::milliseconds(50);
            const bool lateLook = late > kOnTime && lateCredit + late <= state->idleTimeout;
            if (unread > 0 || lateLook) {
                if (unread == 0)
                    lateCredit += late;
                idleUntil = now + (unread > 0 ? Clock::duration(state->idleTimeout) : late);
                place(); // the event loop reads what is there
                return;
            }
        }
        m_socket->abort();
    }

    // Grows or shrinks the share; false, changing nothing, when its budget has no room for it.
    bool resize(qint64 bytes)
    {
        State::Pool &pool = state->pools[m_pool];
        if (bytes > m_bytes && pool.reserved + (bytes - m_bytes) > pool.limit)
            return false;
        pool.reserved += bytes - m_bytes;
        m_bytes = bytes;
        return true;
    }
    // Takes `bytes` from another budget and gives back what it held; false, changing nothing,
    // when that budget has no room for them.
    bool moveTo(int poolIndex, qint64 bytes)
    {
        State::Pool &to = state->pools[poolIndex];
        if (to.reserved + bytes > to.limit)
            return false;
        state->pools[m_pool].reserved -= m_bytes;
        m_pool = poolIndex;
        to.reserved += bytes;
        m_bytes = bytes;
        return true;
    }

    qint64 bytes() const { return m_bytes; }

    qint64 requestBytes = -1; // known once the header block is read
    Clock::time_point connectionUntil; // the connection's own deadline, once its request is whole
    Clock::duration lateCredit{0};     // idle time given back for the server's late looks
    qint64 headStart = 0;     // where the request line starts, after any empty lines
    qint64 headEnd = 0;       // where the body starts

    // A large request, taken out of the socket as it arrives: its header block, then `taken`
    // bytes of its declared `bodyBytes`. The body's buffer grows with what arrives, never to
    // more than was declared.
    bool streamed = false;
    QByteArray head;
    QByteArray body;
    qint64 bodyBytes = 0;
    qint64 taken = 0;

private:
    QTcpSocket *m_socket;
    qint64 m_bytes = 0;
    int m_pool = State::kHeads;
};

// An accepted connection that has sent nothing yet, known only by its descriptor.
struct RequestGate::Waiting final : Watched {
    Waiting(std::shared_ptr<State> state, RequestGate *gate, qintptr handle, Clock::time_point acceptedAt)
        : Watched(std::move(state))
        , gate(gate)
        , handle(handle)
        , acceptedAt(acceptedAt)
    {
    }
    void expire(Clock::duration) override { gate->expireWaiting(handle); }

    RequestGate *gate;
    qintptr handle;
    Clock::time_point acceptedAt;
};

RequestGate::RequestGate(RequestLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_state(std::make_shared<State>())
    , m_sweep(new QTimer(this))
{
    m_state->pools[State::kHeads].limit = limits.maxHeadBytes;
    m_state->pools[State::kMembers].limit = limits.maxBufferedBytes;
    m_state->pools[State::kStrangers].limit = limits.maxStrangerBytes;
    m_state->idleTimeout = limits.idleTimeout;
    setListenBacklogSize(kListenBacklog);
    m_sweep->setSingleShot(true);
    m_sweep->setTimerType(Qt::PreciseTimer); // a look that comes late is counted as the server's wait
    connect(m_sweep, &QTimer::timeout, this, &RequestGate::sweep);
#ifdef Q_OS_LINUX
    m_waitingSet = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_waitingSet >= 0) {
        m_waitingNotifier = new QSocketNotifier(m_waitingSet, QSocketNotifier::Read, this);
        connect(m_waitingNotifier, &QSocketNotifier::activated, this, &RequestGate::wakeWaiting);
    }
#endif
}

RequestGate::~RequestGate()
{
    delete m_waitingNotifier;
#ifdef Q_OS_LINUX
    for (const auto &[handle, waiting] : m_waiting)
        ::close(int(handle));
    m_waiting.clear();
    if (m_waitingSet >= 0)
        ::close(m_waitingSet);
#endif
}

qint64 RequestGate::bufferedBytesReserved() const
{
    qint64 bytes = 0;
    for (const State::Pool &pool : m_state->pools)
        bytes += pool.reserved;
    return bytes;
}

qint64 RequestGate::strangerBytesReserved() const
{
    return m_state->pools[State::kStrangers].reserved;
}

void RequestGate::incomingConnection(qintptr handle)
{
    const Clock::time_point now = Clock::now();
#ifdef Q_OS_LINUX
    // Its request is there already, and this turn has room for it: it is read now.
    int arrived = 0;
    if (m_waitingSet >= 0 && m_readThisTurn < m_limits.requestsPerTurn && ::ioctl(int(handle), FIONREAD, &arrived) == 0
        && arrived > 0) {
        startTurn();
        ++m_readThisTurn;
        adopt(handle, now, true);
        return;
    }
    // Otherwise it waits in the set, where the event loop does not look at it, until it has sent
    // something and its turn comes.
    if (m_waitingSet >= 0) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = int(handle);
        if (::epoll_ctl(m_waitingSet, EPOLL_CTL_ADD, int(handle), &event) == 0) {
            auto waiting = std::make_unique<Waiting>(m_state, this, handle, now);
            waiting->lifeUntil = now + m_limits.connectionTimeout;
            waiting->idleUntil = now + m_limits.idleTimeout;
            waiting->place();
            m_waiting.emplace(handle, std::move(waiting));
            armSweep();
            return;
        }
    }
#endif
    adopt(handle, now, false);
}

// Connections in the set that sent their first bytes (or hung up) become sockets, at most
// limits.requestsPerTurn in one turn of the event loop: in a burst, those taken first are read and
// answered before the rest are even looked at. The others stay ready in the set, which wakes the
// event loop again on its next turn.
void RequestGate::wakeWaiting()
{
#ifdef Q_OS_LINUX
    constexpr int kAtOnce = 64;
    epoll_event events[kAtOnce];
    while (m_readThisTurn < m_limits.requestsPerTurn) {
        const int wanted = std::min(kAtOnce, m_limits.requestsPerTurn - m_readThisTurn);
        const int ready = ::epoll_wait(m_waitingSet, events, wanted, 0);
        if (ready <= 0)
            break;
        startTurn();
        m_readThisTurn += ready;
        for (int i = 0; i < ready; ++i)
            wake(events[i].data.fd);
        if (ready < wanted)
            break;
    }
#endif
}

void RequestGate::wake(qintptr handle)
{
    auto found = m_waiting.find(handle);
    if (found == m_waiting.end())
        return;
#ifdef Q_OS_LINUX
    ::epoll_ctl(m_waitingSet, EPOLL_CTL_DEL, int(handle), nullptr);
#endif
    const Clock::time_point acceptedAt = found->second->acceptedAt;
    m_waiting.erase(found);
    adopt(handle, acceptedAt, true);
}

void RequestGate::expireWaiting(qintptr handle)
{
#ifdef Q_OS_LINUX
    // It did send something, and waited for its turn: it is read now.
    int arrived = 0;
    if (::ioctl(int(handle), FIONREAD, &arrived) == 0 && arrived > 0) {
        wake(handle);
        return;
    }
    ::epoll_ctl(m_waitingSet, EPOLL_CTL_DEL, int(handle), nullptr);
    ::close(int(handle));
#endif
    m_waiting.erase(handle);
}

void RequestGate::adopt(qintptr handle, Clock::time_point acceptedAt, bool readNow)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });

    // Until its header block is read, a connection buffers no more than the longest one; the
    // budget is charged as the bytes arrive.
    const qint64 headerWindow = m_limits.maxHeaderBytes + kEndOfHeaders.size();
    auto *share = new Share(m_state, socket);
    share->lifeUntil = acceptedAt + m_limits.connectionTimeout;
    share->connectionUntil = share->lifeUntil;
    share->idleUntil = Clock::now() + m_limits.idleTimeout;
    share->place();
    armSweep();
    socket->setReadBufferSize(headerWindow);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, share] {
        share->idleUntil = Clock::now() + m_limits.idleTimeout;
        share->lateCredit = {};
        share->place();
        armSweep();
        inspect(socket, share);
    });
    // Bytes are waiting: read them in this turn rather than the next (the socket's readyRead runs
    // the inspection above). Only then, so that a socket with nothing to read is left as it is.
    if (readNow)
        socket->waitForReadyRead(0);
    else
        inspect(socket, share);
}

void RequestGate::inspect(QTcpSocket *socket, Share *share)
{
    if (share->streamed) {
        take(socket, share);
        return;
    }
    if (share->requestBytes < 0) {
        // Until its header block is read, a connection is charged for what it sent.
        if (!share->resize(socket->bytesAvailable())) {
            refuseBusy(socket, share);
            return;
        }
        // Peek only: the whole request stays in the socket until it is handed on.
        // Only what has arrived: a peek allocates as much as it is asked for.
        const qint64 window = std::min(socket->bytesAvailable(), m_limits.maxHeaderBytes + qint64(kEndOfHeaders.size()));
        const QByteArray peeked = socket->peek(window);
        const Verdict verdict = examine(peeked, m_limits);
        if (verdict.kind == Verdict::Kind::Incomplete)
            return;
        if (verdict.kind == Verdict::Kind::Refused) {
            refuse(socket, share, verdict.httpStatus, QStringLiteral("invalid-argument"), verdict.message);
            return;
        }
        // Who calls, and whether they may, is known from the header block: a caller who may not
        // is answered here, and nothing of the budget is set aside for a body that would only be
        // thrown away.
        const qint64 headEnd = verdict.requestBytes - verdict.bodyBytes;
        Budget budget = Budget::Members;
        if (m_admission) {
            Admitted admitted = m_admission(peeked.mid(verdict.headStart, headEnd - verdict.headStart), verdict.bodyBytes);
            if (admitted.refusal) {
                refuse(socket, share, std::move(*admitted.refusal), verdict.requestBytes - socket->bytesAvailable());
                return;
            }
            budget = admitted.budget;
        }
        const bool stranger = budget == Budget::Strangers;
        if (stranger && verdict.requestBytes - verdict.headStart > m_limits.maxStrangerRequestBytes) {
            refuse(socket, share, 413, QStringLiteral("invalid-argument"),
                   QStringLiteral("The request is larger than a caller without a member's credentials may send."),
                   verdict.requestBytes - socket->bytesAvailable());
            return;
        }
        // The whole request is set aside from its declared length, beside what the requests
        // admitted before it declared: one that does not fit is refused before any of its body
        // is read, so a burst is served as far as the budget goes, not refused part-way.
        // Setting it aside allocates nothing: its buffers still grow as its bytes arrive.
        if (!share->moveTo(stranger ? State::kStrangers : State::kMembers,
                           std::max(verdict.requestBytes, socket->bytesAvailable()))) {
            refuseBusy(socket, share, verdict.requestBytes - socket->bytesAvailable());
            return;
        }
        // A caller not yet known sends its body at once, or makes room for the next.
        if (stranger && verdict.bodyBytes > 0) {
            share->lifeUntil = std::min(share->lifeUntil, Clock::now() + m_limits.strangerBodyTimeout);
            share->place();
            armSweep();
        }
        // A client that waits to be asked sends its body once it is admitted, not before.
        if (verdict.expectsContinue && verdict.bodyBytes > 0 && socket->bytesAvailable() <= headEnd)
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        share->requestBytes = verdict.requestBytes;
        share->headStart = verdict.headStart;
        share->headEnd = headEnd;
        if (m_handler && verdict.bodyBytes > 0 && verdict.bodyBytes >= m_limits.workerBodyBytes) {
            share->streamed = true;
            share->head = socket->read(verdict.requestBytes - verdict.bodyBytes).mid(verdict.headStart);
            share->bodyBytes = verdict.bodyBytes;
            socket->setReadBufferSize(kStreamChunkBytes);
            take(socket, share);
            return;
        }
        if (socket->bytesAvailable() <= share->requestBytes)
            socket->setReadBufferSize(share->requestBytes); // nothing past the request is ever read
    }
    const qint64 buffered = socket->bytesAvailable();
    if (buffered > share->requestBytes)
        refuse(socket, share, 400, QStringLiteral("invalid-argument"), QStringLiteral("Send one request per connection."));
    else if (buffered == share->requestBytes)
        admit(socket, share);
}

// Moves what arrived of a large request's body out of the socket, into a buffer that grows as it
// fills; once it is whole, hands the request to the handler.
void RequestGate::take(QTcpSocket *socket, Share *share)
{
    const qint64 arrived = socket->bytesAvailable();
    const auto drop = [share] {
        share->head = QByteArray();
        share->body = QByteArray();
    };
    const qint64 wanted = share->taken + arrived;
    if (wanted > share->bodyBytes) {
        drop();
        refuse(socket, share, 400, QStringLiteral("invalid-argument"), QStringLiteral("Send one request per connection."));
        return;
    }
    // The buffer grows by half again, to no less than what has arrived and never past the
    // declared length, which the budget has set aside.
    qint64 capacity = share->body.capacity();
    if (wanted > capacity)
        capacity = std::min(share->bodyBytes, std::max(wanted, capacity + capacity / 2));
    if (arrived > 0) {
        try {
            if (capacity > share->body.capacity())
                share->body.reserve(capacity);
            share->body.resize(wanted);
        } catch (const std::bad_alloc &) {
            // The system has no memory for it: this request fails, the program goes on.
            drop();
            refuseBusy(socket, share);
            return;
        }
        const qint64 read = std::max<qint64>(0, socket->read(share->body.data() + share->taken, arrived));
        share->taken += read;
        share->body.resize(share->taken);
    }
    if (share->taken < share->bodyBytes)
        return;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    share->idleUntil.reset(); // answering may take longer; the connection's deadline still holds
    share->lifeUntil = share->connectionUntil;
    share->place();
    // Whatever the client sends after its request is never read.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    Request request{std::exchange(share->head, {}), std::exchange(share->body, {})};
    m_handler(socket, std::move(request));
}

void RequestGate::refuseBusy(QTcpSocket *socket, Share *share, qint64 bodyToCome)
{
    refuse(socket, share, 503, QStringLiteral("unavailable"), QStringLiteral("The local server is busy. Try again in a moment."),
           bodyToCome);
}

void RequestGate::refuse(QTcpSocket *socket, Share *share, int httpStatus, const QString &code, const QString &message,
                         qint64 bodyToCome)
{
    HttpReply reply{httpStatus, "application/json", {}, callable::errorBody(code, message)};
    if (httpStatus == 503)
        reply.headers.emplaceBack("Retry-After", "1");
    refuse(socket, share, std::move(reply), bodyToCome);
}

void RequestGate::refuse(QTcpSocket *socket, Share *share, HttpReply reply, qint64 bodyToCome)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write(reply.toBytes());
    if (bodyToCome > kStreamChunkBytes) {
        // A large body nobody wants (an upload refused at its header block) is not read: the
        // answer goes out and the connection is closed. A client still writing finds it reset
        // and reads the answer that came before; reading and throwing away megabytes for it
        // would take the server's time, and the system's buffers, from the admitted uploads.
        share->resize(0);
        socket->flush();
        socket->abort();
        return;
    }
    // Its share goes back at once: what it sends from now on is thrown away as it comes.
    share->resize(0);
    socket->setReadBufferSize(kStreamChunkBytes);
    // Discard the rest unread until the client, told to close, hangs up, or stops sending for a
    // short grace period. Closing while it still writes (an upload refused at its header block)
    // would reset the connection, and the client could lose the answer; a client that keeps
    // writing is closed at the connection's own deadline, but never sooner than the grace period.
    socket->skip(socket->bytesAvailable());
    const auto quietUntil = [] { return Clock::now() + kRefusalGracePeriod; };
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, share, quietUntil] {
        socket->skip(socket->bytesAvailable());
        share->idleUntil = quietUntil();
        share->place();
        armSweep();
    });
    share->idleUntil = quietUntil();
    share->lifeUntil = std::max(share->lifeUntil, *share->idleUntil);
    share->place();
    armSweep();
}

void RequestGate::admit(QTcpSocket *socket, Share *share)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    share->idleUntil.reset(); // answering may take longer; the connection's deadline still holds
    share->lifeUntil = share->connectionUntil;
    share->place();
    m_whole.push_back({socket, share});
    startTurn();
    handOver();
}

void RequestGate::release()
{
    m_held = false;
    if (m_whole.empty())
        return;
    startTurn();
    handOver();
}

void RequestGate::handOver()
{
    if (m_held) {
        if (!m_whole.empty() && m_whenHeld)
            m_whenHeld();
        return;
    }
    while (m_handedThisTurn < m_limits.requestsPerTurn && !m_whole.empty()) {
        const auto [socket, share] = m_whole.front();
        m_whole.pop_front();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue; // gone while it waited (its share with it)
        ++m_handedThisTurn;
        if (m_handler) {
            handToHandler(socket, share);
            continue;
        }
        disconnect(socket, nullptr, this, nullptr);
        addPendingConnection(socket);
        // Whoever took it (on pendingConnectionAvailable) may wait for readyRead: the request is whole.
        emit socket->readyRead();
    }
}

void RequestGate::handToHandler(QTcpSocket *socket, const Share *share)
{
    // Whatever the client sends after its request is never read.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    Request request;
    request.head = socket->read(share->headEnd).mid(share->headStart);
    request.body = socket->read(share->requestBytes - share->headEnd);
    m_handler(socket, std::move(request));
}

void RequestGate::startTurn()
{
    if (m_turnScheduled)
        return;
    // The counts start again once the event loop has run (and answered this turn's calls).
    m_turnScheduled = true;
    QMetaObject::invokeMethod(this, &RequestGate::nextTurn, Qt::QueuedConnection);
}

void RequestGate::nextTurn()
{
    m_turnScheduled = false;
    m_handedThisTurn = 0;
    m_readThisTurn = 0;
    // Connections ready in the waiting set are read now, before the last turn's writes go to the
    // disk: the calls of both turns share that sync.
    wakeWaiting();
    if (m_whole.empty())
        return;
    startTurn();
    handOver();
}

void RequestGate::sweep()
{
    const Clock::time_point now = Clock::now();
    auto &deadlines = m_state->deadlines;
    while (!deadlines.empty() && deadlines.begin()->first <= now) {
        // How long after its deadline the server came to it: it was busy for that long.
        const Clock::duration late = now - deadlines.begin()->first;
        Watched *due = deadlines.begin()->second;
        due->unplace();
        due->expire(late);
    }
    armSweep();
}

void RequestGate::armSweep()
{
    const auto &deadlines = m_state->deadlines;
    if (deadlines.empty())
        return; // a timer still set finds nothing and stops
    const Clock::time_point next = deadlines.begin()->first;
    if (m_sweep->isActive() && m_sweepAt <= next)
        return; // it fires in time, and looks again then
    m_sweepAt = next;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    m_sweep->start(std::max(wait, std::chrono::milliseconds(0)));
}

} // namespace server
