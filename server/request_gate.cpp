#include "server/request_gate.h"

#include "server/callable_protocol.h"
#include "server/http_reply.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace server {
namespace {
constexpr QByteArrayView kCrlf = "\r\n";
constexpr QByteArrayView kEndOfHeaders = "\r\n\r\n";
constexpr std::chrono::milliseconds kRefusalGracePeriod{5000};
// What a socket carrying a large body buffers before the gate takes it out.
constexpr qint64 kStreamChunkBytes = 1024 * 1024;
constexpr char kDeadlineName[] = "deadline";
constexpr char kIdleName[] = "idle";

struct Verdict {
    enum class Kind { Incomplete, Refused, Complete };
    Kind kind = Kind::Incomplete;
    int httpStatus = 0;
    QString message;
    qint64 requestBytes = 0; // empty lines before it, header block and body
    qint64 headStart = 0;    // where the request line starts, after any empty lines
    qint64 bodyBytes = 0;
};

Verdict refused(int httpStatus, const QString &message)
{
    return Verdict{Verdict::Kind::Refused, httpStatus, message};
}

struct HeaderFacts {
    bool chunked = false;
    bool upgrade = false;
    int contentLengthCount = 0;
    bool contentLengthValid = true;
    qint64 contentLength = 0;
};

HeaderFacts readHeaderFacts(const QList<QByteArray> &lines)
{
    HeaderFacts facts;
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 0 is the request line
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            ++facts.contentLengthCount;
            bool ok = false;
            facts.contentLength = value.toLongLong(&ok);
            facts.contentLengthValid = facts.contentLengthValid && ok && facts.contentLength >= 0;
        } else if (name == "transfer-encoding") {
            facts.chunked = true; // any transfer coding leaves the length open
        } else if (name == "upgrade") {
            facts.upgrade = true;
        }
    }
    return facts;
}

bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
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
    return {};
}

// Reads the start of a connection's bytes the way the HTTP server will, and says whether it holds
// one acceptable request, and how long that request is.
Verdict examine(const QByteArray &bytes, const RequestLimits &limits)
{
    qsizetype start = 0;
    while (QByteArrayView(bytes).sliced(start).startsWith(kCrlf))
        start += kCrlf.size();
    const qsizetype end = bytes.indexOf(kEndOfHeaders, start);

    // Only CRLF ends a line. The HTTP parser also takes a lone LF, or a CR followed by anything,
    // as the end of a line, so such a header block could hold headers the gate never saw.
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
    if (facts.contentLengthCount > 1 || !facts.contentLengthValid)
        return refused(400, QStringLiteral("The request has an invalid Content-Length."));
    if (facts.chunked)
        return refused(411, QStringLiteral("The request body must have a declared length."));
    // The HTTP server would hand the connection over to another protocol, and nothing answers.
    if (facts.upgrade)
        return refused(400, QStringLiteral("The server does not switch protocols."));
    if (facts.contentLength > limits.maxBodyBytes)
        return refused(413, QStringLiteral("The request body is larger than %1 bytes.").arg(limits.maxBodyBytes));
    return Verdict{Verdict::Kind::Complete, 0, {}, end + kEndOfHeaders.size() + facts.contentLength, start, facts.contentLength};
}
} // namespace

struct RequestGate::Budget {
    qint64 limit = 0;
    qint64 reserved = 0;
};

// A connection's share of the buffer budget, as large as its socket may buffer; it goes back to
// the budget when the socket is destroyed, whoever owns the socket by then.
class RequestGate::Share final : public QObject {
public:
    Share(std::shared_ptr<Budget> budget, QTcpSocket *socket)
        : QObject(socket)
        , m_budget(std::move(budget))
    {
    }
    ~Share() override { m_budget->reserved -= m_bytes; }

    // Grows or shrinks the share; false, changing nothing, when the budget has no room for it.
    bool resize(qint64 bytes)
    {
        if (bytes > m_bytes && m_budget->reserved + (bytes - m_bytes) > m_budget->limit)
            return false;
        m_budget->reserved += bytes - m_bytes;
        m_bytes = bytes;
        return true;
    }

    qint64 requestBytes = -1; // known once the header block is read

    // A large request, taken out of the socket as it arrives: its header block, then `taken`
    // bytes of its body.
    bool streamed = false;
    QByteArray head;
    QByteArray body;
    qint64 taken = 0;

private:
    std::shared_ptr<Budget> m_budget;
    qint64 m_bytes = 0;
};

RequestGate::RequestGate(RequestLimits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
    , m_budget(std::make_shared<Budget>(Budget{limits.maxBufferedBytes, 0}))
{
    setListenBacklogSize(kListenBacklog);
}

RequestGate::~RequestGate() = default;

qint64 RequestGate::bufferedBytesReserved() const
{
    return m_budget->reserved;
}

void RequestGate::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    auto *deadline = new QTimer(socket);
    deadline->setObjectName(QLatin1StringView(kDeadlineName));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
    deadline->start(m_limits.connectionTimeout);
    auto *idle = new QTimer(socket);
    idle->setObjectName(QLatin1StringView(kIdleName));
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    idle->start(m_limits.idleTimeout);
    connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });

    // Until its header block is read, a connection buffers no more than the longest one; the
    // budget is charged as the bytes arrive.
    const qint64 headerWindow = m_limits.maxHeaderBytes + kEndOfHeaders.size();
    auto *share = new Share(m_budget, socket);
    socket->setReadBufferSize(headerWindow);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, share, idle] {
        idle->start(m_limits.idleTimeout);
        inspect(socket, share);
    });
    inspect(socket, share);
}

void RequestGate::inspect(QTcpSocket *socket, Share *share)
{
    if (share->streamed) {
        take(socket, share);
        return;
    }
    if (!share->resize(socket->bytesAvailable())) {
        refuse(socket, 503, QStringLiteral("unavailable"), QStringLiteral("The local server is busy. Try again in a moment."));
        return;
    }
    if (share->requestBytes < 0) {
        // Peek only: the HTTP server must still find the whole request in the socket.
        // Only what has arrived: a peek allocates as much as it is asked for.
        const qint64 window = std::min(socket->bytesAvailable(), m_limits.maxHeaderBytes + qint64(kEndOfHeaders.size()));
        const Verdict verdict = examine(socket->peek(window), m_limits);
        if (verdict.kind == Verdict::Kind::Incomplete)
            return;
        if (verdict.kind == Verdict::Kind::Refused) {
            refuse(socket, verdict.httpStatus, QStringLiteral("invalid-argument"), verdict.message);
            return;
        }
        share->requestBytes = verdict.requestBytes;
        if (m_large && verdict.bodyBytes > 0 && verdict.bodyBytes >= m_limits.workerBodyBytes) {
            share->streamed = true;
            share->head = socket->read(verdict.requestBytes - verdict.bodyBytes).mid(verdict.headStart);
            // Its pages are touched only as the bytes arrive.
            share->body = QByteArray(verdict.bodyBytes, Qt::Uninitialized);
            socket->setReadBufferSize(kStreamChunkBytes);
            take(socket, share);
            return;
        }
        if (socket->bytesAvailable() <= share->requestBytes)
            socket->setReadBufferSize(share->requestBytes); // nothing past the request is ever read
    }
    const qint64 buffered = socket->bytesAvailable();
    if (buffered > share->requestBytes)
        refuse(socket, 400, QStringLiteral("invalid-argument"), QStringLiteral("Send one request per connection."));
    else if (buffered == share->requestBytes)
        admit(socket);
}

// Moves what arrived of a large request's body out of the socket, into the buffer the request
// has reserved; once it is whole, hands the request to the large-request handler.
void RequestGate::take(QTcpSocket *socket, Share *share)
{
    const qint64 arrived = socket->bytesAvailable();
    const auto drop = [share] {
        share->head = QByteArray();
        share->body = QByteArray();
    };
    if (share->taken + arrived > share->body.size()) {
        drop();
        refuse(socket, 400, QStringLiteral("invalid-argument"), QStringLiteral("Send one request per connection."));
        return;
    }
    // The budget is charged for what the request holds, as it fills.
    if (!share->resize(share->head.size() + share->taken + arrived)) {
        drop();
        refuse(socket, 503, QStringLiteral("unavailable"), QStringLiteral("The local server is busy. Try again in a moment."));
        return;
    }
    if (arrived > 0)
        share->taken += std::max<qint64>(0, socket->read(share->body.data() + share->taken, arrived));
    if (share->taken < share->body.size())
        return;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (auto *idle = socket->findChild<QTimer *>(QLatin1StringView(kIdleName)))
        idle->stop(); // answering may take longer; the connection's deadline still holds
    // Whatever the client sends after its request is never read.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    LargeRequest request{std::exchange(share->head, {}), std::exchange(share->body, {})};
    m_large(socket, std::move(request));
}

void RequestGate::refuse(QTcpSocket *socket, int httpStatus, const QString &code, const QString &message)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    HttpReply reply{httpStatus, "application/json", {}, callable::errorBody(code, message)};
    if (httpStatus == 503)
        reply.headers.emplaceBack("Retry-After", "1");
    socket->write(reply.toBytes());
    // Discard the rest unread until the client, told to close, hangs up, or a short grace period
    // passes. Closing at once with unread data would reset the connection, and the client could
    // lose the answer.
    socket->skip(socket->bytesAvailable());
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    if (auto *idle = socket->findChild<QTimer *>(QLatin1StringView(kIdleName)))
        idle->stop();
    if (auto *deadline = socket->findChild<QTimer *>(QLatin1StringView(kDeadlineName)))
        deadline->start(kRefusalGracePeriod);
}

void RequestGate::admit(QTcpSocket *socket)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (auto *idle = socket->findChild<QTimer *>(QLatin1StringView(kIdleName)))
        idle->stop(); // answering may take longer; the connection's deadline still holds
    m_whole.emplace_back(socket);
    if (!m_turnScheduled) {
        // The count starts again once the event loop has run (and answered this turn's calls).
        m_turnScheduled = true;
        QMetaObject::invokeMethod(this, &RequestGate::nextTurn, Qt::QueuedConnection);
    }
    handOver();
}

void RequestGate::handOver()
{
    while (m_handedThisTurn < m_limits.requestsPerTurn && !m_whole.empty()) {
        const QPointer<QTcpSocket> socket = m_whole.front();
        m_whole.pop_front();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue; // gone while it waited
        ++m_handedThisTurn;
        disconnect(socket, nullptr, this, nullptr);
        addPendingConnection(socket);
        // The HTTP server connected to readyRead just now; let it read the request, already whole.
        emit socket->readyRead();
    }
}

void RequestGate::nextTurn()
{
    m_turnScheduled = false;
    m_handedThisTurn = 0;
    if (m_whole.empty())
        return;
    m_turnScheduled = true;
    QMetaObject::invokeMethod(this, &RequestGate::nextTurn, Qt::QueuedConnection);
    handOver();
}

} // namespace server
