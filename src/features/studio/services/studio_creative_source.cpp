/*
 * Turns one finished studio output into a file with its bytes, name, type and origin.
 * buildStudioPick leads: it has the service prepare a cut, goes through compositeAddress when text
 * is burnt in, then downloads whichever address results. A failed render or download ends the pick
 * with a StudioServiceException that carries a sentence for the user. The client factory and the
 * time-out are process-wide settings, changed by the setters and read by each pick when it needs
 * them.
 */
#include "src/features/studio/services/studio_creative_source.h"

#include "src/core/net/safe_url.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/services/studio_service.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QUrl>

namespace {

// Holds the one factory of the process, made on first use. It starts as an empty function, which
// studioHttpClient takes to mean the ordinary client.
StudioHttpClientFactory &clientFactory()
{
    static StudioHttpClientFactory factory;
    return factory;
}

std::chrono::milliseconds &fetchTimeout()
{
    static std::chrono::milliseconds timeout = kStudioCreativeFetchTimeout;
    return timeout;
}

// The address to download: the stored composite of the same layer when the server holds one,
// else a new composite rendered here and saved; without burning in, the cut itself.
QCoro::Task<QString> compositeAddress(StudioJob job, StudioTextLayer layer, StudioJobOutput output, StudioRatio ratio,
                                      StudioPrepared cut, StudioService &service, std::optional<QString> logoUrl,
                                      QNetworkAccessManager *client)
{
    const QString ratioText = aspectLabel(ratio);
    // A stored composite is reused only when both its ratio and its key match; otherwise a new one
    // is rendered over the cut.
    const QString key = layer.keyFor(ratio);
    if (const auto stored = output.composites.constFind(ratioText); stored != output.composites.cend() && stored->key == key)
        co_return stored->url;
    const StudioCompositeRenderer renderer;
    QByteArray jpeg;
    // The message is copied out because the caught error ends with its handler; below it is thrown
    // again as the exception type the pick promises.
    std::optional<QString> renderFailure;
    try {
        jpeg = co_await renderer.render(layer, logoUrl, ratio, cut.url, client);
    } catch (const StudioRenderError &error) {
        renderFailure = error.message();
    }
    if (renderFailure)
        throw StudioServiceException(*renderFailure);
    // Saved under the same key and ratio text that the lookup above compares. saveComposite
    // answers an empty text when no usable address came back, which has to stop here, as there
    // would be nothing to download.
    const QString saved = co_await service.saveComposite(job.id, output.index, jpeg, layer.headline.trimmed(), key, ratioText);
    if (saved.isEmpty())
        throw StudioServiceException(QStringLiteral("The composite was saved without an address. Try again."));
    co_return saved;
}

// What the user reads when the prepared file could not be downloaded.
QString creativeFetchFailure(const safe_url::FetchResult &fetched)
{
    using safe_url::FetchFailure;
    // Another status than 200 is named, so a 404 reads "(404)"; with 0 or 200 the number explains
    // nothing and the reason below decides. Too large is left out so that the size sentence wins
    // whatever the status.
    if (fetched.status != 0 && fetched.status != 200 && fetched.failure != FetchFailure::TooLarge)
        return QStringLiteral("Couldn\u2019t fetch the creative (%1).").arg(fetched.status);
    switch (fetched.failure) {
    case FetchFailure::TimedOut:
        return QStringLiteral("The creative took too long to download. Try again in a moment.");
    case FetchFailure::TooLarge:
        return QStringLiteral("The creative is larger than %1 MB, more than an ad can take.")
            .arg(CreativeSpecs::kMaxUploadBytes / (1024 * 1024));
    case FetchFailure::Refused:
        return QStringLiteral("Couldn\u2019t fetch the creative: Brisko doesn\u2019t download from its address.");
    case FetchFailure::None:
    case FetchFailure::Cancelled:
    case FetchFailure::Status:
    case FetchFailure::Network:
        break;
    }
    return QStringLiteral("Couldn\u2019t fetch the creative. Check your connection and try again.");
}

} // namespace

const QList<StudioRatio> &studioRatiosFor(AdPlatform platform)
{
    using R = StudioRatio;
    static const QList<StudioRatio> meta{R::portrait, R::square, R::vertical, R::link};
    static const QList<StudioRatio> google{R::link, R::square};
    static const QList<StudioRatio> tiktok{R::vertical};
    static const QList<StudioRatio> pinterest{R::pin, R::square, R::vertical};
    static const QList<StudioRatio> linkedin{R::square, R::link};
    static const QList<StudioRatio> none;
    switch (platform) {
    case AdPlatform::meta: return meta;
    case AdPlatform::google: return google;
    case AdPlatform::tiktok: return tiktok;
    case AdPlatform::pinterest: return pinterest;
    case AdPlatform::linkedin: return linkedin;
    case AdPlatform::shopify: return none;
    }
    return none;
}

// Versions count from 1 while outputs count from 0, and the colon becomes an x because some file
// systems refuse it in names. Run abc, index 0, ratio 4:5 with copy gives
// studio-abc-v1-4x5-copy.jpg; index 1 as a 9:16 video without copy gives studio-abc-v2-9x16.mp4.
QString studioCreativeFileName(const QString &runId, qint64 outputIndex, const QString &ratioText, bool withCopy, bool video)
{
    QString ratio = ratioText;
    ratio.replace(u':', u'x');
    return QStringLiteral("studio-%1-v%2-%3%4.%5")
        .arg(runId)
        .arg(outputIndex + 1)
        .arg(ratio, withCopy ? QStringLiteral("-copy") : QString(), video ? QStringLiteral("mp4") : QStringLiteral("jpg"));
}

void setStudioCreativeFetchTimeout(std::chrono::milliseconds timeout) { fetchTimeout() = timeout; }

void setStudioHttpClient(StudioHttpClientFactory factory) { clientFactory() = std::move(factory); }

std::unique_ptr<QNetworkAccessManager> studioHttpClient()
{
    if (const StudioHttpClientFactory &factory = clientFactory())
        return factory();
    return std::make_unique<QNetworkAccessManager>();
}

QCoro::Task<StudioCreativePick> buildStudioPick(StudioJob job, StudioTextLayer layer, StudioJobOutput output, StudioRatio ratio,
                                                StudioService &service, bool withCopy, std::optional<QString> logoUrl)
{
    // Owned by this coroutine's frame, so the client lives through the awaits below, including
    // those inside compositeAddress, which only borrows it.
    const std::unique_ptr<QNetworkAccessManager> client = studioHttpClient();
    const bool video = output.isVideo();
    // A video is published in its own frame: no cut to another ratio is made of it.
    const StudioRatio used = video && job.ratio ? *job.ratio : ratio;
    const QString ratioText = aspectLabel(used);
    const StudioPrepared cut = co_await service.prepareCreative(output.index, job.id, ratioText);

    // The name, type and source below follow `burn`, not `withCopy`: asking for copy on a video or
    // with an empty layer yields the plain cut, with no -copy in its name and no headline in its
    // source.
    const bool burn = withCopy && !video && !layer.isEmpty();
    QString address = cut.url;
    if (burn)
        address = co_await compositeAddress(job, layer, output, used, cut, service, logoUrl, client.get());

    safe_url::FetchLimits limits;
    limits.timeout = fetchTimeout();
    limits.maxBytes = CreativeSpecs::kMaxUploadBytes;
    const QUrl url(address);
    const safe_url::FetchResult fetched = co_await safe_url::fetch(*client, url, limits);
    // Success takes both a finished fetch and status 200, so a fetch that ends well with a 204 is
    // still refused.
    if (!fetched.ok() || fetched.status != 200) {
        // The fetch's own words name the address and the network's error: the log keeps them.
        qWarning().noquote() << "[studio] the creative could not be downloaded:"
                             << (fetched.ok() ? QStringLiteral("status %1").arg(fetched.status) : fetched.error);
        throw StudioServiceException(creativeFetchFailure(fetched));
    }

    StudioCreativePick pick;
    pick.file.bytes = fetched.body;
    pick.file.fileName = studioCreativeFileName(job.id, output.index, ratioText, burn, video);
    pick.file.mimeType = burn ? QStringLiteral("image/jpeg") : cut.contentType;
    pick.file.format = video ? QStringLiteral("video") : QStringLiteral("image");
    if (cut.width)
        pick.file.width = int(*cut.width);
    if (cut.height)
        pick.file.height = int(*cut.height);
    // Seconds become milliseconds: a duration of 8 gives 8000.
    if (video && job.duration)
        pick.file.durationMs = *job.duration * 1000;
    pick.source.jobId = job.id;
    pick.source.index = int(output.index);
    pick.source.ratio = ratioText;
    pick.source.withCopy = burn;
    pick.source.headline = burn ? layer.headline.trimmed() : QString();
    co_return pick;
}
