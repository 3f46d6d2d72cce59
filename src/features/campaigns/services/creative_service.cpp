/*
 * Checks creative files locally and carries them, with the other ad requests, to the server
 * functions. A picked path goes to a worker that measures, reads, probes and validates the file,
 * and the resulting record is later validated again and uploaded. The server calls share one
 * route: callFriendly turns a server error into a sentence for the user, and callFunction
 * underneath does the sending. Replies are checked for their shape before they are converted into
 * records.
 */
#include "src/features/campaigns/services/creative_service.h"

#include "cloud/work_pools.h"
#include "src/features/campaigns/services/creative_file_picker.h"

#include "src/core/async/base64_on_worker.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/async/take_result.h"
#include "src/core/firebase/base64_text.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kNoAsset = QStringLiteral("The upload returned no asset.");

// A missing value and an empty one are treated alike: the key is left out of the request instead
// of being sent blank.
void putText(QVariantMap &data, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        data.insert(QLatin1String(key), *value);
}

QString couldNotRead() { return QStringLiteral("That file could not be read."); }

[[noreturn]] void failWith(const CreativeValidation &validation)
{
    // Puts each validation error on its own line of a single message.
    throw CreativeException(validation.errors.join(u'\n'));
}

// The spec and format the file must fit before any file is opened.
const CreativeFormatSpec &requireUploadable(const QString &format, AdPlatform platform)
{
    // An unknown platform and an unknown format both leave f null and share one message. Past that
    // check spec cannot be null, because f was obtained through it.
    const PlatformCreativeSpec *spec = CreativeSpecs::of(platform);
    const CreativeFormatSpec *f = spec ? spec->format(format) : nullptr;
    if (!f)
        throw CreativeException(QStringLiteral("Brisko cannot upload %1 creative to %2.").arg(format, label(platform)));
    if (!f->uploadable)
        throw CreativeException(f->reason.value_or(QStringLiteral("%1 does not accept an uploaded %2.").arg(spec->label, format)));
    return *f;
}

// A reply that is not a map, a map without "asset" and an "asset" of another type all end in the
// same exception, worded by the caller.
UploadedCreative assetOf(const QVariant &reply, const QString &missing)
{
    const QVariant asset = reply.metaType().id() == QMetaType::QVariantMap ? reply.toMap().value(QStringLiteral("asset")) : QVariant();
    if (asset.metaType().id() != QMetaType::QVariantMap)
        throw CreativeException(missing);
    return UploadedCreative::fromMap(asset.toMap());
}

} // namespace

// An empty picker is replaced here, so m_picker can be called without a test. The services object
// is held by reference and must outlive this one.
CreativeService::CreativeService(FirebaseServices &fb, FilePicker picker)
    : m_fb(fb)
    , m_picker(picker ? std::move(picker) : FilePicker(&pickCreativeFile))
{
}

std::optional<QString> CreativeService::extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name without a dot, or ending in one, has no extension. "Clip.v2.MP4" gives "mp4", since
    // only the text after the last dot counts.
    if (dot < 0 || dot == fileName.size() - 1)
        return std::nullopt;
    return fileName.mid(dot + 1).toLower();
}

// The extension decides when it is in the table; otherwise the format does. An unlisted "webp"
// with an image format gives "image/jpeg", and a name without an extension with format "video"
// gives "video/mp4".
QString CreativeService::mimeFor(const std::optional<QString> &extension, const QString &format)
{
    static const QHash<QString, QString> byExtension{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},   {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")}, {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},  {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
    };
    if (extension) {
        const auto it = byExtension.constFind(extension->toLower());
        if (it != byExtension.cend())
            return *it;
    }
    return format == QLatin1String("video") ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg");
}

QString CreativeService::bareFileName(const QString &name)
{
    // Both separators are searched, whatever the system, and the later one wins. In "a/b\c.png"
    // they are at 1 and 3, so the name starts at 4. With neither present both searches give -1 and
    // the name is returned whole.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return cut < 0 ? name : name.mid(cut + 1);
}

PickedCreative CreativeService::readFile(const QString &path, const QString &format, const QString &objective,
                                         AdPlatform platform)
{
    const QFileInfo info(path);
    PickedCreative file;
    file.fileName = info.fileName();
    file.format = format;
    file.mimeType = mimeFor(extensionOf(file.fileName), format);
    // A file too large for one request is refused before it is read.
    const qint64 onDisk = info.size();
    if (onDisk > CreativeSpecs::kMaxUploadBytes) {
        // Width, height and the other measurements are unknown before reading, so they are passed
        // as nullopt. failWith follows without a test of ok(), so a file over the limit never
        // reaches the open below.
        const CreativeValidation early =
            CreativeSpecs::validateAsset(onDisk, std::nullopt, format, std::nullopt, file.mimeType, objective, platform, std::nullopt);
        failWith(early);
    }
    QFile f(path);
    // A missing path has size 0 and passes the size check, so it is caught here, as is a
    // directory.
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        throw CreativeException(couldNotRead());
    // Never more than one request carries, even if the file grew since it was measured.
    file.bytes = f.read(CreativeSpecs::kMaxUploadBytes + 1);
    // An empty file and a failed read both give no bytes and share one message. The extra byte
    // requested above keeps a file that grew past the limit from passing as one cut to exactly the
    // limit.
    if (file.bytes.isEmpty())
        throw CreativeException(couldNotRead());
    if (file.isImage()) {
        // An unreadable header is not an error at this point; width and height stay unset for the
        // validation below.
        if (const auto probe = ImageProbe::read(file.bytes, file.mimeType)) {
            // The header's sizes are unsigned 32-bit values. One of 3000000000 is capped at
            // 2147483647, where a plain conversion to int would turn it negative.
            file.width = int(std::min<quint32>(probe->width, quint32(INT_MAX)));
            file.height = int(std::min<quint32>(probe->height, quint32(INT_MAX)));
        }
    }
    // The full check, now with the real byte count and any image size found.
    const CreativeValidation validation = file.validate(platform, objective);
    if (!validation.ok())
        failWith(validation);
    return file;
}

QCoro::Task<QString> CreativeService::encodeBase64(QByteArray bytes)
{
    co_return co_await base64OnWorker(std::move(bytes));
}

// Refuses an unsupported platform or format first, so the user is not asked for a file that could
// not be used. The result is empty only when no file was chosen; other failures throw.
QCoro::Task<std::optional<PickedCreative>> CreativeService::pick(QString format, QString objective, AdPlatform platform)
{
    const CreativeFormatSpec &spec = requireUploadable(format, platform);
    // The platform's spec can be dereferenced without a test because requireUploadable has already
    // thrown if there is none.
    const QString title = QStringLiteral("Choose %1 for %2").arg(spec.label.toLower(), CreativeSpecs::of(platform)->label);
    std::optional<QString> path;
    try {
        path = co_await m_picker(title, spec.extensions());
    } catch (const FilePickerError &error) {
        // Callers of pick then handle a chooser failure in the same way as a rejected file.
        throw CreativeException(pickerError(error));
    }
    if (!path)
        co_return std::nullopt;
    // The read, the header probe and the checks run on a worker: a large video never stalls the UI.
    struct Outcome {
        // Either file is set or error holds the reason. The worker's CreativeException crosses the
        // thread as plain text and is thrown anew after the wait.
        std::optional<PickedCreative> file;
        QString error;
    };
    // The lambda owns copies of its arguments and readFile is static, so the worker depends
    // neither on this object nor on the coroutine's frame.
    QFuture<Outcome> reading = QtConcurrent::run(&cloud::waitPool(), [p = *path, format, objective, platform] {
        try {
            return Outcome{readFile(p, format, objective, platform), {}};
        } catch (const CreativeException &e) {
            return Outcome{std::nullopt, e.message()};
        }
    });
    Outcome outcome = co_await takeResult(std::move(reading));
    if (!outcome.file)
        throw CreativeException(outcome.error);
    co_return std::move(outcome.file);
}

QCoro::Task<UploadedCreative> CreativeService::upload(std::optional<QString> accountId, QVariantMap extras, PickedCreative file,
                                                      QString name, QString objective, AdPlatform platform, QString projectId)
{
    // Checked again because upload accepts any PickedCreative, including one changed or built
    // after pick.
    const CreativeValidation validation = file.validate(platform, objective);
    if (!validation.ok())
        failWith(validation);
    // The file's Base64 is written into the request on a worker as the request is built: a
    // video's text never exists on its own, nor as twice its size in UTF-16.
    QVariantMap data{
        {QStringLiteral("projectId"), projectId},
        {QStringLiteral("platform"), toWire(platform)},
        {QStringLiteral("format"), file.format},
        {QStringLiteral("dataBase64"), Base64Text::of(std::move(file.bytes))},
        {QStringLiteral("mimeType"), file.mimeType},
        {QStringLiteral("fileName"), bareFileName(file.fileName)},
        {QStringLiteral("objective"), objective},
    };
    putText(data, "accountId", accountId);
    putText(data, "name", name);
    // Only the bytes were moved out of file above, so its measurements can still be read. Unknown
    // ones are left out instead of being sent as zero.
    if (file.width)
        data.insert(QStringLiteral("width"), *file.width);
    if (file.height)
        data.insert(QStringLiteral("height"), *file.height);
    if (file.durationMs)
        data.insert(QStringLiteral("durationMs"), *file.durationMs);
    if (!extras.isEmpty())
        data.insert(QStringLiteral("extras"), extras);
    // A file's megabytes are let go of on a worker, however the call ends.
    const auto release = qScopeGuard([&data] { releaseOnWorker(std::move(data)); });
    // Handed on, not shared: the request's writer lets go of the text as soon as it is written.
    const QVariant reply = co_await callFriendly(QStringLiteral("uploadAdCreative"), std::move(data), kUploadTimeout, Operation::upload);
    co_return assetOf(reply, kNoAsset);
}

QCoro::Task<UploadedCreative> CreativeService::registerYouTubeVideo(std::optional<QString> accountId, QString name,
                                                                    QString projectId, QString youtubeVideoId)
{
    // Uses the same server function as upload, with a video id in place of the format, file data
    // and mime type. The platform is fixed, so the caller does not pass one.
    QVariantMap data{{QStringLiteral("projectId"), projectId},
                     {QStringLiteral("platform"), QStringLiteral("google")},
                     {QStringLiteral("youtubeVideoId"), youtubeVideoId}};
    putText(data, "accountId", accountId);
    putText(data, "name", name);
    const QVariant reply = co_await callFriendly(QStringLiteral("uploadAdCreative"), data, kYouTubeTimeout, Operation::youTube);
    co_return assetOf(reply, QStringLiteral("Google returned no asset for that video id."));
}

QCoro::Task<QVariantMap> CreativeService::publish(std::optional<QString> accountId, QString adSetId,
                                                  std::optional<UploadedCreative> asset, std::optional<QString> campaignId,
                                                  QVariantMap creative, QString format, QString name, AdPlatform platform,
                                                  QString projectId)
{
    QVariantMap data{{QStringLiteral("projectId"), projectId},
                     {QStringLiteral("platform"), toWire(platform)},
                     {QStringLiteral("adSetId"), adSetId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("format"), format},
                     {QStringLiteral("creative"), creative}};
    // Sent whenever it is set, even if empty, unlike accountId, which putText drops when empty.
    if (campaignId)
        data.insert(QStringLiteral("campaignId"), *campaignId);
    putText(data, "accountId", accountId);
    if (asset)
        data.insert(QStringLiteral("asset"), asset->toMap());
    const QVariant reply = co_await callFriendly(QStringLiteral("publishAdFromManager"), data, kPublishTimeout, Operation::publish);
    // A reply of the wrong shape is a std::runtime_error, not a CreativeException, so code that
    // catches only the latter lets it through.
    if (reply.metaType().id() != QMetaType::QVariantMap)
        throw std::runtime_error("publishAdFromManager answered with something other than a map");
    co_return reply.toMap();
}

QCoro::Task<CreativeDestinations> CreativeService::destinations(std::optional<QString> accountId, AdPlatform platform,
                                                                QString projectId)
{
    // Answered locally with an empty result, without a server call.
    if (platform == AdPlatform::google)
        co_return CreativeDestinations{};
    QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("platform"), toWire(platform)}};
    putText(data, "accountId", accountId);
    const QVariant reply =
        co_await callFriendly(QStringLiteral("getCreativeDestinations"), data, kDestinationsTimeout, Operation::destinations);
    if (reply.metaType().id() != QMetaType::QVariantMap)
        throw std::runtime_error("getCreativeDestinations answered with something other than a map");
    co_return CreativeDestinations::fromReply(reply.toMap());
}

// The known codes are tested first and replace whatever text the server sent. For other codes the
// server's message is used, then the one in its details, then a sentence with the bare code.
QString CreativeService::friendly(const ServerFunctionError &error, Operation operation)
{
    const QString &code = error.code();
    if (code == QLatin1String("not-found"))
        return QStringLiteral("Creative uploads are not available on this Brisko service yet. Try again later, or contact support if it goes on.");
    if (code == QLatin1String("unavailable"))
        return QStringLiteral("Could not reach the Brisko backend. Check your connection and try again.");
    if (code == QLatin1String("unauthenticated"))
        return QStringLiteral("Your session expired. Sign out and back in, then retry.");
    if (code == QLatin1String("deadline-exceeded")) {
        // The server goes on working after the client stops waiting.
        switch (operation) {
        case Operation::upload:
        case Operation::youTube:
            return QStringLiteral("The upload is not confirmed — the server may still be finishing it. Check the ad account's "
                                  "media before retrying.");
        case Operation::publish:
            return QStringLiteral("The new ad is not confirmed — the server may still be creating it. Check the ad set before retrying.");
        case Operation::destinations:
            return QStringLiteral("The list of pages and profiles took too long to load. Try again.");
        }
    }
    if (code == QLatin1String("resource-exhausted"))
        return QStringLiteral("The file was too large for one request. Compress it, or use a shorter video.");
    const QString message = error.message().trimmed();
    // Compared in upper case and as a whole: "internal" alone tells the user nothing and is passed
    // over, while "Internal quota reached" is shown as it stands.
    const QString upper = message.toUpper();
    if (!message.isEmpty() && upper != QLatin1String("INTERNAL") && upper != QLatin1String("NOT FOUND"))
        return message;
    if (error.details().metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap details = error.details().toMap();
        if (details.contains(QStringLiteral("message")))
            return details.value(QStringLiteral("message")).toString();
    }
    return QStringLiteral("Creative upload failed (%1).").arg(code);
}

QString CreativeService::pickerError(const FilePickerError &error)
{
    // Looks for the word anywhere in the code and in any case, before the chooser's own message is
    // considered.
    if (error.code.toUpper().contains(QLatin1String("ENTITLEMENT")))
        return QStringLiteral("Brisko is not allowed to open files on this computer. Check that Brisko may read the folder, then try again.");
    const QString message = error.message.trimmed();
    if (!message.isEmpty())
        return QStringLiteral("The file chooser failed: ") + message;
    return QStringLiteral("The file chooser failed (%1).").arg(error.code);
}

// Catches server function errors only; other exceptions pass through unchanged. The new exception
// keeps the server's code beside the sentence, so callers can still tell failures apart.
QCoro::Task<QVariant> CreativeService::callFriendly(QString name, QVariantMap data, std::chrono::milliseconds timeout,
                                                    Operation operation)
{
    std::optional<QString> failure;
    QString code;
    QVariant reply;
    try {
        // The map is handed over, not copied, so an upload's data is not kept alive in this frame
        // while the call runs.
        reply = co_await callFunction(name, std::move(data), timeout);
    } catch (const ServerFunctionError &error) {
        failure = friendly(error, operation);
        code = error.code();
    }
    if (failure)
        throw CreativeException(*failure, code);
    co_return reply;
}

// The single point where requests leave this class. It is virtual, so a subclass can answer calls
// without the network.
QCoro::Task<QVariant> CreativeService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    // The timeout constants are in seconds and convert on the way in: 300 seconds arrive here as
    // 300000 milliseconds.
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    // The variant and data share one map for a moment. Emptying data before the call leaves
    // payload as this function's only hold on it, and that is then moved into the call.
    QVariant payload = QVariant::fromValue(data);
    data = QVariantMap(); // the call holds the only reference
    // Awaiting here, instead of returning the inner task, keeps callable alive in this frame until
    // the reply arrives.
    co_return co_await callable.call(std::move(payload));
}
