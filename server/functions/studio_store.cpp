/*
 * Checks who may reach a studio run, validates images and finds which stored files can go with a
 * run. Access is traced from the caller through the run to its project and that project's
 * organisation. An image argument is length-checked as Base64 text, decoded, checked by its header
 * and only then decoded as a picture. Before files are removed, runFileAddresses gathers what a
 * run names and filesOnlyOf drops what other studio documents still name. Refusals are thrown as
 * FunctionError.
 */
#include "server/functions/studio_store.h"

#include "server/file_store.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QSet>

#include <array>
#include <memory>

namespace server::studio_store {

namespace {
const QString kRefusal = QStringLiteral("Only members of the client's organisation can use its studio.");

// A missing value or one of another type reads as empty text instead of being converted, so a
// stored number never passes for an id or an address.
QString textOf(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// The value is width divided by height: "4:5" gives 4 / 5 = 0.8. The key is the label without ':'
// and '.', which become 'x' and '_'.
struct RatioInfo {
    const char *label;
    const char *key;
    double value;
};
constexpr std::array<RatioInfo, 6> kRatios{{
    {"1:1", "1x1", 1.0}, {"4:5", "4x5", 0.8}, {"9:16", "9x16", 0.5625},
    {"2:3", "2x3", 2.0 / 3.0}, {"16:9", "16x9", 16.0 / 9.0}, {"1.91:1", "1_91x1", 1.91},
}};
} // namespace

ProjectAccess requireProjectMember(const CallContext &call, const QString &projectId)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const cloud::DocumentReference project = accounts_store::requireProjectMember(db, projectId, caller.uid, kRefusal);
    return ProjectAccess{projectId, textOf(project.getNow().get(QStringLiteral("organisationId")))};
}

RunAccess requireRunMember(const CallContext &call, const QString &jobId)
{
    // Called for its check alone, before the run is read, so that the caller is dealt with before
    // an answer can tell whether the run exists.
    call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const cloud::DocumentReference ref = db.collection(jobsCollection()).doc(jobId);
    const cloud::DocumentSnapshot run = ref.getNow();
    if (!run.exists())
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That studio run no longer exists."));
    const QString projectId = textOf(run.get(QStringLiteral("projectId")));
    // A run without a usable project id gets the same refusal as a non-member, since no
    // organisation can be found to check against.
    if (projectId.isEmpty())
        throw FunctionError(QStringLiteral("permission-denied"), kRefusal);
    cloud::checkId(projectId);
    // Membership is judged by the project's present organisation. If a run was saved under
    // organisation A and its project now belongs to B, a member of B passes here and is refused by
    // the comparison below.
    const ProjectAccess project = requireProjectMember(call, projectId);
    // The run must belong to the organisation that owns its project now.
    if (textOf(run.get(QStringLiteral("orgId"))) != project.organisationId)
        throw FunctionError(QStringLiteral("permission-denied"), kRefusal);
    return RunAccess{ref, run.data(), project};
}

FileStore &files(const CallContext &call)
{
    if (!call.files)
        throw FunctionError(QStringLiteral("unavailable"), QStringLiteral("This workspace cannot store files."));
    return *call.files;
}

namespace {

// The reader keeps a pointer to the buffer, so the buffer must outlive it: callers declare the
// buffer first, and own the returned reader.
QImageReader *readerOf(QBuffer &buffer, const QByteArray &bytes)
{
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    auto *reader = new QImageReader(&buffer);
    // The limit is in megabytes, at 4 bytes a pixel: 160,000,000 / 1,048,576 is 152 after
    // truncation, plus 1 makes 153. The setter is static in Qt, so it applies to every reader in
    // the process.
    reader->setAllocationLimit(int(kMaxImagePixels * 4 / (1024 * 1024)) + 1);
    return reader;
}

} // namespace

CheckedImage requireImageHeader(const QByteArray &bytes, const QList<QByteArray> &formats, const QString &what)
{
    const auto refuse = [&what](const QString &why) {
        throw FunctionError(QStringLiteral("invalid-argument"), what + QStringLiteral(" ") + why);
    };
    if (bytes.isEmpty())
        refuse(QStringLiteral("is empty."));
    // Exactly 7,340,032 bytes still passes.
    if (bytes.size() > kMaxImageBytes)
        refuse(QStringLiteral("is larger than 7 MB."));
    QBuffer buffer;
    const std::unique_ptr<QImageReader> reader(readerOf(buffer, bytes));
    // The format is detected from the bytes themselves; it is empty when no image plugin
    // recognises them, and the list check then refuses them.
    const QByteArray format = reader->format().toLower();
    if (!formats.contains(format))
        refuse(QStringLiteral("must be a %1 image.").arg(QString::fromLatin1(formats.join(", ")).toUpper()));
    const QSize size = reader->size();
    if (!size.isValid() || size.isEmpty())
        refuse(QStringLiteral("could not be read as an image."));
    // Widened before multiplying: 50,000 x 50,000 is 2.5 billion, which overflows a 32-bit int and
    // could slip under the cap.
    if (qint64(size.width()) * size.height() > kMaxImagePixels)
        refuse(QStringLiteral("has more than 40 million pixels."));
    return CheckedImage{format, size};
}

bool decodesAsImage(const QByteArray &bytes)
{
    QBuffer buffer;
    const std::unique_ptr<QImageReader> reader(readerOf(buffer, bytes));
    return !reader->read().isNull();
}

QString notAnImage(const QString &what)
{
    return what + QStringLiteral(" could not be read as an image.");
}

CheckedImage requireImage(const QByteArray &bytes, const QList<QByteArray> &formats, const QString &what)
{
    // The header goes first so that a picture over the pixel cap is never decoded.
    const CheckedImage checked = requireImageHeader(bytes, formats, what);
    if (!decodesAsImage(bytes))
        throw FunctionError(QStringLiteral("invalid-argument"), notAnImage(what));
    return checked;
}

QByteArray requireBase64Text(const QVariantMap &args, const QString &key)
{
    // A long text comes as the bytes of its characters (see where the functions are registered).
    const QVariant value = args.value(key);
    const bool bytes = value.metaType().id() == QMetaType::QByteArray;
    if (!bytes && value.metaType().id() != QMetaType::QString)
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("\"%1\" must be Base64 text.").arg(key));
    // The limit below rounds up to whole groups of three bytes: 7,340,034 / 3 * 4 = 9,786,712
    // characters. Unpadded text of that length decodes to 2 bytes over the cap, so the exact size
    // is left to requireImageHeader.
    const qsizetype length = bytes ? value.toByteArray().size() : value.toString().size();
    // Base64 of 7 MiB is 4/3 as long; anything longer is refused before decoding.
    if (length > (kMaxImageBytes + 2) / 3 * 4)
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The image is larger than 7 MB."));
    return bytes ? value.toByteArray() : value.toString().toLatin1();
}

QByteArray decodeBase64(const QByteArray &text, const QString &key)
{
    // Without the abort option Qt skips invalid characters and returns altered bytes. Empty text
    // decodes successfully to empty bytes, which requireImageHeader refuses.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("\"%1\" must be Base64 text.").arg(key));
    return *decoded;
}

QByteArray requireBase64(const QVariantMap &args, const QString &key)
{
    return decodeBase64(requireBase64Text(args, key), key);
}

QString storeFile(const CallContext &call, const QByteArray &bytes)
{
    return FileStore::urlFor(call.origin, files(call).put(bytes));
}

void removeFiles(const CallContext &call, const QStringList &addresses)
{
    // Without a file store there is nothing to remove, so this returns quietly where storeFile
    // would throw.
    if (!call.files)
        return;
    for (const QString &address : addresses)
        if (const auto token = FileStore::tokenOf(address))
            call.files->remove(*token);
}

// Addresses come in the order first met, each once. A document without `outputs` gives an empty
// list, which lets filesOnlyOf pass documents of all three collections through here.
QStringList runFileAddresses(const QVariantMap &run)
{
    QStringList out;
    const auto add = [&out](const QVariant &value) {
        if (const QString url = textOf(value); !url.isEmpty() && !out.contains(url))
            out << url;
    };
    for (const QVariant &item : run.value(QStringLiteral("outputs")).toList()) {
        const QVariantMap output = item.toMap();
        add(output.value(QStringLiteral("url")));
        add(output.value(QStringLiteral("composite")).toMap().value(QStringLiteral("url")));
        // Both groups are maps whose values hold a `url`; the keys do not matter here. The single
        // `composite` above is one such entry by itself.
        for (const char *group : {"composites", "renditions"}) {
            const QVariantMap entries = output.value(QLatin1String(group)).toMap();
            for (const QVariant &entry : entries)
                add(entry.toMap().value(QStringLiteral("url")));
        }
    }
    return out;
}

// Reads all documents of the three studio collections, so its cost grows with the workspace and
// not with the number of addresses. The run's own document is skipped: an address its outputs
// still name is returned too, so callers must pass only addresses that are being dropped.
QStringList filesOnlyOf(const CallContext &call, const QString &runId, const QStringList &addresses)
{
    if (addresses.isEmpty())
        return {};
    cloud::Firestore &db = accounts_store::database(call);
    const QString jobs = jobsCollection();
    QSet<QString> elsewhere;
    for (const QString &collection : {jobs, assetsCollection(), brandKitsCollection()}) {
        for (const cloud::DocumentSnapshot &doc : accounts_store::docsOf(db.collection(collection))) {
            // The id is compared only within the runs; an upload or brand kit that happens to have
            // the same id still protects its files.
            if (collection == jobs && doc.id() == runId)
                continue;
            const QVariantMap data = doc.data();
            for (const QString &url : runFileAddresses(data))
                elsewhere.insert(url);
            // A document without these fields adds an empty text, which is harmless because
            // runFileAddresses never yields one.
            elsewhere.insert(textOf(data.value(QStringLiteral("url"))));
            elsewhere.insert(textOf(data.value(QStringLiteral("logo")).toMap().value(QStringLiteral("url"))));
        }
    }
    QStringList own;
    for (const QString &address : addresses) {
        if (!elsewhere.contains(address))
            own << address;
    }
    return own;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The label must match exactly; "1:1 " with a trailing space gives an empty key.
QString ratioStorageKey(const QString &aspectLabel)
{
    for (const RatioInfo &r : kRatios)
        if (aspectLabel == QLatin1String(r.label))
            return QLatin1String(r.key);
    return {};
}

double ratioValue(const QString &aspectLabel)
{
    for (const RatioInfo &r : kRatios)
        if (aspectLabel == QLatin1String(r.label))
            return r.value;
    // Callers must test for 0 before dividing by the ratio.
    return 0;
}

QString hostedOnly(const QString &what)
{
    return what + QStringLiteral(" needs the hosted Brisko service, which this local workspace does not reach.");
}

} // namespace server::studio_store
