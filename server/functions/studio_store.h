#pragma once

#include "cloud/firestore.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace server {

struct CallContext;
class FileStore;

// What the studio functions (and the test fixture that plays the hosted generation) share: the
// rights checks, the stored files and the run documents.
namespace studio_store {

inline QString jobsCollection() { return QStringLiteral("studio_jobs"); }
inline QString assetsCollection() { return QStringLiteral("studio_assets"); }
inline QString brandKitsCollection() { return QStringLiteral("studio_brand_kits"); }

// The largest image accepted (the upload dialog's limit; its Base64 fits the request cap) and the
// largest picture decoded.
inline constexpr qint64 kMaxImageBytes = 7 * 1024 * 1024;
inline constexpr qint64 kMaxImagePixels = 40'000'000;

struct ProjectAccess {
    QString projectId;
    QString organisationId;
};

struct RunAccess {
    cloud::DocumentReference ref;
    QVariantMap data;
    ProjectAccess project;
};

// The project, read from the database; the caller must be a member of the organisation that owns
// it ("not-found" for a missing project, "permission-denied" otherwise).
ProjectAccess requireProjectMember(const CallContext &call, const QString &projectId);
// The run and its project; the caller must be a member of the organisation that owns both.
RunAccess requireRunMember(const CallContext &call, const QString &jobId);

FileStore &files(const CallContext &call);

struct CheckedImage {
    QByteArray format; // "png", "jpeg" or "webp"
    QSize size;
};
// The bytes decode as an image of one of the formats within the size caps; "invalid-argument"
// with `what` in the sentence otherwise.
CheckedImage requireImage(const QByteArray &bytes, const QList<QByteArray> &formats, const QString &what);
// The checks that read only the file's header (emptiness, bytes, format, size, pixels): cheap
// enough for the server's thread. The full decode (`decodesAsImage`) belongs on a worker; when
// it fails, the refusal is "invalid-argument" with `notAnImage(what)`.
CheckedImage requireImageHeader(const QByteArray &bytes, const QList<QByteArray> &formats, const QString &what);
bool decodesAsImage(const QByteArray &bytes);
QString notAnImage(const QString &what);
// Standard Base64 of at most kMaxImageBytes, or "invalid-argument".
QByteArray requireBase64(const QVariantMap &args, const QString &key);
// The same in two halves: the argument's text, its type and length checked (cheap enough for the
// server's thread), then its decoding (megabytes: on a worker).
QByteArray requireBase64Text(const QVariantMap &args, const QString &key);
QByteArray decodeBase64(const QByteArray &text, const QString &key);

// Stores the bytes and returns their address on this server.
QString storeFile(const CallContext &call, const QByteArray &bytes);
// Removes the stored files among the addresses (others are left alone).
void removeFiles(const CallContext &call, const QStringList &addresses);
// Every stored-file address a run document names (outputs, composites, cuts).
QStringList runFileAddresses(const QVariantMap &run);
// The addresses among `addresses` that no studio document other than the run `runId` names (another
// run of any organisation, an upload, a brand kit's logo): runs may share a stored file (within an
// organisation, or a run's document naming any address), and deleting a run or replacing its
// outputs must never remove a file that something else still shows.
QStringList filesOnlyOf(const CallContext &call, const QString &runId, const QStringList &addresses);

// Epoch milliseconds now, the form every studio document keeps its times in.
qint64 nowMs();
// "1:1" -> "1x1", "1.91:1" -> "1_91x1"; empty for a text that is no studio ratio.
QString ratioStorageKey(const QString &aspectLabel);
double ratioValue(const QString &aspectLabel); // 0 for a text that is no studio ratio

// The sentence of a function that needs the hosted service.
QString hostedOnly(const QString &what);

} // namespace studio_store
} // namespace server
