/*
 * Keeps a pool of HTTP/1.x connections for each thread and runs one request and its reply over a
 * connection. A socket comes from takeIdle() or open(), carries an HttpExchange, and goes back
 * through putIdle() or discard(), both of which wake the first HttpConnectionWaiter in that
 * origin's line. m_open counts idle and busy connections alike, so a connection that was opened
 * must be discarded once in the end. The exchange moves from Connecting to Finished as the
 * socket's signals arrive, and emits done() once with its outcome.
 */
#include "src/core/firebase/http_exchange.h"

#include "src/core/async/signal_or_timeout.h"

#include <QHash>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include <algorithm>

namespace {

// A reply's status line and headers together stay under this.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// A Content-Length value: decimal digits only, no sign or spaces, at most 18 of them.
std::optional<qint64> decimalLength(QByteArrayView text)
{
    // Eighteen digits stay below 10^18, which a qint64 holds, so the sum below needs no overflow
    // check.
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

// The body's length from every Content-Length of a reply: none when it has none. Repeats (and
// lists) of one value are that value, as a proxy may repeat it; a value that is not a length, or
// two that differ, leave the body's end unknown, and the reply is refused.
std::optional<std::optional<qint64>> declaredLength(const HttpReplyData &reply)
{
    std::optional<qint64> length;
    for (const auto &[name, value] : reply.headers) {
        if (name != "content-length")
            continue;
        // Lists and repeated headers go through the same test: "12, 12" gives 12 and "12, 13" is
        // refused. An empty value is refused too, because splitting it yields one empty item.
        for (const QByteArray &item : value.split(',')) {
            const std::optional<qint64> one = decimalLength(item.trimmed());
            if (!one || (length && *length != *one))
                return std::nullopt;
            length = one;
        }
    }
    // The result has two levels. An empty outer value, returned above, means the headers are
    // unusable; a set outer value around an empty inner one means no Content-Length was sent.
    // parseHead() fails the first and reads the second until the connection closes.
    return length;
}

// A chunk-size line: hexadecimal digits only (no "0x", no sign), then at most an extension after
// ";"; none otherwise, or past 15 digits.
std::optional<qint64> chunkSize(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype digits = 0;
    qint64 size = 0;
    for (; digits < line.size() && digits <= 15; ++digits) {
        const char c = line[digits];
        const int value = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (value < 0)
            break;
        size = size * 16 + value;
    }
    // Fifteen hexadecimal digits are 60 bits, so an accepted size fits in a qint64. For example,
    // "1a;x" stops at the semicolon after two digits and gives 1 * 16 + 10 = 26.
    if (digits == 0 || digits > 15)
        return std::nullopt;
    QByteArrayView rest = line.sliced(digits);
    while (rest.startsWith(' ') || rest.startsWith('\t'))
        rest = rest.sliced(1);
    if (!rest.isEmpty() && !rest.startsWith(';'))
        return std::nullopt;
    return size;
}

bool isLive(QAbstractSocket *socket)
{
    // Unread bytes on an idle connection belong to no request; if it were used again, they would
    // be parsed as the start of the next reply.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0)
        return false;
    // The event loop may not have seen yet what the peer did while the connection sat idle: a
    // close, a reset or stray bytes. A poll that does not wait brings it in now.
    socket->waitForReadyRead(0);
    return socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0;
}

} // namespace

// The match is exact and parseHead() stores names in lower case, so ask with a lower-case name.
// The first of several equal headers wins; a missing header and an empty one both give empty
// bytes.
QByteArray HttpReplyData::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return {};
}

// The mutex guards the table, which all threads share; a pool itself has no lock and belongs to
// its thread. The reference must therefore not be used from another thread, nor kept past the
// thread's end.
HttpConnectionPool &HttpConnectionPool::forThisThread()
{
    static QMutex mutex;
    static auto *pools = new QHash<QThread *, HttpConnectionPool *>(); // for the process's life
    QMutexLocker lock(&mutex);
    QThread *thread = QThread::currentThread();
    if (HttpConnectionPool *pool = pools->value(thread))
        return *pool;
    auto *pool = new HttpConnectionPool;
    pools->insert(thread, pool);
    // A thread's pool ends with the thread, in it; the main thread's stays to the end.
    QObject::connect(thread, &QThread::finished, pool, [thread, pool] {
        {
            QMutexLocker lock(&mutex);
            pools->remove(thread);
        }
        // Outside the lock: the destructor aborts sockets, and a handler that then called
        // forThisThread() would wait for a mutex its own thread holds.
        delete pool;
    }, Qt::DirectConnection);
    return *pool;
}

HttpConnectionWaiter::HttpConnectionWaiter(HttpConnectionPool *pool, QString origin)
    : m_pool(pool), m_origin(std::move(origin))
{
}

// Passes an unused wake-up on. wakeNext() wakes one waiter per call, so one destroyed after it was
// woken but before it claimed anything would leave the others waiting although there is room.
// m_pool is null when the pool went first.
HttpConnectionWaiter::~HttpConnectionWaiter()
{
    *m_alive = false; // a resumption still on its way goes nowhere
    if (!m_pool)
        return;
    m_pool->leave(this);
    if (m_state == State::Woken && !m_claimed)
        m_pool->wakeNext(m_origin);
}

// Only the first settlement counts: a woken waiter cannot expire later, nor an expired one be
// woken. Without a handle just the state is recorded. std::exchange empties m_handle, so it is
// passed on only once.
void HttpConnectionWaiter::settle(State state)
{
    if (m_state != State::Waiting)
        return;
    m_state = state;
    if (!m_handle)
        return;
    // Never inside the pool's own work: the resumed call may take or give back connections.
    (new signal_or_timeout_detail::Resumer(std::exchange(m_handle, {}), m_alive))->deleteLater();
}

HttpConnectionPool::HttpConnectionPool() : m_expiry(new QTimer(this))
{
    m_expiry->setSingleShot(true);
    m_expiry->setTimerType(Qt::PreciseTimer);
    connect(m_expiry, &QTimer::timeout, this, &HttpConnectionPool::expireDue);
}

// Enters the waiter in its origin's line and in the deadlines of all origins, and keeps its
// iterator in each so that leave() needs no search. With `first` it goes ahead of those already
// waiting. The caller owns the waiter; the pool holds plain pointers, which the waiter's
// destructor takes out.
std::unique_ptr<HttpConnectionWaiter> HttpConnectionPool::wait(const QString &origin,
                                                               HttpConnectionWaiter::Clock::time_point deadline, bool first)
{
    std::unique_ptr<HttpConnectionWaiter> waiter(new HttpConnectionWaiter(this, origin));
    auto &line = m_waiting[origin];
    waiter->m_place = line.insert(first ? line.begin() : line.end(), waiter.get());
    // Deadlines mostly come in order: the hint makes the insertion constant work then.
    waiter->m_expiry = m_deadlines.emplace_hint(m_deadlines.end(), deadline, waiter.get());
    ++m_lineSteps;
    // Only a new earliest deadline changes the timer; otherwise it is already set for an earlier
    // one.
    if (*waiter->m_expiry == m_deadlines.begin())
        scheduleExpiry();
    return waiter;
}

// May be called again for the same waiter: each iterator is reset once its entry is erased, as
// erasing through it twice would be undefined. The waiter's destructor relies on this after
// wakeNext() or expireDue() has already removed it.
void HttpConnectionPool::leave(HttpConnectionWaiter *waiter)
{
    if (waiter->m_place) {
        const auto found = m_waiting.find(waiter->m_origin);
        if (found != m_waiting.end()) {
            found->second.erase(*waiter->m_place);
            if (found->second.empty())
                m_waiting.erase(found);
        }
        waiter->m_place.reset();
        ++m_lineSteps;
    }
    if (waiter->m_expiry) {
        // The timer may still be set for this deadline; it then finds nothing due and moves on.
        m_deadlines.erase(*waiter->m_expiry);
        waiter->m_expiry.reset();
        ++m_lineSteps;
    }
}

void HttpConnectionPool::wakeNext(const QString &origin)
{
    const auto found = m_waiting.find(origin);
    if (found == m_waiting.end() || found->second.empty())
        return;
    HttpConnectionWaiter *next = found->second.front();
    // Removed before it settles, so another wakeNext() before it resumes reaches the following
    // waiter, and its deadline can no longer expire it.
    leave(next);
    ++m_wakeups;
    next->settle(HttpConnectionWaiter::State::Woken);
}

void HttpConnectionPool::expireDue()
{
    const auto now = HttpConnectionWaiter::Clock::now();
    // leave() removes the front entry in each pass, so the loop ends. With deadlines at 10, 12 and
    // 30 ms and the clock at 12 ms, the first two expire and the timer is set for the remaining 18
    // ms.
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        HttpConnectionWaiter *waiter = m_deadlines.begin()->second;
        leave(waiter);
        waiter->settle(HttpConnectionWaiter::State::Expired);
    }
    scheduleExpiry();
}

void HttpConnectionPool::scheduleExpiry()
{
    if (m_deadlines.empty()) {
        m_expiry->stop();
        return;
    }
    using namespace std::chrono;
    // Rounded up: with 0.4 ms left, rounding down would fire the timer before the deadline, with
    // nothing due. A deadline already past gives a negative value, raised to 0 below.
    const auto left = ceil<milliseconds>(m_deadlines.begin()->first - HttpConnectionWaiter::Clock::now());
    m_expiry->start(std::max(left, milliseconds(0)));
}

HttpConnectionPool::~HttpConnectionPool()
{
    // Calls still waiting wake up and find the pool gone.
    m_deadlines.clear();
    // The lines are moved out first, so m_waiting is already empty while the waiters settle.
    // Clearing m_pool keeps a waiter's destructor from reaching into the destroyed pool.
    for (auto &[origin, line] : std::exchange(m_waiting, {})) {
        for (HttpConnectionWaiter *waiter : line) {
            waiter->m_place.reset();
            waiter->m_expiry.reset();
            waiter->m_pool = nullptr;
            waiter->settle(HttpConnectionWaiter::State::PoolGone);
        }
    }
    // Every connection, busy ones too, ends while its socket is whole: a call on it fails now
    // instead of waiting for ever on a socket that is being destroyed.
    for (QAbstractSocket *socket : findChildren<QAbstractSocket *>(Qt::FindDirectChildrenOnly)) {
        // Cuts only the pool's own handlers, so no drop from putIdle() is triggered during
        // destruction. An HttpExchange on the socket stays connected and learns of the abort
        // through onClosed().
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
}

// Fills in the default port so that equal targets share a key: an https URL without a port and one
// with port 443 both end in ":443". Path and query play no part.
QString HttpConnectionPool::originOf(const QUrl &url)
{
    const bool tls = url.scheme() == QStringLiteral("https");
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':')
        + QString::number(url.port(tls ? 443 : 80));
}

// Tries the most recently parked connection first and discards dead ones until a live one turns
// up. Null means that none is left. The returned socket stays counted in m_open.
QAbstractSocket *HttpConnectionPool::takeIdle(const QString &origin)
{
    auto found = m_idle.find(origin);
    if (found == m_idle.end())
        return nullptr;
    auto &sockets = found->second;
    while (!sockets.empty()) {
        QPointer<QAbstractSocket> socket = sockets.back();
        sockets.pop_back();
        if (!socket)
            continue;
        // The handlers set by putIdle() treat incoming bytes as a reason to drop the connection;
        // left in place, they would react to the next reply.
        QObject::disconnect(socket.data(), nullptr, this, nullptr);
        if (isLive(socket))
            return socket.data();
        discard(origin, socket.data());
    }
    return nullptr;
}

// Counts the connection before it is established, so hasRoom() sees attempts in progress too; the
// limit itself is not checked here. The socket is returned while still connecting, and a failed
// attempt must also go to discard() to give its place back.
QAbstractSocket *HttpConnectionPool::open(const QUrl &url)
{
    const QString origin = originOf(url);
    ++m_open[origin];
    const bool tls = url.scheme() == QStringLiteral("https");
#if QT_CONFIG(ssl)
    if (tls) {
        auto *socket = new QSslSocket(this);
        socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        return socket;
    }
#endif
    auto *socket = new QTcpSocket(this);
    // The error is queued so that an HttpExchange created on the returned socket is already
    // listening when it is emitted.
    if (tls) {
        // Without TLS support nothing is sent in the clear: the connection fails as refused.
        QMetaObject::invokeMethod(socket, [socket] { emit socket->errorOccurred(QAbstractSocket::SslInternalError); },
                                  Qt::QueuedConnection);
        return socket;
    }
    socket->connectToHost(url.host(), quint16(url.port(80)));
    return socket;
}

bool HttpConnectionPool::hasRoom(const QString &origin) const
{
    const auto found = m_open.find(origin);
    return found == m_open.end() || found->second < kMaxPerOrigin;
}

void HttpConnectionPool::putIdle(const QString &origin, QAbstractSocket *socket)
{
    m_idle[origin].push_back(socket);
    const QPointer<QAbstractSocket> guard(socket);
    // Runs from the event loop, when the socket may be gone, so it holds a QPointer and its own
    // copy of the origin.
    const auto drop = [this, origin, guard] {
        if (!guard)
            return;
        auto &sockets = m_idle[origin];
        const auto it = std::find(sockets.begin(), sockets.end(), guard);
        // takeIdle() may have taken the socket after this drop was queued; it is then in use and
        // must be left alone.
        if (it == sockets.end())
            return;
        sockets.erase(it);
        discard(origin, guard.data());
    };
    // A peer that closes an idle connection (or writes into it) frees its place at once.
    connect(socket, &QAbstractSocket::disconnected, this, drop, Qt::QueuedConnection);
    connect(socket, &QAbstractSocket::readyRead, this, drop, Qt::QueuedConnection);
    wakeNext(origin);
}

// Closes the connection and gives its place back; a null socket still lowers the count. The
// wake-up comes after that, since the freed place is what the next waiter can use. deleteLater()
// allows a call from one of the socket's own signals.
void HttpConnectionPool::discard(const QString &origin, QAbstractSocket *socket)
{
    if (socket) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    auto found = m_open.find(origin);
    if (found != m_open.end() && --found->second <= 0)
        m_open.erase(found);
    wakeNext(origin);
}

// Several signals can report the same end of a connection, so they all lead to onClosed(). The
// first one finishes the exchange, and finish() cuts the rest.
HttpExchange::HttpExchange(QAbstractSocket *socket, bool reused, qint64 maxBody)
    : m_socket(socket), m_reused(reused), m_maxBody(maxBody)
{
    connect(socket, &QAbstractSocket::connected, this, &HttpExchange::onConnected);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onClosed);
    // An abort while connecting says nothing else.
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onClosed();
    });
    connect(socket, &QAbstractSocket::bytesWritten, this, [this](qint64 bytes) { m_bytesSent += bytes; });
}

// On a socket still connecting, call this before the event loop runs again: onConnected() acts
// once and sends whatever m_request holds by then.
void HttpExchange::start(QByteArray request)
{
    m_request = std::move(request);
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        onConnected();
}

void HttpExchange::onConnected()
{
    if (m_stage != Stage::Connecting || !m_socket)
        return;
    m_stage = Stage::Head;
    if (!m_reused) // a kept-alive connection has it already
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // On a QSslSocket, connected() comes before the handshake is done; Qt queues what is written
    // here and sends it encrypted afterwards.
    m_socket->write(m_request);
    m_request.clear();
}

void HttpExchange::onReadyRead()
{
    if (!m_socket || m_stage == Stage::Finished)
        return;
    // A body's bytes go straight into the body, without passing through the buffer.
    if ((m_stage == Stage::Length || m_stage == Stage::UntilClose) && m_pos == m_buffer.size()) {
        qint64 wanted = m_socket->bytesAvailable();
        // Reading stops at the declared end. Surplus bytes stay in the socket, where isLive()
        // finds them before the connection is used again.
        if (m_stage == Stage::Length)
            wanted = std::min(wanted, m_remaining);
        if (wanted <= 0)
            return;
        QByteArray &body = m_reply.body;
        if (body.size() + wanted > m_maxBody)
            return finish(Outcome::Oversize);
        const qsizetype at = body.size();
        // Doubling keeps a body of unknown length from being copied at every read: with capacity
        // 100, 90 bytes held and 20 wanted, it reserves 200, not 110.
        if (body.capacity() < at + wanted)
            body.reserve(std::max<qsizetype>(at + qsizetype(wanted), 2 * body.capacity()));
        body.resize(at + qsizetype(wanted));
        const qint64 read = m_socket->read(body.data() + at, wanted);
        // read() may return less than asked, or -1; the body is cut back to the bytes that really
        // arrived.
        body.resize(at + qsizetype(std::max<qint64>(read, 0)));
        if (read <= 0)
            return;
        m_anyReply = true;
        if (m_stage == Stage::Length) {
            m_remaining -= read;
            if (m_remaining == 0)
                finish(Outcome::Replied);
        }
        return;
    }
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_anyReply = true;
    m_buffer.append(bytes);
    parse();
}

void HttpExchange::onClosed()
{
    if (m_stage == Stage::Finished)
        return;
    // The last bytes can arrive together with the close. They are read first, as they may complete
    // the reply.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        onReadyRead();
        if (m_stage == Stage::Finished)
            return;
    }
    // With no declared length, the close is what marks the end of the body, so it counts as
    // success here.
    if (m_stage == Stage::UntilClose) {
        m_keepAlive = false;
        finish(Outcome::Replied);
        return;
    }
    // The total is what arrived plus what is still due: 300 bytes held and 700 remaining read as
    // "300 of 1000".
    if (m_stage == Stage::Length)
        return finish(Outcome::Failed, QStringLiteral("The reply was cut short (%1 of %2 bytes).")
                                           .arg(m_reply.body.size())
                                           .arg(m_reply.body.size() + m_remaining));
    QString text = m_socket ? m_socket->errorString() : QString();
    if (text.isEmpty() || (m_socket && m_socket->error() == QAbstractSocket::UnknownSocketError))
        text = QStringLiteral("The connection was closed before the reply was complete.");
    finish(Outcome::Failed, text);
}

// The first outcome stands; later calls do nothing. Everything is stored before done() is emitted,
// so a receiver can read it at once. It must not delete the exchange directly, because parse()
// still reads members after this returns.
void HttpExchange::finish(Outcome outcome, QString error)
{
    if (m_stage == Stage::Finished)
        return;
    m_stage = Stage::Finished;
    m_outcome = outcome;
    m_error = std::move(error);
    if (m_socket)
        QObject::disconnect(m_socket.data(), nullptr, this, nullptr);
    emit done();
}

void HttpExchange::appendBody(const char *data, qsizetype size)
{
    if (m_reply.body.size() + size > m_maxBody)
        return finish(Outcome::Oversize);
    m_reply.body.append(data, size);
}

// Each pass handles one stage, and the loop goes on while the position or the stage changes. If
// the buffer holds a 103 head and the real one, the stage stays Head after the first pass but
// m_pos has moved, so the second head is parsed too.
void HttpExchange::parse()
{
    for (;;) {
        const qsizetype before = m_pos;
        const Stage stage = m_stage;
        switch (m_stage) {
        case Stage::Connecting:
        case Stage::Finished:
            return;
        case Stage::Head:
            if (!parseHead())
                return;
            break;
        case Stage::Length: {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_buffer.size() - m_pos));
            m_reply.body.append(m_buffer.constData() + m_pos, take);
            m_pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                finish(Outcome::Replied);
            break;
        }
        case Stage::UntilClose:
            appendBody(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            m_pos = m_buffer.size();
            break;
        case Stage::Chunked:
            if (!parseChunks())
                return;
            break;
        }
        // Emptying the used-up buffer also lets onReadyRead() read the rest of a body straight
        // from the socket.
        if (m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
        if (m_stage == Stage::Finished || (m_pos == before && m_stage == stage))
            return;
    }
}

// Returns true when parse() can go on, and false when more bytes are needed or the exchange has
// finished. Nothing is consumed until the blank line has arrived, so a partial head is simply
// searched again.
bool HttpExchange::parseHead()
{
    const QByteArrayView rest(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
    qsizetype end = -1;
    qsizetype skip = 0;
    const qsizetype crlf = rest.indexOf("\r\n\r\n");
    const qsizetype lf = rest.indexOf("\n\n");
    // Both line endings are accepted and the earlier blank line wins. With "\r\n\r\n" at 120 and
    // "\n\n" at 400, inside the body, the head ends at 120 and 4 bytes are skipped.
    if (crlf >= 0 && (lf < 0 || crlf + 1 <= lf)) {
        end = crlf;
        skip = 4;
    } else if (lf >= 0) {
        end = lf;
        skip = 2;
    }
    if (end < 0) {
        if (rest.size() > kMaxHeadBytes)
            finish(Outcome::Failed, QStringLiteral("The reply's headers are too large."));
        return false;
    }
    if (end > kMaxHeadBytes) {
        finish(Outcome::Failed, QStringLiteral("The reply's headers are too large."));
        return false;
    }
    const QList<QByteArray> lines = QByteArray(rest.data(), end).split('\n');
    m_pos += end + skip;

    const QByteArray statusLine = lines.front().trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    bool numeric = false;
    const int status = parts.size() >= 2 ? parts[1].toInt(&numeric) : 0;
    if (!statusLine.startsWith("HTTP/1.") || !numeric || status < 100 || status > 999) {
        finish(Outcome::Failed, QStringLiteral("The reply is not HTTP."));
        return false;
    }
    m_reply.status = status;
    // Drops the headers of an interim reply, which must not mix with those of the real one.
    m_reply.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        m_reply.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    // Interim replies (102 Processing, 103 Early Hints, a 100 Continue nobody asked for) precede
    // the real one; 101 would switch protocols, which no call asks for.
    if (status >= 100 && status < 200 && status != 101)
        return true;

    const QByteArray connection = m_reply.header("connection").toLower();
    // HTTP/1.1 connections persist unless told to close; older ones persist only when the reply
    // says keep-alive.
    m_keepAlive = statusLine.startsWith("HTTP/1.1") ? !connection.contains("close") : connection.contains("keep-alive");
    // These replies have no body whatever their headers declare, so waiting for one would hang the
    // call.
    if (status == 101 || status == 204 || status == 304) {
        m_keepAlive = m_keepAlive && status != 101;
        finish(Outcome::Replied);
        return false;
    }
    // Tested before Content-Length, because chunked coding overrides it when a reply carries both.
    if (m_reply.header("transfer-encoding").toLower().contains("chunked")) {
        m_stage = Stage::Chunked;
        return true;
    }
    const std::optional<std::optional<qint64>> length = declaredLength(m_reply);
    if (!length) {
        finish(Outcome::Failed, QStringLiteral("The reply's length is not one number."));
        return false;
    }
    if (!*length) {
        m_stage = Stage::UntilClose;
        m_keepAlive = false;
        return true;
    }
    const qint64 declared = **length;
    // Refused before the reserve below, so a huge declared length allocates nothing.
    if (declared > m_maxBody) {
        finish(Outcome::Oversize);
        return false;
    }
    m_reply.body.reserve(qsizetype(declared));
    m_remaining = declared;
    m_stage = Stage::Length;
    // No further bytes will come to trigger a read, so an empty body has to finish here.
    if (declared == 0)
        finish(Outcome::Replied);
    return true;
}

// m_inChunkData, m_inTrailers and m_remaining persist between calls, so a reply may be split at
// any byte. For "5\r\nhello\r\n0\r\n\r\n" it reads size 5, copies "hello", skips the line break,
// takes size 0 as the start of the trailers and finishes at the blank line.
bool HttpExchange::parseChunks()
{
    for (;;) {
        if (m_inChunkData) {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_buffer.size() - m_pos));
            m_reply.body.append(m_buffer.constData() + m_pos, take);
            m_pos += take;
            m_remaining -= take;
            if (m_remaining > 0)
                return false;
            // The chunk's data ends with a line break.
            const QByteArrayView rest(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            // If the line break has not fully arrived, the next call comes back with m_remaining
            // at 0, copies nothing and tests again.
            if (rest.startsWith("\r\n"))
                m_pos += 2;
            else if (rest.startsWith("\n"))
                m_pos += 1;
            else if (rest.size() < 2)
                return false;
            else {
                finish(Outcome::Failed, QStringLiteral("The reply's chunks are malformed."));
                return false;
            }
            m_inChunkData = false;
            continue;
        }
        const qsizetype eol = m_buffer.indexOf('\n', m_pos);
        if (eol < 0) {
            if (m_buffer.size() - m_pos > kMaxHeadBytes)
                finish(Outcome::Failed, QStringLiteral("The reply's chunks are malformed."));
            return false;
        }
        const QByteArrayView line(m_buffer.constData() + m_pos, eol - m_pos);
        m_pos = eol + 1;
        // Trailer lines are read past and dropped; only the blank line after them completes the
        // reply.
        if (m_inTrailers) {
            if (line.trimmed().isEmpty()) {
                finish(Outcome::Replied);
                return false;
            }
            continue;
        }
        const std::optional<qint64> chunk = chunkSize(line);
        if (!chunk) {
            finish(Outcome::Failed, QStringLiteral("The reply's chunks are malformed."));
            return false;
        }
        const qint64 size = *chunk;
        if (size == 0) {
            m_inTrailers = true;
            continue;
        }
        // Checked on the announced size, before its data arrives: with a limit of 1000 and 900
        // bytes held, a chunk of 100 passes and one of 101 does not.
        if (m_reply.body.size() + size > m_maxBody) {
            finish(Outcome::Oversize);
            return false;
        }
        m_remaining = size;
        m_inChunkData = true;
    }
}
