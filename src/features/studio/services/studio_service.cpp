/*
 * Connects the studio to its server: live reads of runs, assets and brand kits through Firestore
 * listeners, and the other work through server functions. The watch methods turn documents into
 * models for the caller's handlers; an unreadable document is skipped in a list but reported as an
 * error when watched alone. The coroutine methods build a request map, send it through _call and,
 * where they need one, read a model or an id from the answer. _call turns server failures into
 * StudioServiceException with a sentence to show, while an answer of the wrong shape surfaces as
 * StudioReadError.
 */
#include "src/features/studio/services/studio_service.h"

#include "src/core/async/base64_on_worker.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/firebase/base64_text.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/studio/models/studio_read.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {
const QString kJobs = QStringLiteral("studio_jobs");
const QString kAssets = QStringLiteral("studio_assets");
const QString kBrandKits = QStringLiteral("studio_brand_kits");
const QString kCreatedAt = QStringLiteral("createdAt");
// Both asset listeners ask for at most this many, and the merged list is cut to it again, since
// the two together can hold more.
constexpr int kAssetsListed = 200;

// Wraps a reading error in the type the error handlers take, so an unreadable document reaches the
// caller the same way as a failed listener. With "The run" as `what`, the text starts "The run
// could not be read:" and ends in the reader's own words.
cloud::Error readFailure(const QString &what, const std::exception &e)
{
    return cloud::Error(QStringLiteral("internal"), QStringLiteral("%1 could not be read: %2").arg(what, QString::fromUtf8(e.what())));
}

// Reads every document of a list, leaving out (and logging) those that do not read.
template <typename T, typename Read>
QList<T> readTolerant(const cloud::QuerySnapshot &snapshot, const char *stream, Read read)
{
    // Only StudioReadError is caught: of five documents with one malformed, four are delivered in
    // their order, while another kind of exception ends the whole read.
    QList<T> out;
    out.reserve(snapshot.size());
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        try {
            out << read(doc.id(), doc.data());
        } catch (const StudioReadError &e) {
            qWarning().noquote() << QStringLiteral("[studio] %1 skipped %2: %3").arg(QLatin1String(stream), doc.id(), QString::fromUtf8(e.what()));
        }
    }
    return out;
}

// A listener gets the id from the document itself, but a function's answer carries it inside the
// map, so it is taken out and checked here before the asset is read.
QString assetIdOf(const QVariantMap &result)
{
    const QVariant id = result.value(QStringLiteral("id"));
    if (!studio_read::isText(id))
        throw StudioReadError("the asset has no \"id\"");
    return id.toString();
}
} // namespace

// m_what keeps the message as UTF-8 bytes owned by the exception. It is built from m_message
// because the parameter has by then been moved from, which needs m_message to be declared before
// m_what in the class.
StudioServiceException::StudioServiceException(QString message, QString code)
    : m_message(std::move(message)), m_code(std::move(code)), m_what(m_message.toUtf8())
{
}

const QString &StudioService::unavailableSentence()
{
    static const QString sentence = QStringLiteral("Studio is unavailable right now.");
    return sentence;
}

const QString &StudioService::compositeNotConfirmedSentence()
{
    static const QString sentence = QStringLiteral(
        "Saving the creative was not confirmed in time; the server may still finish it. Check the library before you try again.");
    return sentence;
}

// Asks for the newest runs first, so `limit` leaves out the oldest, and hands over the whole list
// on each snapshot rather than the changes. The limit counts documents before unreadable ones are
// dropped: with a limit of 20 and one bad document among 20, 19 runs arrive.
cloud::ListenerRegistration StudioService::watchRuns(const QString &organisationId, const QString &projectId,
                                                     Handler<QList<StudioJob>> onData, ErrorHandler onError, int limit)
{
    return m_fb.firestore()
        .collection(kJobs)
        .where(QStringLiteral("orgId"), organisationId)
        .where(QStringLiteral("projectId"), projectId)
        .orderBy(kCreatedAt, true)
        .limit(limit)
        .addSnapshotListener(
            [onData = std::move(onData)](const cloud::QuerySnapshot &s) {
                onData(readTolerant<StudioJob>(s, "runs", &StudioJob::fromMap));
            },
            std::move(onError));
}

cloud::ListenerRegistration StudioService::watchJob(const QString &runId, Handler<std::optional<StudioJob>> onData,
                                                    ErrorHandler onError)
{
    // Both callbacks below may have to report an error, the first for a document that does not
    // read, so they share one handler instead of moving it into either.
    auto shared = std::make_shared<ErrorHandler>(std::move(onError));
    return m_fb.firestore()
        .collection(kJobs)
        .doc(runId)
        .addSnapshotListener(
            [onData = std::move(onData), shared](const cloud::DocumentSnapshot &doc) {
                // A missing document is an answer, not an error: the caller gets nullopt, as when
                // the run is deleted while it is watched.
                if (!doc.exists()) {
                    onData(std::nullopt);
                    return;
                }
                // Read inside the try but delivered after it, so a StudioReadError thrown by the
                // caller's own handler is not taken for a bad document.
                std::optional<StudioJob> job;
                try {
                    job = StudioJob::fromMap(doc.id(), doc.data());
                } catch (const StudioReadError &e) {
                    if (*shared)
                        (*shared)(readFailure(QStringLiteral("The run"), e));
                    return;
                }
                onData(job);
            },
            [shared](const cloud::Error &error) {
                if (*shared)
                    (*shared)(error);
            });
}

cloud::ListenerRegistration StudioService::watchAssets(const QString &organisationId, const QString &projectId,
                                                       Handler<QList<StudioAsset>> onData, ErrorHandler onError)
{
    // An order by time leaves out every asset without one, so the project's assets are read
    // twice: the newest by time, and up to the same count with no order, of which only the
    // undated are taken. Together: newest first, the undated last, at most kAssetsListed.
    struct Lists {
        std::optional<QList<StudioAsset>> newest;
        std::optional<QList<StudioAsset>> unordered;
    };
    auto lists = std::make_shared<Lists>();
    // Runs after each snapshot of either listener and merges it with the other's last list. Until
    // both have arrived nothing is delivered, so the caller does not first see a list that lacks
    // one half.
    const auto deliver = [lists, onData = std::move(onData)] {
        if (!lists->newest || !lists->unordered)
            return;
        QList<StudioAsset> assets = *lists->newest;
        // The same asset can be in both lists, and the listeners may be a moment apart: one still
        // undated in the second list can already be dated in the first. The ids keep it from being
        // shown twice.
        QSet<QString> ids;
        for (const StudioAsset &asset : std::as_const(assets))
            ids.insert(asset.id);
        for (const StudioAsset &asset : std::as_const(*lists->unordered)) {
            if (!asset.createdAt && !ids.contains(asset.id))
                assets << asset;
        }
        // An asset without a time counts as the epoch.
        const auto ms = [](const StudioAsset &a) { return a.createdAt ? a.createdAt->toMSecsSinceEpoch() : 0; };
        // Stable, so assets of equal time, the undated among them, keep their order. With 190
        // dated and 30 undated assets, the undated go last and the cut to 200 below drops 20 of
        // them.
        std::stable_sort(assets.begin(), assets.end(), [&ms](const StudioAsset &a, const StudioAsset &b) { return ms(a) > ms(b); });
        if (assets.size() > kAssetsListed)
            assets.resize(kAssetsListed);
        onData(assets);
    };
    const cloud::Query project = m_fb.firestore()
                                     .collection(kAssets)
                                     .where(QStringLiteral("orgId"), organisationId)
                                     .where(QStringLiteral("projectId"), projectId);
    // `onError` is copied here and moved only into the second listener; moving it here would leave
    // that one without a handler. Either listener can report, so the caller may hear of one
    // trouble twice.
    auto newest = std::make_shared<cloud::ListenerRegistration>(project.orderBy(kCreatedAt, true).limit(kAssetsListed).addSnapshotListener(
        [lists, deliver](const cloud::QuerySnapshot &s) {
            lists->newest = readTolerant<StudioAsset>(s, "assets", &StudioAsset::fromMap);
            deliver();
        },
        onError));
    auto unordered = std::make_shared<cloud::ListenerRegistration>(project.limit(kAssetsListed).addSnapshotListener(
        [lists, deliver](const cloud::QuerySnapshot &s) {
            lists->unordered = readTolerant<StudioAsset>(s, "assets", &StudioAsset::fromMap);
            deliver();
        },
        std::move(onError)));
    // The caller holds one registration for two listeners: removing it has to stop both, or the
    // other would go on delivering merged lists.
    return cloud::ListenerRegistration([newest, unordered] {
        newest->remove();
        unordered->remove();
    });
}

cloud::ListenerRegistration StudioService::watchBrandKit(const QString &projectId, Handler<StudioBrandKit> onData,
                                                         ErrorHandler onError)
{
    auto shared = std::make_shared<ErrorHandler>(std::move(onError));
    return m_fb.firestore()
        .collection(kBrandKits)
        .doc(projectId)
        .addSnapshotListener(
            [onData = std::move(onData), shared](const cloud::DocumentSnapshot &doc) {
                // A project without a saved kit gets a default one, so the caller needs no
                // separate case for it.
                if (!doc.exists()) {
                    onData(StudioBrandKit{});
                    return;
                }
                std::optional<StudioBrandKit> kit;
                try {
                    kit = StudioBrandKit::fromMap(doc.data());
                } catch (const StudioReadError &e) {
                    if (*shared)
                        (*shared)(readFailure(QStringLiteral("The brand kit"), e));
                    return;
                }
                onData(*kit);
            },
            [shared](const cloud::Error &error) {
                if (*shared)
                    (*shared)(error);
            });
}

QCoro::Task<QVariantMap> StudioService::_call(QString function, QVariantMap request)
{
    CallableOptions options;
    options.timeout = kCallTimeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(function, options);
    QVariant result;
    try {
        result = co_await callable.call(request);
    } catch (const ServerFunctionError &failure) {
        // Matches a message that says nothing beyond the code, such as "NOT_FOUND" or "Not
        // found.", which is then read as the function itself being absent. "Run not found" does
        // not match, because the pattern spans the whole text, and reaches the user as the server
        // wrote it.
        static const QRegularExpression bareNotFound(QStringLiteral("^not[ _-]?found\\.?$"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const QString message = failure.message().trimmed();
        if (failure.code() == QLatin1String("not-found") && bareNotFound.match(message).hasMatch())
            throw StudioServiceException(QStringLiteral("This Studio feature isn\u2019t available on the server yet (") + function
                                             + QStringLiteral("). Please try again after the next update."),
                                         failure.code());
        qWarning().noquote() << "[studio]" << function << "failed:" << failure.code() << failure.message();
        // An empty message would show the user nothing, so the general sentence stands in. The
        // code goes along for callers that tell failures apart, as saveComposite does.
        throw StudioServiceException(failure.message().isEmpty() ? unavailableSentence() : failure.message(), failure.code());
    } catch (const cloud::Error &failure) {
        qWarning().noquote() << "[studio]" << function << "failed:" << failure.code() << failure.message();
        throw StudioServiceException(failure.message().isEmpty() ? unavailableSentence() : failure.message(), failure.code());
    }
    // No answer is fine for calls such as deleteRun, which read nothing from it. Others look up
    // their keys in the empty map, where startGeneration, for one, reports the missing id itself.
    if (studio_read::isAbsent(result))
        co_return QVariantMap();
    if (!studio_read::isMap(result))
        throw StudioReadError("the studio function answered something other than a map");
    co_return studio_read::asMap(result);
}

QCoro::Task<QString> StudioService::startGeneration(QString projectId, StudioRunRequest request)
{
    // The project is inserted after the request's own fields, so it replaces a projectId the
    // request may carry.
    QVariantMap data = request.toMap();
    data.insert(QStringLiteral("projectId"), projectId);
    const QVariantMap result = co_await _call(QStringLiteral("startStudioGeneration"), data);
    const QVariant jobId = result.value(QStringLiteral("jobId"));
    // Absence is tested first: a missing id gets a sentence for the user, while one of another
    // type, such as a map, counts as an answer of the wrong shape.
    if (studio_read::isAbsent(jobId))
        throw StudioServiceException(QStringLiteral("Studio did not return a run id."));
    if (!studio_read::isText(jobId))
        throw StudioReadError("\"jobId\" should be a text");
    co_return jobId.toString();
}

QCoro::Task<QVariantMap> StudioService::refresh(QString runId)
{
    const QVariantMap data{{QStringLiteral("jobId"), runId}};
    co_return co_await _call(QStringLiteral("refreshStudioGeneration"), data);
}

QCoro::Task<> StudioService::deleteRun(QString runId)
{
    const QVariantMap data{{QStringLiteral("jobId"), runId}};
    co_await _call(QStringLiteral("deleteStudioRun"), data);
}

QCoro::Task<QString> StudioService::saveComposite(QString runId, qint64 outputIndex, QByteArray jpeg, QString headline,
                                                  QString layerKey, std::optional<QString> ratio)
{
    // A composite is a few megabytes: it turns into the request's text off the UI thread.
    const QString imageBase64 = co_await base64OnWorker(std::move(jpeg));
    QVariantMap data{
        {QStringLiteral("jobId"), runId},
        {QStringLiteral("index"), outputIndex},
        {QStringLiteral("imageBase64"), imageBase64},
        {QStringLiteral("headline"), headline},
        {QStringLiteral("cta"), QString()},
        {QStringLiteral("layerKey"), layerKey},
    };
    if (ratio)
        data.insert(QStringLiteral("ratio"), *ratio);
    QVariantMap result;
    try {
        result = co_await _call(QStringLiteral("saveStudioComposite"), data);
    } catch (const StudioServiceException &failure) {
        // A time-out does not tell whether the server saved the composite, so the user is asked to
        // look before trying again. The code is kept, and other failures pass on unchanged.
        if (failure.code() == QLatin1String("deadline-exceeded"))
            throw StudioServiceException(compositeNotConfirmedSentence(), failure.code());
        throw;
    }
    const QVariant url = result.value(QStringLiteral("url"));
    // The call succeeded even if no usable address came back, so judging that is left to the
    // caller: compositeAddress turns the empty text into an error.
    co_return studio_read::isText(url) ? url.toString() : QString();
}

QCoro::Task<StudioPrepared> StudioService::prepareCreative(qint64 outputIndex, QString runId, QString ratio,
                                                           std::optional<StudioFocus> focus, bool reset)
{
    QVariantMap data{{QStringLiteral("jobId"), runId}, {QStringLiteral("index"), outputIndex}, {QStringLiteral("ratio"), ratio}};
    if (focus)
        data.insert(QStringLiteral("focus"), focus->toMap());
    if (reset)
        data.insert(QStringLiteral("reset"), true);
    const QVariantMap result = co_await _call(QStringLiteral("prepareStudioCreative"), data);
    co_return StudioPrepared::fromMap(result);
}

QCoro::Task<StudioAsset> StudioService::importAsset(QString kind, QString label, QString projectId, QString source, QString url)
{
    const QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("kind"), kind},
                           {QStringLiteral("url"), url}, {QStringLiteral("source"), source}, {QStringLiteral("label"), label}};
    const QVariantMap result = co_await _call(QStringLiteral("importStudioAsset"), data);
    co_return StudioAsset::fromMap(assetIdOf(result), result);
}

QCoro::Task<StudioAsset> StudioService::uploadAsset(QByteArray bytes, QString fileName, QString kind, QString projectId)
{
    // The file's Base64 is written into the request on a worker as the request is built: it never
    // exists as text of its own here, nor as twice its size in UTF-16. Its megabytes are let go of
    // on a worker, however the call ends.
    QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("kind"), kind},
                     {QStringLiteral("dataBase64"), Base64Text::of(std::move(bytes))},
                     {QStringLiteral("fileName"), fileName}};
    const auto release = qScopeGuard([&data] { releaseOnWorker(std::move(data)); });
    const QVariantMap result = co_await _call(QStringLiteral("uploadStudioAsset"), std::move(data));
    co_return StudioAsset::fromMap(assetIdOf(result), result);
}

QCoro::Task<StudioBrandKit> StudioService::saveBrandKit(QStringList colours, std::optional<QString> logoAssetId, QString projectId)
{
    QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("colours"), colours}};
    if (logoAssetId)
        data.insert(QStringLiteral("logoAssetId"), *logoAssetId);
    // The kit handed back is read from the answer, not built from the arguments, so it shows what
    // the server reports.
    const QVariantMap result = co_await _call(QStringLiteral("saveStudioBrandKit"), data);
    co_return StudioBrandKit::fromMap(result);
}

QCoro::Task<StudioShopifyCatalog> StudioService::shopifyProducts(QString projectId)
{
    const QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("limit"), 100}};
    const QVariantMap result = co_await _call(QStringLiteral("getShopifyProducts"), data);
    // This function can answer normally and still carry an error text inside the map. It is raised
    // as an exception before the catalogue is read, so a failed look-up does not pass for an empty
    // shop.
    if (const QVariant error = result.value(QStringLiteral("error")); studio_read::isText(error))
        throw StudioServiceException(error.toString());
    co_return StudioShopifyCatalog::fromMap(result);
}

QCoro::Task<> StudioService::recordUsage(StudioUsageReport usage)
{
    QVariantMap data{
        {QStringLiteral("jobId"), usage.runId},   {QStringLiteral("index"), usage.outputIndex},
        {QStringLiteral("platform"), usage.platform}, {QStringLiteral("adSetId"), usage.adSetId},
        {QStringLiteral("adName"), usage.adName}, {QStringLiteral("ratio"), usage.ratio},
        {QStringLiteral("withCopy"), usage.withCopy},
    };
    if (usage.campaignId)
        data.insert(QStringLiteral("campaignId"), *usage.campaignId);
    if (usage.campaignName)
        data.insert(QStringLiteral("campaignName"), *usage.campaignName);
    if (usage.adId)
        data.insert(QStringLiteral("adId"), *usage.adId);
    // A usage record that the server refuses is logged and let go, so the caller awaiting it goes
    // on as if it had been taken.
    try {
        co_await _call(QStringLiteral("recordStudioUsage"), data);
    } catch (const StudioServiceException &failure) {
        qInfo().noquote() << "[studio] usage not recorded:" << failure.message();
    }
}
