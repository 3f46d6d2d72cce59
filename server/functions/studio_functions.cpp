/*
 * Answers the studio's calls: storing images as assets, saving a brand kit, and changing the
 * outputs kept inside a run document. Arguments and the caller's membership are checked before
 * anything is stored. Outputs live in one list on the run, so changing one of them means writing
 * the whole list back. A file is stored before the document that names it, and is removed again
 * when that write fails. Heavy picture work goes through deferCall to a worker, which hands back a
 * function that does the database part on the server's thread.
 */
#include "server/functions/studio_functions.h"

#include "cloud/work_pools.h"
#include "server/file_store.h"
#include "cloud/cloud_error.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/studio_store.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>

namespace server {

namespace {
using namespace studio_store;

// What an asset may be, uploaded or imported; a composite is held to JPEG alone.
const QList<QByteArray> kImageFormats{"png", "jpeg", "webp"};

// Builds the error without throwing it, so each call site reads `throw invalid(...)` and visibly
// ends there.
FunctionError invalid(const QString &message)
{
    return FunctionError(QStringLiteral("invalid-argument"), message);
}

// A missing or null argument gives an empty text, unless it is required. `required` asks for
// presence only: an empty text passes here and is left to the caller's own check, as in kindArg.
// The length is counted in UTF-16 units, so one emoji usually takes two.
QString textArg(const QVariantMap &args, const QString &key, int maxLength, bool required = false)
{
    const QVariant value = args.value(key);
    if (!value.isValid() || value.isNull()) {
        if (required)
            throw invalid(QStringLiteral("\"%1\" is required.").arg(key));
        return {};
    }
    if (value.metaType().id() != QMetaType::QString)
        throw invalid(QStringLiteral("\"%1\" must be a text.").arg(key));
    const QString text = value.toString();
    if (text.size() > maxLength)
        throw invalid(QStringLiteral("\"%1\" is longer than %2 characters.").arg(key).arg(maxLength));
    return text;
}

// Keeps "not given" apart from "given but empty", which textArg folds into the same empty text.
std::optional<QString> optionalText(const QVariantMap &args, const QString &key, int maxLength)
{
    const QVariant value = args.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return textArg(args, key, maxLength);
}

// A whole number may arrive as a double, so 3.0 is taken as 3 while 2.5 is refused. NaN fails the
// comparison with its own floor, and infinity fails the upper limit. The cast at the end therefore
// only meets values from 0 to 1000.
qint64 indexArg(const QVariantMap &args)
{
    const QVariant value = args.value(QStringLiteral("index"));
    const int type = value.metaType().id();
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::Double)
        throw invalid(QStringLiteral("\"index\" must be a whole number."));
    const double d = value.toDouble();
    if (d != std::floor(d) || d < 0 || d > 1000)
        throw invalid(QStringLiteral("\"index\" must be a whole number."));
    return qint64(d);
}

QString kindArg(const QVariantMap &args)
{
    const QString kind = textArg(args, QStringLiteral("kind"), 20, true);
    if (kind != QLatin1String("reference") && kind != QLatin1String("logo") && kind != QLatin1String("source"))
        throw invalid(QStringLiteral("\"kind\" must be reference, logo or source."));
    return kind;
}

// The output of that index in the run's "outputs" list; "not-found" when there is none.
int requireOutput(const QVariantList &outputs, qint64 index)
{
    // An output's stored index need not be its place in the list, so it is searched for. What
    // comes back is the place, which callers use to put the changed output back.
    for (int i = 0; i < outputs.size(); ++i) {
        const QVariant stored = outputs[i].toMap().value(QStringLiteral("index"));
        // An entry without an index must be skipped first: toLongLong would read it as 0 and
        // answer it for output 0.
        if (stored.canConvert<qint64>() && stored.toLongLong() == index)
            return i;
    }
    throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That output is not part of the run."));
}

// The id is the document's name and not one of its fields, so it is added to a copy for the
// answer.
QVariantMap assetResult(const QString &id, const QVariantMap &doc)
{
    QVariantMap result = doc;
    result.insert(QStringLiteral("id"), id);
    return result;
}

// Writes an asset document for an image the workspace stores (at `url`) and answers it; the file
// goes when the document cannot be written.
QVariant addAsset(const CallContext &call, const ProjectAccess &project, const QString &url, const QByteArray &contentType,
                  const CheckedImage &image, const QString &kind, const QString &label, const QString &source)
{
    const QVariantMap doc{
        {QStringLiteral("orgId"), project.organisationId},
        {QStringLiteral("projectId"), project.projectId},
        {QStringLiteral("url"), url},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("label"), label},
        {QStringLiteral("source"), source},
        {QStringLiteral("contentType"), QString::fromLatin1(contentType)},
        {QStringLiteral("width"), image.size.width()},
        {QStringLiteral("height"), image.size.height()},
        {QStringLiteral("createdAt"), nowMs()},
        {QStringLiteral("createdBy"), call.caller->uid},
    };
    const cloud::DocumentReference ref = accounts_store::database(call).collection(assetsCollection()).doc();
    try {
        ref.setNow(doc);
    } catch (...) {
        removeFiles(call, {url});
        throw;
    }
    return assetResult(ref.id(), doc);
}

// Decoding an upload's Base64 (9 MB of text near the cap), then its whole picture (up to a
// second for a 6300 × 6300 upload), and writing the file through to the disk would hold the
// server's thread, which is the window's: they go to a worker with the image's checks, and the
// asset is added back on the server's thread, its project's access read again then (the file
// goes again when that access is gone). `bytesOf` runs on the worker.
QVariant addAssetOnWorker(const CallContext &call, QString projectId, std::function<QByteArray()> bytesOf, QString kind,
                          QString label, QString source, QString what)
{
    // The worker writes through a store of its own over the same folder.
    std::optional<FileStore> store;
    // Stays empty when the workspace keeps no files; the worker turns that case into a refusal.
    if (call.files)
        store.emplace(*call.files);
    // There are two stages: the outer function runs on the pool, and the function it returns runs
    // on the server's thread. Both capture by value, because uploadStudioAsset or
    // importStudioAsset has returned by the time they run. `mutable` lets the worker use its own
    // copy of the store as a non-const object.
    return deferCall(QtConcurrent::run(&cloud::computePool(), [call, store, projectId, bytesOf, kind, label, source, what]() mutable -> std::function<QVariant()> {
        try {
            const QByteArray bytes = bytesOf();
            // The checks go from cheap to costly: the whole picture is decoded only once its
            // header has been accepted.
            const CheckedImage image = requireImageHeader(bytes, kImageFormats, what);
            if (!decodesAsImage(bytes))
                throw FunctionError(QStringLiteral("invalid-argument"), notAnImage(what));
            // This throws, so `store` is known to be set where it is used below.
            if (!store)
                files(call); // refuses: this workspace keeps no files
            const QString url = FileStore::urlFor(call.origin, store->put(bytes));
            // The content type is worked out from the bytes here, so the returned function carries
            // the address, type and size but not the picture itself. The file is already on disk
            // at this point, which is why each way of failing from here on has to remove it.
            return [call, projectId, url, contentType = FileStore::contentTypeOf(bytes), image, kind, label, source]() -> QVariant {
                std::optional<ProjectAccess> project;
                try {
                    project = requireProjectMember(call, projectId);
                } catch (...) {
                    removeFiles(call, {url});
                    throw;
                }
                return addAsset(call, *project, url, contentType, image, kind, label, source);
            };
        } catch (const FunctionError &) {
            // The refusal is kept as an exception pointer and thrown again on the server's thread,
            // so the caller gets the same error code and message as from a check made before the
            // worker started. Nothing was added to the database in this case.
            return [refusal = std::current_exception()]() -> QVariant { std::rethrow_exception(refusal); };
        } catch (const cloud::Error &) {
            return [failure = std::current_exception()]() -> QVariant { std::rethrow_exception(failure); };
        }
    }));
}

// {projectId, kind, dataBase64, fileName} -> the asset.
QVariant uploadStudioAsset(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const ProjectAccess project = requireProjectMember(call, accounts_store::requireId(args, QStringLiteral("projectId")));
    const QString kind = kindArg(args);
    const QString fileName = textArg(args, QStringLiteral("fileName"), 200).trimmed();
    const QString key = QStringLiteral("dataBase64");
    const QByteArray text = requireBase64Text(args, key);
    // The lambda carries the text still encoded, so decoding it, and refusing it when it is
    // malformed, happens on the worker. The trimmed file name becomes the asset's label and may be
    // empty.
    return addAssetOnWorker(call, project.projectId, [text, key] { return decodeBase64(text, key); }, kind, fileName,
                            QStringLiteral("upload"), QStringLiteral("The file"));
}

// {projectId, kind, url, source, label} -> the asset. Only files this workspace stores can be
// imported here; an address on the internet needs the hosted service to fetch it.
QVariant importStudioAsset(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const ProjectAccess project = requireProjectMember(call, accounts_store::requireId(args, QStringLiteral("projectId")));
    const QString kind = kindArg(args);
    const QString url = textArg(args, QStringLiteral("url"), 4096, true);
    const QString source = textArg(args, QStringLiteral("source"), 20);
    // `source` is not marked as required above, but leaving it out gives an empty text, which is
    // refused here with the same message as a wrong one.
    if (source != QLatin1String("upload") && source != QLatin1String("library") && source != QLatin1String("shopify"))
        throw invalid(QStringLiteral("\"source\" must be upload, library or shopify."));
    const QString label = textArg(args, QStringLiteral("label"), 500).trimmed();
    // No token means the address is not one of this workspace's stored files, so there is nothing
    // to read locally.
    const auto token = FileStore::tokenOf(url);
    if (!token)
        throw FunctionError(QStringLiteral("failed-precondition"), hostedOnly(QStringLiteral("Importing images from the internet")));
    const std::optional<QByteArray> bytes = files(call).read(*token);
    if (!bytes)
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That image is no longer stored in this workspace."));
    // The stored bytes go through the same checks and the same put() as an upload. The asset names
    // the address that comes out of that, not the `url` that was passed in.
    return addAssetOnWorker(call, project.projectId, [stored = *bytes] { return stored; }, kind, label, source,
                            QStringLiteral("The image"));
}

// {projectId, colours (at most 6 "#RRGGBB"), logoAssetId?} -> the kit.
QVariant saveStudioBrandKit(const CallContext &call)
{
    // A project has one kit, stored under the project's own id, and each save replaces it whole. A
    // call without `logoAssetId` therefore drops the logo saved before, and one without `colours`
    // leaves an empty list.
    const QVariantMap args = call.dataMap();
    const ProjectAccess project = requireProjectMember(call, accounts_store::requireId(args, QStringLiteral("projectId")));
    const QVariant rawColours = args.value(QStringLiteral("colours"));
    if (rawColours.isValid() && !rawColours.isNull() && rawColours.metaType().id() != QMetaType::QVariantList)
        throw invalid(QStringLiteral("\"colours\" must be a list."));
    const QVariantList list = rawColours.toList();
    if (list.size() > 6)
        throw invalid(QStringLiteral("A brand kit holds at most 6 colours."));
    // Only the long form is taken: "#abc" is refused, while "#a1b2c3" passes and is stored as
    // "#A1B2C3", so equal colours are also equal as texts.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    QStringList colours;
    for (const QVariant &colour : list) {
        if (colour.metaType().id() != QMetaType::QString || !hex.match(colour.toString()).hasMatch())
            throw invalid(QStringLiteral("Each brand colour must be written #RRGGBB."));
        colours << colour.toString().toUpper();
    }
    QVariantMap kit{
        {QStringLiteral("orgId"), project.organisationId},
        {QStringLiteral("projectId"), project.projectId},
        {QStringLiteral("colours"), colours},
        {QStringLiteral("updatedAt"), nowMs()},
        {QStringLiteral("updatedBy"), call.caller->uid},
    };
    if (const auto logoId = optionalText(args, QStringLiteral("logoAssetId"), 200)) {
        cloud::checkId(*logoId);
        const cloud::DocumentSnapshot asset = accounts_store::database(call).collection(assetsCollection()).doc(*logoId).getNow();
        // The lookup is by id alone, in a collection that holds the assets of all projects. The
        // project, organisation and kind must be compared, or a kit could show another client's
        // picture. An unknown id and a foreign one get the same answer, which does not reveal that
        // the foreign one exists.
        if (!asset.exists() || asset.get(QStringLiteral("projectId")).toString() != project.projectId
            || asset.get(QStringLiteral("orgId")).toString() != project.organisationId
            || asset.get(QStringLiteral("kind")).toString() != QLatin1String("logo"))
            throw invalid(QStringLiteral("The logo must be a logo uploaded to this client's studio."));
        // The address and size are copied into the kit, so it can be shown without reading the
        // asset. A size the asset does not have is left out rather than stored as null.
        QVariantMap logo{{QStringLiteral("assetId"), *logoId}, {QStringLiteral("url"), asset.get(QStringLiteral("url"))}};
        for (const char *key : {"width", "height"})
            if (const QVariant v = asset.get(QLatin1String(key)); v.isValid() && !v.isNull())
                logo.insert(QLatin1String(key), v);
        kit.insert(QStringLiteral("logo"), logo);
    }
    accounts_store::database(call).collection(brandKitsCollection()).doc(project.projectId).setNow(kit);
    return kit;
}

// The stored-file addresses of the run before that it no longer names after.
QStringList orphanedAfter(const QVariantMap &before, const QVariantMap &after)
{
    // Compares whole runs rather than single outputs, so an address dropped in one place but still
    // named in another is kept. If a cut at address A is replaced by one at B and nothing else
    // names A, the result is A alone.
    const QStringList kept = runFileAddresses(after);
    QStringList orphans;
    for (const QString &url : runFileAddresses(before))
        if (!kept.contains(url))
            orphans << url;
    return orphans;
}

// Writes the run's new outputs, which name the just stored `added` file; the files they no
// longer name go. When the write fails, the added file goes instead.
void writeOutputs(const CallContext &call, const RunAccess &run, const QVariantList &outputs, const QString &added)
{
    // This merged copy exists only for comparing file addresses. The database receives just
    // `outputs` and `updatedAt`, so the run's other fields are not written back from the copy read
    // earlier.
    QVariantMap after = run.data;
    after.insert(QStringLiteral("outputs"), outputs);
    try {
        run.ref.updateNow(QVariantMap{{QStringLiteral("outputs"), outputs}, {QStringLiteral("updatedAt"), nowMs()}});
    } catch (...) {
        removeFiles(call, {added});
        throw;
    }
    // Old files go only after the write has succeeded; removing them first would leave the stored
    // run naming missing files if the write then failed. What is removed is the part of the
    // orphans that filesOnlyOf returns for this run.
    removeFiles(call, filesOnlyOf(call, run.ref.id(), orphanedAfter(run.data, after)));
}

// {jobId, index, imageBase64 (JPEG), headline, cta, ratio?, layerKey} -> {url, ratio}.
QVariant saveStudioComposite(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const RunAccess run = requireRunMember(call, accounts_store::requireId(args, QStringLiteral("jobId")));
    const qint64 index = indexArg(args);
    const QString headline = textArg(args, QStringLiteral("headline"), 1000);
    const QString layerKey = textArg(args, QStringLiteral("layerKey"), 4000);
    const std::optional<QString> ratioArg = optionalText(args, QStringLiteral("ratio"), 20);
    // An empty storage key is how an unknown ratio shows itself, here and for the run's own ratio
    // below.
    if (ratioArg && ratioStorageKey(*ratioArg).isEmpty())
        throw invalid(QStringLiteral("\"ratio\" must be a studio ratio such as 4:5."));
    const QString master = run.data.value(QStringLiteral("aspectRatio")).toString();
    // The caller's ratio wins, then the run's own, then 1:1. Without an argument, a run in 4:5
    // gives 4:5, and a run whose ratio is not a studio one gives 1:1.
    const QString ratio = ratioArg.value_or(ratioStorageKey(master).isEmpty() ? QStringLiteral("1:1") : master);

    QVariantList outputs = run.data.value(QStringLiteral("outputs")).toList();
    // Looked up before the image is decoded and stored, so a wrong index costs little and leaves
    // no file behind.
    const int at = requireOutput(outputs, index);
    const QByteArray bytes = requireBase64(args, QStringLiteral("imageBase64"));
    requireImage(bytes, {"jpeg"}, QStringLiteral("The composite"));

    const QString url = storeFile(call, bytes);
    QVariantMap output = outputs[at].toMap();
    QVariantMap composites = output.value(QStringLiteral("composites")).toMap();
    // There is one composite for each ratio: saving again in the same ratio replaces the entry,
    // and writeOutputs then finds the earlier file orphaned.
    composites.insert(ratioStorageKey(ratio), QVariantMap{
                                                  {QStringLiteral("ratio"), ratio},
                                                  {QStringLiteral("url"), url},
                                                  {QStringLiteral("headline"), headline},
                                                  {QStringLiteral("layerKey"), layerKey},
                                                  {QStringLiteral("createdAt"), nowMs()},
                                              });
    output.insert(QStringLiteral("composites"), composites);
    // `composite` is the single entry beside the ones by ratio, and follows the run's own ratio.
    // On a 4:5 run, saving in 1:1 changes only `composites`, while saving in 4:5, or naming no
    // ratio, changes both.
    if (ratio == master || !ratioArg)
        output.insert(QStringLiteral("composite"), QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("headline"), headline}});
    outputs[at] = output;
    writeOutputs(call, run, outputs, url);
    return QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("ratio"), ratio}};
}

// {jobId, index, ratio, focus?, reset?} -> the prepared cut: a crop of the output around the
// focus (its centre when there is none or on reset), stored under the ratio's storage key.
// Without focus or reset the stored cut of that ratio is answered when there is one.
// A picture cut to a ratio, as a JPEG.
struct CutImage {
    // Already encoded, so it can be stored as it is. The width and height are those of the cut in
    // pixels, not of the source.
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// The stored picture cut to `target` (width over height) around `focus` (its middle when none);
// none when it cannot be read as a picture. Touches nothing shared: it runs on a worker.
std::optional<CutImage> cutImage(const QByteArray &source, double target, std::optional<QPointF> focus)
{
    QBuffer buffer;
    buffer.setData(source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the header, so an oversized picture is refused before memory is taken
    // for its pixels. The product is made in 64 bits because two ints can overflow: 50000 × 50000
    // is 2.5 billion, above the int limit of 2147483647. A picture that cannot tell its size
    // counts as unreadable.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels)
        return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;

    const int w = image.width();
    const int h = image.height();
    int cropW = w;
    // Takes the largest crop of that shape: the full width if the height fits, otherwise the full
    // height. For a 1000 × 1000 picture and a target of 0.8, the full width would need a height of
    // 1250, so the crop becomes 800 × 1000. With a target of 1.25 the height is 800 and the full
    // width stays. `target` must be above zero, which prepareStudioCreative checks.
    int cropH = int(std::lround(w / target));
    if (cropH > h) {
        cropH = h;
        cropW = std::min(w, int(std::lround(h * target)));
    }
    const QPointF centre = focus.value_or(QPointF(0.5, 0.5));
    // The focus is a fraction of the picture, and half the crop is taken off to get from its
    // centre to its edge. The clamp then slides the crop back inside the picture. With the 800 ×
    // 1000 crop of a 1000 × 1000 picture and a focus x of 0.9, 900 - 400 gives 500, which is
    // clamped to 200. So a focus near an edge is not always in the middle of the cut.
    const int x = std::clamp(int(std::lround(centre.x() * w - cropW / 2.0)), 0, w - cropW);
    const int y = std::clamp(int(std::lround(centre.y() * h - cropH / 2.0)), 0, h - cropH);
    CutImage cut;
    cut.width = cropW;
    cut.height = cropH;
    QBuffer out(&cut.jpeg);
    out.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the alpha channel is dropped before encoding.
    image.copy(x, y, cropW, cropH).convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", 90);
    return cut;
}

// Stores a cut made on a worker and records it as the output's rendition in that ratio. The run is
// read again: calls answered while the cut was made may have changed it, and the output must
// still be the picture that was cut.
QVariant recordCut(const CallContext &call, const QString &jobId, qint64 index, const QString &ratio,
                   std::optional<QPointF> focus, const QString &sourceUrl, const CutImage &made)
{
    const RunAccess run = requireRunMember(call, jobId);
    QVariantList outputs = run.data.value(QStringLiteral("outputs")).toList();
    const int at = requireOutput(outputs, index);
    QVariantMap output = outputs[at].toMap();
    if (output.value(QStringLiteral("status")).toString() != QLatin1String("succeeded")
        || output.value(QStringLiteral("url")).toString() != sourceUrl)
        throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("That output has not finished."));

    // Stored only after the checks above, so a refusal leaves no file behind; from here on
    // writeOutputs removes it if the run cannot be written.
    const QString url = storeFile(call, made.jpeg);
    // `framed` records whether a focus was given. A cut made without one, or on reset, says false
    // and has no `focus` field.
    QVariantMap cut{
        {QStringLiteral("url"), url},
        {QStringLiteral("contentType"), QStringLiteral("image/jpeg")},
        {QStringLiteral("width"), made.width},
        {QStringLiteral("height"), made.height},
        {QStringLiteral("ratio"), ratio},
        {QStringLiteral("method"), QStringLiteral("crop")},
        {QStringLiteral("framed"), focus.has_value()},
    };
    if (focus)
        cut.insert(QStringLiteral("focus"), QVariantMap{{QStringLiteral("x"), focus->x()}, {QStringLiteral("y"), focus->y()}});
    QVariantMap renditions = output.value(QStringLiteral("renditions")).toMap();
    // The new cut takes the place of the earlier one in this ratio, whose file writeOutputs then
    // treats as orphaned.
    renditions.insert(ratioStorageKey(ratio), cut);
    output.insert(QStringLiteral("renditions"), renditions);
    outputs[at] = output;
    writeOutputs(call, run, outputs, url);
    return cut;
}

// Tries the cheap answers first: a video already in the asked ratio, then a cut already stored,
// and only then a new cut on a worker. The first two leave the run as it is.
QVariant prepareStudioCreative(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const RunAccess run = requireRunMember(call, accounts_store::requireId(args, QStringLiteral("jobId")));
    const qint64 index = indexArg(args);
    const QString ratio = textArg(args, QStringLiteral("ratio"), 20, true);
    const double target = ratioValue(ratio);
    if (target <= 0)
        throw invalid(QStringLiteral("\"ratio\" must be a studio ratio such as 4:5."));
    // Only a real boolean counts; toBool alone would also accept a number or a text such as
    // "true".
    const bool reset = args.value(QStringLiteral("reset")).metaType().id() == QMetaType::Bool
        && args.value(QStringLiteral("reset")).toBool();
    std::optional<QPointF> focus;
    // A reset wins over a focus sent with it. A focus that is not a map is ignored, as if none had
    // been sent.
    if (const QVariant f = args.value(QStringLiteral("focus")); f.metaType().id() == QMetaType::QVariantMap && !reset) {
        const QVariantMap m = f.toMap();
        // A missing coordinate means the middle and one out of range is pulled to the edge: {x:
        // 1.4} becomes (1.0, 0.5). NaN has to be refused before the clamp, which would let it
        // through and spoil the crop's arithmetic.
        const auto coordinate = [&m](const char *key) {
            const QVariant v = m.value(QLatin1String(key));
            if (v.isValid() && !v.isNull() && !v.canConvert<double>())
                throw invalid(QStringLiteral("The focus must hold numbers."));
            const double d = v.isValid() && !v.isNull() ? v.toDouble() : 0.5;
            if (!std::isfinite(d))
                throw invalid(QStringLiteral("The focus must hold numbers."));
            return std::clamp(d, 0.0, 1.0);
        };
        focus = QPointF(coordinate("x"), coordinate("y"));
    }

    QVariantList outputs = run.data.value(QStringLiteral("outputs")).toList();
    const int at = requireOutput(outputs, index);
    QVariantMap output = outputs[at].toMap();
    if (output.value(QStringLiteral("status")).toString() != QLatin1String("succeeded"))
        throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("That output has not finished."));
    const QString master = run.data.value(QStringLiteral("aspectRatio")).toString();
    const QString contentType = output.value(QStringLiteral("contentType")).toString();
    if (contentType.startsWith(QLatin1String("video/"))) {
        // A video asked in its own frame needs no cut: the stored video is the creative.
        if (ratioStorageKey(master).isEmpty() || ratioStorageKey(master) != ratioStorageKey(ratio))
            throw FunctionError(QStringLiteral("failed-precondition"), hostedOnly(QStringLiteral("Cutting a video to another ratio")));
        // Built for the answer only: no file is stored and the run gets no rendition.
        QVariantMap same{{QStringLiteral("url"), output.value(QStringLiteral("url")).toString()},
                         {QStringLiteral("contentType"), contentType},
                         {QStringLiteral("ratio"), ratio},
                         {QStringLiteral("method"), QStringLiteral("original")},
                         {QStringLiteral("framed"), false}};
        for (const char *key : {"width", "height"})
            if (const QVariant v = output.value(QLatin1String(key)); v.isValid() && !v.isNull())
                same.insert(QLatin1String(key), v);
        return same;
    }
    if (const double masterValue = ratioValue(master); masterValue > 0) {
        // The change of shape as a number up to 1, whichever ratio is the wider; it is also the
        // share of the picture a crop would keep. From 1:1 to 4:5 it is 0.8, which is cut here.
        // From 1:1 to 9:16 it is 0.5625, below the 0.7 limit, and is refused. When the run's own
        // ratio is unknown the test is skipped and the picture is cut to any studio ratio.
        double r = target / masterValue;
        if (r >= 1.0)
            r = 1.0 / r;
        if (r < 0.7)
            throw FunctionError(QStringLiteral("failed-precondition"), hostedOnly(QStringLiteral("Extending an image to another ratio")));
    }
    // Asked without a framing, a stored cut is the answer: the framing chosen by hand stays, and
    // every place that shows the cut (the stage, the placement board, publishing) sees the same.
    const QVariantMap renditions = output.value(QStringLiteral("renditions")).toMap();
    if (!focus && !reset) {
        const QVariantMap stored = renditions.value(ratioStorageKey(ratio)).toMap();
        // The record alone is not enough: its address must belong to this workspace and its file
        // must hold at least one byte. Otherwise the code goes on and makes the cut anew.
        const auto storedToken = FileStore::tokenOf(stored.value(QStringLiteral("url")).toString());
        if (storedToken && files(call).size(*storedToken) > 0)
            return stored;
    }
    const QString sourceUrl = output.value(QStringLiteral("url")).toString();
    const auto token = FileStore::tokenOf(sourceUrl);
    // An address outside the workspace and a stored file that cannot be read both end up without a
    // source, and get the same refusal.
    std::optional<QByteArray> source = token ? files(call).read(*token) : std::nullopt;
    if (!source)
        throw FunctionError(QStringLiteral("failed-precondition"), hostedOnly(QStringLiteral("Cutting an image stored elsewhere")));

    // Decoding, cutting and encoding the picture holds a thread for tens of milliseconds: a
    // worker's, not the server's. The cut is stored and recorded back here.
    return deferCall(QtConcurrent::run(&cloud::computePool(), [call, jobId = run.ref.id(), index, ratio, target, focus, sourceUrl,
                                        bytes = std::move(*source)]() -> std::function<QVariant()> {
        const std::optional<CutImage> made = cutImage(bytes, target, focus);
        return [call, jobId, index, ratio, focus, sourceUrl, made]() -> QVariant {
            // An unreadable picture comes back as an empty result rather than an exception, and
            // becomes a refusal here on the server's thread.
            if (!made)
                throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("That output could not be read as an image."));
            return recordCut(call, jobId, index, ratio, focus, sourceUrl, *made);
        };
    }));
}

// {jobId, index, platform, campaignId?, campaignName?, adSetId, adName, adId?, ratio, withCopy}.
QVariant recordStudioUsage(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const RunAccess run = requireRunMember(call, accounts_store::requireId(args, QStringLiteral("jobId")));
    const qint64 index = indexArg(args);
    const QString platform = textArg(args, QStringLiteral("platform"), 20, true);
    static const QStringList platforms{QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"),
                                       QStringLiteral("pinterest"), QStringLiteral("linkedin"), QStringLiteral("shopify")};
    if (!platforms.contains(platform))
        throw invalid(QStringLiteral("\"platform\" must be an ad platform."));
    // These fields are always present, as empty texts when the caller left them out. The three
    // added below are stored only when given, so a reader must expect them to be absent.
    QVariantMap use{
        {QStringLiteral("platform"), platform},
        {QStringLiteral("adSetId"), textArg(args, QStringLiteral("adSetId"), 200)},
        {QStringLiteral("adName"), textArg(args, QStringLiteral("adName"), 500)},
        {QStringLiteral("ratio"), textArg(args, QStringLiteral("ratio"), 20)},
        {QStringLiteral("withCopy"), args.value(QStringLiteral("withCopy")) == QVariant(true)},
        {QStringLiteral("at"), nowMs()},
    };
    for (const char *key : {"campaignId", "campaignName", "adId"})
        if (const auto value = optionalText(args, QLatin1String(key), 500))
            use.insert(QLatin1String(key), *value);

    QVariantList outputs = run.data.value(QStringLiteral("outputs")).toList();
    const int at = requireOutput(outputs, index);
    QVariantMap output = outputs[at].toMap();
    QVariantList usedIn = output.value(QStringLiteral("usedIn")).toList();
    // The uses are kept inside the run's document, which grows with each one. The 1000th is still
    // recorded and the next is refused. Nothing looks for duplicates, so recording the same ad
    // twice makes two entries.
    if (usedIn.size() >= 1000)
        throw FunctionError(QStringLiteral("resource-exhausted"), QStringLiteral("This output has been used in too many ads to record more."));
    usedIn << use;
    output.insert(QStringLiteral("usedIn"), usedIn);
    outputs[at] = output;
    // No file changes hands here, so writeOutputs is not needed, and `updatedAt` keeps its value.
    run.ref.updateNow(QVariantMap{{QStringLiteral("outputs"), outputs}});
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// {jobId} -> {ok}. The run goes with every file it made.
QVariant deleteStudioRun(const CallContext &call)
{
    const QVariantMap args = call.dataMap();
    const RunAccess run = requireRunMember(call, accounts_store::requireId(args, QStringLiteral("jobId")));
    // The document goes first: if that throws, the files are still there for the run that remains.
    // The addresses come from the copy read before, which outlives the document.
    run.ref.removeNow();
    removeFiles(call, filesOnlyOf(call, run.ref.id(), runFileAddresses(run.data)));
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// The text is a template argument, so each instantiation is a plain function that can be
// registered like the others. A caller who is not signed in is refused for that first, before
// hearing about the hosted service.
template <const char *What>
QVariant studioNeedsHostedService(const CallContext &call)
{
    call.requireCaller();
    throw FunctionError(QStringLiteral("failed-precondition"), hostedOnly(QString::fromUtf8(What)));
}

// Named arrays, because a string literal cannot itself be a template argument.
constexpr char kGeneration[] = "Generating images and videos";
constexpr char kShopify[] = "Reading Shopify products";

} // namespace

void registerStudioFunctions(FunctionRegistry &registry)
{
    // The functions taking a file read its Base64 as bytes, not as text twice the size.
    constexpr auto access = FunctionRegistry::Access::SignedIn;
    // The access level is spelled out only to reach the argument after it; the functions without
    // Base64 take the registry's defaults for both.
    constexpr auto asBytes = FunctionRegistry::LongTexts::AsBytes;
    registry.add(QStringLiteral("uploadStudioAsset"), &uploadStudioAsset, access, asBytes);
    registry.add(QStringLiteral("importStudioAsset"), &importStudioAsset);
    registry.add(QStringLiteral("saveStudioBrandKit"), &saveStudioBrandKit);
    registry.add(QStringLiteral("saveStudioComposite"), &saveStudioComposite, access, asBytes);
    registry.add(QStringLiteral("prepareStudioCreative"), &prepareStudioCreative);
    registry.add(QStringLiteral("recordStudioUsage"), &recordStudioUsage);
    registry.add(QStringLiteral("deleteStudioRun"), &deleteStudioRun);
    // Registered although they only refuse, so that a caller gets "failed-precondition" with a
    // reason.
    registry.add(QStringLiteral("startStudioGeneration"), &studioNeedsHostedService<kGeneration>);
    registry.add(QStringLiteral("refreshStudioGeneration"), &studioNeedsHostedService<kGeneration>);
    registry.add(QStringLiteral("getShopifyProducts"), &studioNeedsHostedService<kShopify>);
}

} // namespace server
