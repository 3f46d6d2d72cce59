#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class StudioService;

// One finished studio output made into a file an ad platform can take, with where it came from.
struct StudioCreativePick {
    PickedCreative file;
    StudioSource source;
};

// The studio ratios a platform takes for ads, in its order of preference (none for Shopify).
const QList<StudioRatio> &studioRatiosFor(AdPlatform platform);

// "studio-<run>-v<n>-<w>x<h>[-copy].<jpg|mp4>".
QString studioCreativeFileName(const QString &runId, qint64 outputIndex, const QString &ratioText, bool withCopy, bool video);

// The HTTP client each pick downloads through (one per pick, dropped when it ends). Tests
// replace it; an empty function restores the ordinary client.
using StudioHttpClientFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;
void setStudioHttpClient(StudioHttpClientFactory factory);
std::unique_ptr<QNetworkAccessManager> studioHttpClient();

// How long a creative's download may take before it is given up (tests shorten it).
inline constexpr std::chrono::milliseconds kStudioCreativeFetchTimeout{120'000};
void setStudioCreativeFetchTimeout(std::chrono::milliseconds timeout);

// Asks the server for the output's cut in `ratio` (a video keeps its run's own ratio), burns the
// text layer into an image when asked (reusing a composite the server holds for the same layer,
// else rendering and saving one), downloads the result and names it. Downloads go through the
// safe fetch: https or this workspace's files, a time-out and at most one upload's bytes; only
// a 200 answer counts. Throws StudioServiceException with a sentence; caches nothing.
QCoro::Task<StudioCreativePick> buildStudioPick(StudioJob job, StudioTextLayer layer, StudioJobOutput output, StudioRatio ratio,
                                                StudioService &service, bool withCopy, std::optional<QString> logoUrl = {});
