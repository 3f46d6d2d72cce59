#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// The one way the program opens an address in another program or fetches one itself.
//
// Launching hands an address to the system's browser (or mail program): only https, plus mailto
// where the caller asks for it, so that an address read from a document can never start a local
// file, a custom scheme handler or plain http.
//
// Fetching downloads over https, or from this workspace's own local server (its loopback origin,
// set by the composition root), and nothing else: no other loopback port, no LAN address over
// http, no file: address. Every fetch has a time-out and a byte cap; images also a pixel cap
// checked before they are decoded.
namespace safe_url {

enum class LaunchKind {
    Web,        // https only
    WebOrMail,  // https, or mailto
};

bool canLaunch(const QUrl &url, LaunchKind kind = LaunchKind::Web);

// Opens the address in the system's browser or mail program. False when the address is refused
// or the system could not open it.
bool launch(const QUrl &url, LaunchKind kind = LaunchKind::Web);

// What came of handing a mail address to the system.
enum class MailOpening {
    Handed,        // an opener took it and did not report a failure: the mail program should show it
    NoMailProgram, // the opener ran and reported that nothing could take it
    NoOpener,      // nothing opens it here (or the address is refused)
};

// Hands a mailto address to the system's opener, keeping it out of every log and output (it holds
// the recipient and the message). The opener's verdict is awaited for up to `answerWithin`; one
// still running then is showing the mail program. On Linux the opener is xdg-open, run here
// with its output discarded; elsewhere the system's own launcher.
QCoro::Task<MailOpening> openMail(QUrl url, std::chrono::milliseconds answerWithin = std::chrono::seconds(5));

// Tests replace the system launcher (an empty function restores it): openMail then reads its
// true as handed and its false as no opener. Refused addresses never reach it.
void setLauncherForTesting(std::function<bool(const QUrl &)> launcher);

// The loopback origin of this workspace's local server ("http://127.0.0.1:<port>"); an empty
// address forgets it.
void setWorkspaceOrigin(const QUrl &origin);
QUrl workspaceOrigin();

// The workspace's stored files keep their addresses across restarts, though the local server's
// port changes: an address of a stored file ("http://127.0.0.1:<any port>/files/<token>", also
// localhost or [::1]) becomes the same file on the current workspace origin. Every other address
// comes back unchanged.
QUrl workspaceFileAddress(const QUrl &url);

// Whether the address may be fetched: https with a host, or exactly the workspace origin
// (scheme, host and port) once a stored file's address is mapped to it. No other loopback
// address is fetched.
bool canFetch(const QUrl &url);

struct FetchLimits {
    std::chrono::milliseconds timeout{30'000};   // for the whole fetch, redirects included
    qint64 maxBytes = 32LL * 1024 * 1024;
    qint64 maxPixels = 40'000'000;               // images only
    // Images only: when set, a larger picture is decoded straight at about the smallest size
    // that still covers this box, keeping its proportions (a JPEG decoder scales while it
    // decodes), so a thumbnail never holds a full-size picture. Never enlarged.
    QSize coverBox{};
};

// Why a fetch failed, for a caller's own sentence: the error text is for the log (it names the
// address and the network's own words).
enum class FetchFailure {
    None,
    Refused,    // an address that may not be fetched, also after a redirect
    Cancelled,  // the client went away
    TimedOut,
    TooLarge,   // over the byte cap
    Status,     // an answer outside 200–299, or a redirect gone wrong
    Network,    // no answer: refused connection, unknown host, broken transfer
};

struct FetchResult {
    QByteArray body;
    QString contentType;
    int status = 0;        // the last HTTP status, 0 when none arrived
    QString error;         // empty on success
    FetchFailure failure = FetchFailure::None;
    bool ok() const { return error.isEmpty(); }
};

// GET of the address (a stored file's address mapped first). Redirects are followed only to addresses that may be fetched, at most 5.
// A status outside 200–299 is an error (the status and the body are still given).
QCoro::Task<FetchResult> fetch(QNetworkAccessManager &client, QUrl url, FetchLimits limits = {});

struct ImageFetchResult {
    QImage image;
    QString error;         // empty on success
    bool ok() const { return error.isEmpty(); }
};

// fetch(), then decodes the bytes as an image on a worker thread (the UI thread is never held by
// a decode); an image over the pixel cap is refused before it is decoded.
QCoro::Task<ImageFetchResult> fetchImage(QNetworkAccessManager &client, QUrl url, FetchLimits limits = {});

// Decodes image bytes under the same pixel cap (for bytes that arrived another way), at about
// the size covering `coverBox` when that is set and smaller than the picture. Safe on any thread.
ImageFetchResult decodeImage(const QByteArray &bytes, qint64 maxPixels, QSize coverBox = {});

} // namespace safe_url
