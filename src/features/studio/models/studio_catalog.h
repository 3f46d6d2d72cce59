#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/studio/models/studio_enums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One ad placement a run can be delivered to.
struct StudioPlacement {
    AdPlatform platform;
    QString id;
    QString label;
    QString shortLabel;
    StudioRatio ratio;
    QString pixels; // "1080×1080" (U+00D7)
    bool image;
    bool video;
    std::optional<QString> note;
    bool exportOnly;

    bool supports(StudioMode mode) const { return isVideoMode(mode) ? video : image; }
    // The product of the whole numbers of `pixels`.
    qint64 pixelArea() const;
};

struct StudioPlatformGroup {
    AdPlatform platform;
    QString label;
};

// One generation model.
struct StudioModel {
    QString id;
    QString name;
    QString provider;
    StudioTier tier;
    QString resolution;
    QStringList tags;
    int maxRefs;
    int promptBudget;
    StudioRefRole refRole;
    std::optional<StudioRatio> refRatio;
    std::optional<int> refDuration;
    QList<int> durations; // empty for still-image models
    std::optional<QString> badge;
    QList<StudioRatio> ratios;

    int firstDuration() const { return durations.value(0); }
};

// One ratio of a rendition plan.
struct StudioRendition {
    StudioRatio ratio;
    QString pixels;
    int placements;
    AdaptMethod method;
};

// The studio's fixed catalogue, compiled in.
namespace StudioCatalog {

const QList<StudioPlacement> &placements();
const QList<StudioPlatformGroup> &groups();
// The models of a mode, in the order of the model picker.
const QList<StudioModel> &models(StudioMode mode);
// For every ratio the selected placements need (in ratio order): the size to deliver and
// whether the output is used as generated, cropped or extended.
QList<StudioRendition> renditions(StudioRatio master, StudioMode mode, const QSet<QString> &selected);
// Only for two ratios: native, crop or extend for still images or video.
AdaptMethod adaptMethod(StudioRatio master, StudioRatio ratio, StudioMode mode);
// The pixels of the first catalogue placement with that ratio.
QString masterPx(StudioRatio ratio);

} // namespace StudioCatalog
