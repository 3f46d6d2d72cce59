/*
 * Waits on a loopback port for the one browser request that ends a consent, then has the
 * connection completed and shows the browser a page. Each connection is read until its header
 * block is whole, parsed and compared with the attempt; a request that does not match gets a 404
 * and the wait goes on. The first match stops the wait and the lifetime timer, passes the query
 * and the verifier to the completion call, answers with its result and closes the listener. The
 * order is bind(), then start(); before start() no request matches.
 */
#include "src/features/integrations/services/oauth_return_listener.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {
// The longest request line and headers read before the blank line that ends them; the request
// gate in front keeps its own, smaller limit.
constexpr qint64 kMaxHeadBytes = 16 * 1024;

// The value of a header in a header block (the request line first), trimmed, or an empty text.
QByteArray headerOf(const QList<QByteArray> &lines, QByteArrayView lowerName)
{
    // Starts at 1 to pass over the request line. Splitting at the first colon keeps a port in the
    // value: "Host: h:80" gives "h:80". The name asked for must be lower case, and the first match
    // wins.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

namespace oauth_return {

QString makeVerifier()
{
    // The buffer is filled as eight 32-bit words, so its size must stay a multiple of four. The 32
    // bytes become 43 characters of URL-safe Base64 without padding.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString verifierHash(const QString &verifier)
{
    // The hash covers the verifier's text, not the random bytes behind it, and comes out as 64
    // lower-case hex digits.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString escapeHtml(const QString &text)
{
    // Qt's escaping leaves the single quote alone. It is replaced afterwards, since the ampersand
    // of its entity would otherwise be escaped again.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QByteArray builtInPage(bool success)
{
    const QString message = success ? QStringLiteral("Connected. Go back to Brisko to finish up.")
                                    : QStringLiteral("That didn't go through. Nothing was connected — start again from Brisko.");
    return (QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Brisko</title>"
                           "<body style=\"font-family:system-ui;padding:48px;text-align:center\"><p>")
            + escapeHtml(message) + QStringLiteral("</p></body>"))
        .toUtf8();
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The loop runs over the longer input and has no early exit, so the time taken does not tell
    // where the first difference lies. Missing bytes count as 0; starting at 1 for unequal sizes
    // keeps "a" and "a" plus a zero byte apart.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

QByteArray httpAnswer(int status, const QByteArray &body)
{
    QByteArray reason;
    switch (status) {
    case 200: reason = "OK"; break;
    case 302: reason = "Found"; break;
    case 400: reason = "Bad Request"; break;
    case 404: reason = "Not Found"; break;
    case 500: reason = "Internal Server Error"; break;
    default: reason = status < 400 ? "OK" : "Error"; break;
    }
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!body.isEmpty())
        answer += "Content-Type: text/html; charset=utf-8\r\n";
    // The length counts bytes, so the body has to be encoded already.
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
              "Cache-Control: no-store\r\n"
              "Referrer-Policy: no-referrer\r\n"
              "Connection: close\r\n\r\n"
        + body;
    return answer;
}

} // namespace oauth_return

OAuthTimerStarter systemOAuthTimer()
{
    return [](std::chrono::milliseconds delay, std::function<void()> fire) -> std::shared_ptr<void> {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(delay);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(fire));
        timer->start();
        // The returned handle owns the timer, and letting go of it cancels the call. Deletion is
        // deferred because the handle can be released from inside the timer's own callback, as
        // close() does when the lifetime ends.
        return std::shared_ptr<QTimer>(timer, [](QTimer *t) {
            t->stop();
            t->deleteLater();
        });
    };
}

OAuthReturnListener::OAuthReturnListener(QTcpServer *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    // The listener is the sole owner of the socket; with a parent left in place it could be
    // deleted twice.
    m_socket->setParent(nullptr);
    connect(m_socket.get(), &QTcpServer::pendingConnectionAvailable, this, &OAuthReturnListener::takeConnections);
}

OAuthReturnListener::~OAuthReturnListener()
{
    m_timer.reset();
    // Connections go with the listening socket, before anything they would call into.
    m_socket.reset();
}

bool OAuthReturnListener::bind(QString *error)
{
    // Port 0 lets the system pick a free port, which is known only once listening has begun.
    if (!m_socket->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = m_socket->errorString();
        return false;
    }
    m_port = m_socket->serverPort();
    m_open = true;
    return true;
}

QString OAuthReturnListener::returnAddress() const
{
    // Meaningful only after a successful bind(). The numeric host has to agree with the Host value
    // that handle() expects.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(kPath));
}

void OAuthReturnListener::start(AdPlatform platform, QString stateId, QString verifier, OAuthCompletion complete,
                                const OAuthTimerStarter &timer, std::chrono::milliseconds lifetime)
{
    if (!m_open)
        return;
    m_platform = platform;
    m_stateId = std::move(stateId);
    m_verifier = std::move(verifier);
    m_complete = std::move(complete);
    m_waiting = true;
    QPointer self(this);
    m_timer = timer(lifetime, [self] {
        if (self)
            self->close();
    });
}

// Can be called repeatedly: m_open is cleared before closed() is emitted, so a receiver that calls
// close() again returns early and the signal goes out once.
void OAuthReturnListener::close()
{
    m_waiting = false;
    m_timer.reset();
    if (!m_open)
        return;
    m_open = false;
    m_socket->close();
    // Open connections are dropped, not answered.
    const auto connections = m_socket->findChildren<QTcpSocket *>();
    for (QTcpSocket *connection : connections) {
        // An answered connection is closing by itself once its page is out.
        if (connection->state() != QAbstractSocket::ClosingState)
            connection->abort();
    }
    emit closed();
}

void OAuthReturnListener::takeConnections()
{
    while (QTcpSocket *socket = m_socket->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them, so the socket is read once right away.
        read(socket);
    }
}

void OAuthReturnListener::read(QTcpSocket *socket)
{
    // Peeking leaves the bytes in the socket, so each call sees the request from its start until
    // the blank line is there.
    const QByteArray buffered = socket->peek(std::min(socket->bytesAvailable(), kMaxHeadBytes));
    // Empty lines before the request line are skipped, as HTTP readers do.
    qsizetype start = 0;
    while (buffered.sliced(start).startsWith("\r\n"))
        start += 2;
    const qsizetype end = buffered.indexOf("\r\n\r\n", start);
    if (end < 0) {
        // A header block that does not end within 16384 bytes is cut off without an answer.
        if (socket->bytesAvailable() >= kMaxHeadBytes)
            socket->abort();
        return; // the rest of the header block is on its way
    }
    // One request per connection: nothing sent after its header block is read.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    socket->skip(socket->bytesAvailable());
    const QList<QByteArray> lines = buffered.sliced(start, end - start).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // value() gives an empty text for a missing part, so a malformed request line becomes "OTHER"
    // or an empty path and ends in the 404.
    const QByteArray method = requestLine.value(0) == "GET" ? QByteArray("GET") : QByteArray("OTHER");
    const QUrl url = QUrl::fromEncoded(QByteArray("http://127.0.0.1").append(requestLine.value(1)));
    handle(method, url, headerOf(lines, "host"), socket);
}

void OAuthReturnListener::handle(const QByteArray &method, const QUrl &url, const QByteArray &host, QTcpSocket *socket)
{
    const QUrlQuery query(url);
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_port);
    // The size test comes before first(), so a request without a state is never indexed, and one
    // that carries two states is refused. A request sent to this port under another host name
    // fails as well.
    const bool matches = m_waiting && method == "GET" && url.path(QUrl::FullyEncoded) == QLatin1String(kPath)
        && host.trimmed() == expectedHost && states.size() == 1
        && oauth_return::constantTimeEquals(states.first().toUtf8(), m_stateId.toUtf8());
    if (!matches) {
        socket->write(oauth_return::httpAnswer(404, {}));
        socket->disconnectFromHost();
        return;
    }

    // The first match ends the attempt: no second completion, and the lifetime no longer runs.
    m_waiting = false;
    m_timer.reset();

    QVariantMap all;
    // For a repeated name the map keeps the last value, while queryItemValue() below returns the
    // first: "a=1&a=2" is stored as 2.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        all.insert(key, value);
    QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // The second name is used only when "code" is absent; a "code" that is present but empty stays
    // empty. With neither, the completion still runs and finds the other parameters in "query".
    if (!query.hasQueryItem(QStringLiteral("code")))
        code = query.queryItemValue(QStringLiteral("auth_code"), QUrl::FullyDecoded);
    const QVariantMap request{
        {QStringLiteral("platform"), toWire(m_platform)},
        {QStringLiteral("state"), m_stateId},
        {QStringLiteral("code"), code},
        {QStringLiteral("verifier"), m_verifier},
        {QStringLiteral("query"), all},
    };
    // The task is not awaited and runs on by itself; the browser may disconnect meanwhile, hence
    // the guarded socket pointer.
    complete(request, QPointer<QTcpSocket>(socket));
}

QCoro::Task<> OAuthReturnListener::complete(QVariantMap request, QPointer<QTcpSocket> socket)
{
    QPointer self(this);
    int status = 400;
    QString html;
    try {
        const QVariantMap response = co_await m_complete(request);
        const QVariant given = response.value(QStringLiteral("status"));
        // A missing or null status counts as 200. Text that is not a number turns into 0, which
        // the range check below makes 400.
        status = given.isValid() && !given.isNull() ? int(given.toDouble()) : 200;
        html = response.value(QStringLiteral("html")).toString();
    } catch (const std::exception &error) {
        // The server's code and message only: the request's code and the verifier stay out of logs.
        qWarning().noquote() << "OAuthLauncher: completeOAuthConnection failed: " + QString::fromUtf8(error.what());
        status = 400;
        html.clear();
    }
    // The listener may have been deleted during the wait, so no member is touched before this
    // test.
    if (!self)
        co_return;
    if (status < 100 || status > 599)
        status = 400;
    // An empty html selects the built-in page, whose wording follows the status: 302 gives the
    // success text, 400 the failure text.
    const QByteArray page = html.isEmpty() ? oauth_return::builtInPage(status < 400) : html.toUtf8();
    if (socket) {
        socket->write(oauth_return::httpAnswer(status, page));
        socket->flush();
        socket->disconnectFromHost();
    }
    // Comes after the answer is written, because close() aborts connections that are not already
    // closing. It also runs when the browser has gone, so the attempt ends either way.
    close();
}
