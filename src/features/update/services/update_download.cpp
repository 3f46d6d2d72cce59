/*
 * Streams one HTTP answer into a newly created file and settles on a single outcome. start() opens
 * the file and sends the request; arriving data is written chunk by chunk, and the end of the
 * reply decides between success and a sentence for the user. Failure, cancellation and success all
 * pass through finish(), and handlers do nothing once the outcome has left running. start() can
 * fail before it returns, so a caller must check outcome() before waiting for finished().
 */
#include "src/features/update/services/update_download.h"

#include "src/features/update/services/update_messages.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kMaxRedirects = 5;

// Picks the errors reported as "unreachable", where the host, network or proxy did not carry the
// connection. Others, such as a proxy asking for a login, get the general sentence.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

UpdateDownload::UpdateDownload(QUrl url, QString targetPath, Options options,
                               std::function<void(std::optional<double>)> progress)
    : m_url(std::move(url))
    , m_path(std::move(targetPath))
    , m_options(std::move(options))
    , m_progress(std::move(progress))
{
    // Single shot, but restarted whenever data arrives, so it measures silence and not the total
    // time of a slow download.
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_options.stallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] { fail(update_messages::stalled(), QStringLiteral("no data")); });
}

UpdateDownload::~UpdateDownload()
{
    if (m_reply) {
        // Disconnected first, because abort() emits finished at once and would call onFinished()
        // on an object being destroyed.
        m_reply->disconnect(this);
        if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
        delete m_reply;
    }
}

void UpdateDownload::start()
{
    // A new file only: never one somebody placed (or linked) at this path beforehand.
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(update_messages::downloadFailed(), QStringLiteral("cannot create ") + m_path + QStringLiteral(": ") + m_file.errorString());
        return;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QNetworkRequest request(m_url);
    // Redirects are followed only to addresses as safe as the first (never https to http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A longer chain ends in TooManyRedirectsError, which onFinished() reports with the server's
    // status.
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The body is the file itself: no transfer compression, so the declared length is the file's.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::onFinished);
    // Started with the request, so the stall time also covers connecting and waiting for the first
    // byte.
    m_stall.start();
}

void UpdateDownload::cancel()
{
    if (m_outcome != Outcome::running)
        return;
    finish(Outcome::cancelled);
}

// Checks the status once the answer's head is in; false (and failed) for anything but 200.
bool UpdateDownload::checkHead()
{
    if (m_headChecked)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status yet is not a failure: the head stays unchecked and a later call tries again. If
    // none ever comes, onFinished() ends the download.
    if (!status.isValid())
        return false;
    m_headChecked = true;
    // Other success codes fail too: 204 or 206 would not bring the whole file.
    if (status.toInt() != 200) {
        fail(update_messages::serverStatus(status.toInt()));
        return false;
    }
    // Without a length, progress is reported as unknown and the size checks are skipped; a
    // declared zero is treated the same way.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        m_declared = length.toLongLong();
    return true;
}

void UpdateDownload::onReadyRead()
{
    if (m_outcome != Outcome::running || !checkHead())
        return;
    m_stall.start();
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(256 * 1024);
        if (chunk.isEmpty())
            break;
        if (m_file.write(chunk) != chunk.size()) {
            fail(update_messages::downloadFailed(), QStringLiteral("write failed: ") + m_file.errorString());
            return;
        }
        m_received += chunk.size();
        if (m_declared && *m_declared > 0 && m_received > *m_declared) {
            fail(update_messages::endedEarly(), QStringLiteral("more bytes than declared"));
            return;
        }
        // With 250 of 1000 declared bytes received, the callback gets 0.25.
        if (m_progress)
            m_progress(m_declared && *m_declared > 0 ? std::optional<double>(double(m_received) / double(*m_declared))
                                                    : std::nullopt);
        // finish() has cleared m_reply by then, so another turn of the loop would use a null
        // pointer.
        if (m_outcome != Outcome::running) // the callback cancelled the download
            return;
    }
}

void UpdateDownload::onFinished()
{
    if (m_outcome != Outcome::running)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    // Without an error this runs even when no bytes wait, so that an empty body still has its
    // status checked.
    if (error == QNetworkReply::NoError || m_reply->bytesAvailable() > 0)
        onReadyRead();
    if (m_outcome != Outcome::running)
        return;

    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the general errors, so that a 404 without a body is reported by its status.
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError
        || (status.isValid() && status.toInt() != 200)) {
        // A redirect that is not followed ends with that redirect's own status.
        fail(update_messages::serverStatus(status.toInt()), m_reply->errorString());
        return;
    }
    // Comes before the connection errors: a link cut at 600 of 1000 bytes is reported as ended
    // early, not as unreachable.
    if (m_headChecked && m_declared && *m_declared > 0 && m_received != *m_declared) {
        fail(update_messages::endedEarly(), QStringLiteral("%1 of %2 bytes").arg(m_received).arg(*m_declared));
        return;
    }
    if (error != QNetworkReply::NoError) {
        if (isConnectionFailure(error))
            fail(update_messages::unreachable(), m_reply->errorString());
        else
            fail(update_messages::downloadFailed(), m_reply->errorString());
        return;
    }
    if (!m_headChecked) {
        fail(update_messages::downloadFailed(), QStringLiteral("no answer"));
        return;
    }
    // Closing writes out buffered bytes, so a full disk may show only here, after every write
    // seemed to succeed.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        fail(update_messages::downloadFailed(), m_file.errorString());
        return;
    }
    finish(Outcome::done);
}

void UpdateDownload::fail(const QString &sentence, const QString &logDetail)
{
    if (m_outcome != Outcome::running)
        return;
    // Only the general sentence is logged with its detail; for the others the detail is dropped.
    if (sentence == update_messages::downloadFailed())
        qWarning().noquote() << "UpdateInstaller: download failed:" << logDetail;
    m_error = sentence;
    finish(Outcome::failed);
}

void UpdateDownload::finish(Outcome outcome)
{
    // Set before anything else, so that a handler or listener called from below already sees the
    // download as over.
    m_outcome = outcome;
    m_stall.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
        // Deleted later, not now, because this may be running inside one of the reply's own
        // signals.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.close();
    // Emitted last, with outcome, error and file settled, since a listener may read them or remove
    // the file at once.
    emit finished();
}
