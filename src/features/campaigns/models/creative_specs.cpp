/*
 * Holds each platform's limits for creatives as one fixed table and checks files and texts against
 * it. The table is built on first use and not changed afterwards, which is why lookups can hand
 * out pointers into it. validateAsset finds the platform's spec, then the format within it, and
 * runs its checks in turn, collecting sentences for the user as errors or warnings; validateText
 * does the same for the text fields. The ratio functions decide whether pixel sizes fit a label
 * such as "4:5", and the human functions write the sizes and durations used in the sentences.
 */
#include "src/features/campaigns/models/creative_specs.h"

#include <algorithm>
#include <cmath>

namespace {

// The 64-bit type matters: 4 * GiB is 4 294 967 296, more than a 32-bit integer holds.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 GiB = 1024 * MiB;
// Durations are kept in milliseconds throughout, so sec(90) is 90 000.
constexpr qint64 sec(qint64 s) { return s * 1000; }

QStringList prefixed(const char *prefix, std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QLatin1String(prefix) + QLatin1String(n);
    return out;
}

QStringList images(std::initializer_list<const char *> subtypes) { return prefixed("image/", subtypes); }
QStringList videos(std::initializer_list<const char *> subtypes) { return prefixed("video/", subtypes); }
QStringList ratios(std::initializer_list<const char *> labels) { return prefixed("", labels); }

// Covers the limits that images and videos share. Limits without a parameter, such as a maximum
// width or a minimum file size, are set on the result by the caller. The width comes before the
// height, and as both are plain ints a swap would go unnoticed.
CreativeFormatSpec imageFormat(const char *label, QStringList mimes, qint64 maxBytes, int minW, int minH, QStringList r,
                               RecommendedRendition rendition)
{
    CreativeFormatSpec f;
    f.label = QString::fromUtf8(label);
    f.mimeTypes = std::move(mimes);
    f.maxBytes = maxBytes;
    f.minWidth = minW;
    f.minHeight = minH;
    f.ratios = std::move(r);
    f.rendition = std::move(rendition);
    return f;
}

// The two upper limits differ in effect: going over maxMs is an error in validateAsset, while
// going over placementMs only brings a warning. The three durations have the same type, so their
// order at the call needs care.
CreativeFormatSpec videoFormat(const char *label, QStringList mimes, qint64 maxBytes, int minW, int minH, qint64 minMs,
                               qint64 maxMs, qint64 placementMs, QStringList r, RecommendedRendition rendition)
{
    CreativeFormatSpec f = imageFormat(label, std::move(mimes), maxBytes, minW, minH, std::move(r), std::move(rendition));
    f.minDurationMs = minMs;
    f.maxDurationMs = maxMs;
    f.placementMaxDurationMs = placementMs;
    return f;
}

// For formats that exist on the platform but take no file. validateAsset stops at the flag, so
// mime types, sizes and ratios can stay unset.
CreativeFormatSpec notUploadable(const char *label)
{
    CreativeFormatSpec f;
    f.label = QString::fromUtf8(label);
    f.uploadable = false;
    return f;
}

PlacementSpec placement(const char *key, const char *label, const char *ratio, int w, int h, std::optional<qint64> maxMs = {})
{
    return {QLatin1String(key), QString::fromUtf8(label), QLatin1String(ratio), w, h, maxMs};
}

// The recommended length is where a warning starts and the maximum is where an error starts. Where
// both are equal, as for the Google texts, no length can bring the warning. In the table below the
// recommended length is never above the maximum.
TextLimit limit(const char *key, const char *label, int recommended, int max, std::optional<int> min = {})
{
    return {QLatin1String(key), QString::fromUtf8(label), recommended, max, min};
}

// The strings are the keys that allowedFormats looks up exactly, including case. An objective
// missing here is not refused there; it falls back on the platform's uploadable formats.
QMap<QString, QStringList> everyObjective(const QStringList &formats)
{
    QMap<QString, QStringList> out;
    for (const char *o : {"awareness", "traffic", "engagement", "leads", "sales", "appPromotion"})
        out.insert(QLatin1String(o), formats);
    return out;
}

// Format names must be written in lower case in both formats and formatsByObjective, because the
// lookups lower the requested name before comparing.
QList<PlatformCreativeSpec> buildSpecs()
{
    const QStringList imageVideo{QStringLiteral("image"), QStringLiteral("video")};
    QList<PlatformCreativeSpec> specs;

    PlatformCreativeSpec meta;
    meta.platform = AdPlatform::meta;
    meta.label = QStringLiteral("Meta");
    meta.formats = {
        {QStringLiteral("image"), imageFormat("Single image", images({"jpeg", "png"}), 30 * MiB, 600, 600,
                                              ratios({"1.91:1", "1:1", "4:5", "9:16"}), {1080, 1080, QStringLiteral("1:1")})},
        {QStringLiteral("video"), videoFormat("Video", videos({"mp4", "quicktime"}), 4 * GiB, 120, 120, sec(1), sec(14460), sec(90),
                                              ratios({"16:9", "1.91:1", "1:1", "4:5", "9:16"}), {1080, 1920, QStringLiteral("9:16")})},
    };
    // Index 1 is the video entry, so the order of the list above must not change without changing
    // this line.
    meta.formats[1].second.note = QStringLiteral("H.264, AAC audio, 30fps or higher.");
    meta.placements = {placement("facebook_feed", "Facebook Feed", "1:1", 1080, 1080),
                       placement("facebook_feed_vertical", "Facebook Feed (vertical)", "4:5", 1080, 1350),
                       placement("instagram_feed", "Instagram Feed", "1:1", 1080, 1080),
                       placement("stories", "Stories", "9:16", 1080, 1920, sec(60)),
                       placement("reels", "Reels", "9:16", 1080, 1920, sec(90)),
                       placement("right_column", "Right column", "1.91:1", 1200, 628)};
    meta.formatsByObjective = everyObjective(imageVideo);
    meta.textLimits = {limit("message", "Primary text", 125, 2200), limit("headline", "Headline", 27, 255),
                       limit("description", "Description", 27, 255)};
    meta.destinationFields = {QStringLiteral("pageId"), QStringLiteral("link")};
    specs << meta;

    PlatformCreativeSpec google;
    google.platform = AdPlatform::google;
    google.label = QStringLiteral("Google Ads");
    CreativeFormatSpec googleImage = imageFormat("Image asset", images({"jpeg", "png", "gif"}), 5 * MiB, 300, 300,
                                                 ratios({"1.91:1", "1:1", "4:5"}), {1200, 628, QStringLiteral("1.91:1")});
    googleImage.note = QStringLiteral("Responsive display ads want a landscape (1.91:1) and a square (1:1) at minimum. "
                                      "Per-ratio floors: 600×314, 300×300, 480×600.");
    CreativeFormatSpec youtube = notUploadable("YouTube video");
    youtube.reason = QStringLiteral("Google Ads does not accept a video file as an ad asset. Publish the video to YouTube first, "
                                    "then supply its video id.");
    youtube.uploadField = QStringLiteral("youtubeVideoId");
    // No reason is set here, so validateAsset uses its general sentence: "Google Ads cannot accept
    // an uploaded text."
    CreativeFormatSpec search = notUploadable("Responsive search ad");
    search.note = QStringLiteral("Search ads carry no media; headlines and descriptions only.");
    google.formats = {{QStringLiteral("image"), googleImage}, {QStringLiteral("video"), youtube}, {QStringLiteral("text"), search}};
    google.placements = {placement("display_landscape", "Display — landscape", "1.91:1", 1200, 628),
                         placement("display_square", "Display — square", "1:1", 1200, 1200),
                         placement("display_portrait", "Display — portrait", "4:5", 960, 1200)};
    const QStringList textImage{QStringLiteral("text"), QStringLiteral("image")};
    // These lists may name formats that take no upload: text for traffic and video for awareness
    // are permitted for the objective, yet validateAsset refuses a file for either before it looks
    // at the objective.
    google.formatsByObjective = {{QStringLiteral("awareness"), imageVideo}, {QStringLiteral("traffic"), textImage},
                                 {QStringLiteral("engagement"), imageVideo}, {QStringLiteral("leads"), textImage},
                                 {QStringLiteral("sales"), textImage}, {QStringLiteral("appPromotion"), imageVideo}};
    google.textLimits = {limit("headline", "Headline", 30, 30), limit("description", "Description", 90, 90),
                         limit("longHeadline", "Long headline", 90, 90), limit("businessName", "Business name", 25, 25)};
    google.destinationFields = {QStringLiteral("link")};
    specs << google;

    PlatformCreativeSpec tiktok;
    tiktok.platform = AdPlatform::tiktok;
    tiktok.label = QStringLiteral("TikTok");
    CreativeFormatSpec tiktokVideo = videoFormat("Video", videos({"mp4", "quicktime", "mpeg", "3gpp", "x-msvideo"}), 500 * MiB, 540,
                                                 540, sec(5), sec(60), sec(35), ratios({"9:16", "1:1", "16:9"}),
                                                 {1080, 1920, QStringLiteral("9:16")});
    tiktokVideo.note = QStringLiteral("9:16 full-screen performs best; keep the centre safe zone clear of text.");
    CreativeFormatSpec tiktokImage = imageFormat("Image", images({"jpeg", "png"}), 100 * MiB, 600, 600,
                                                 ratios({"9:16", "1:1", "16:9"}), {1080, 1920, QStringLiteral("9:16")});
    tiktokImage.reason = QStringLiteral("TikTok in-feed placements accept video only. Static images serve on the Pangle audience "
                                        "network, which Brisko does not target.");
    tiktok.formats = {{QStringLiteral("video"), tiktokVideo}, {QStringLiteral("image"), tiktokImage}};
    tiktok.placements = {placement("tiktok_feed", "TikTok In-Feed", "9:16", 1080, 1920, sec(60))};
    // Video alone is listed under all six objectives, so an image that meets its own type, size
    // and ratio limits still fails the objective check.
    tiktok.formatsByObjective = everyObjective({QStringLiteral("video")});
    // The ad text has a lower limit as well: 11 characters are an error, 12 pass, and an empty
    // text is skipped by validateText.
    tiktok.textLimits = {limit("message", "Ad text", 80, 100, 12), limit("headline", "Display name", 20, 40)};
    tiktok.destinationFields = {QStringLiteral("identityId"), QStringLiteral("link")};
    specs << tiktok;

    PlatformCreativeSpec pinterest;
    pinterest.platform = AdPlatform::pinterest;
    pinterest.label = QStringLiteral("Pinterest");
    // The minimum sides apply to each ratio alike, so other shapes than 2:3 need more width than
    // 600. A 600×600 square fails on its height; a square passes from 900×900 on, with a warning
    // while it is smaller than 1000×1500.
    CreativeFormatSpec pinImage = imageFormat("Standard image", images({"jpeg", "png"}), 20 * MiB, 600, 900,
                                              ratios({"2:3", "1:1", "4:5", "9:16"}), {1000, 1500, QStringLiteral("2:3")});
    pinImage.note = QStringLiteral("2:3 is the only ratio Pinterest never crops in the home feed.");
    pinterest.formats = {
        {QStringLiteral("image"), pinImage},
        {QStringLiteral("video"), videoFormat("Standard video", videos({"mp4", "quicktime", "x-m4v"}), 2 * GiB, 540, 540, sec(4),
                                              sec(900), sec(15), ratios({"2:3", "1:1", "4:5", "9:16", "16:9"}),
                                              {1000, 1500, QStringLiteral("2:3")})},
    };
    pinterest.placements = {placement("home_feed", "Home feed", "2:3", 1000, 1500), placement("search", "Search", "2:3", 1000, 1500)};
    pinterest.formatsByObjective = everyObjective(imageVideo);
    pinterest.textLimits = {limit("headline", "Pin title", 40, 100), limit("message", "Description", 200, 500)};
    pinterest.destinationFields = {QStringLiteral("boardId"), QStringLiteral("link")};
    specs << pinterest;

    PlatformCreativeSpec linkedin;
    linkedin.platform = AdPlatform::linkedin;
    linkedin.label = QStringLiteral("LinkedIn");
    CreativeFormatSpec liImage = imageFormat("Single image", images({"jpeg", "png", "gif"}), 5 * MiB, 640, 360,
                                             ratios({"1.91:1", "1:1", "4:5"}), {1200, 627, QStringLiteral("1.91:1")});
    // The helper has no parameters for upper pixel limits, so they are added here.
    liImage.maxWidth = 7680;
    liImage.maxHeight = 4320;
    CreativeFormatSpec liVideo = videoFormat("Video", videos({"mp4"}), 200 * MiB, 360, 360, sec(3), sec(1800), sec(30),
                                             ratios({"16:9", "1:1", "9:16"}), {1920, 1080, QStringLiteral("16:9")});
    // This is 76 800 bytes; a smaller video is an error, however short it is.
    liVideo.minBytes = 75 * KiB;
    linkedin.formats = {{QStringLiteral("image"), liImage}, {QStringLiteral("video"), liVideo}};
    linkedin.placements = {placement("feed", "Feed", "1.91:1", 1200, 627), placement("feed_square", "Feed (square)", "1:1", 1200, 1200)};
    linkedin.formatsByObjective = everyObjective(imageVideo);
    linkedin.textLimits = {limit("message", "Introductory text", 150, 600), limit("headline", "Headline", 70, 200)};
    linkedin.destinationFields = {QStringLiteral("organizationUrn"), QStringLiteral("link")};
    specs << linkedin;

    return specs;
}

// The function static is built once, on the first call, and C++ makes that safe when several
// threads arrive together. Pointers returned by of() and format() point into this list, so it must
// stay unchanged for the life of the program.
const QList<PlatformCreativeSpec> &allSpecs()
{
    static const QList<PlatformCreativeSpec> specs = buildSpecs();
    return specs;
}

// Every mime type used in the specs above has a row here. A type added there without a row would
// be accepted by validateAsset but give no file extension. The extensions carry no leading dot.
const QMap<QString, QStringList> &extensionsByMime()
{
    static const QMap<QString, QStringList> map{
        {QStringLiteral("image/jpeg"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {QStringLiteral("image/png"), {QStringLiteral("png")}},
        {QStringLiteral("image/gif"), {QStringLiteral("gif")}},
        {QStringLiteral("video/mp4"), {QStringLiteral("mp4")}},
        {QStringLiteral("video/quicktime"), {QStringLiteral("mov")}},
        {QStringLiteral("video/mpeg"), {QStringLiteral("mpeg"), QStringLiteral("mpg")}},
        {QStringLiteral("video/3gpp"), {QStringLiteral("3gp")}},
        {QStringLiteral("video/x-msvideo"), {QStringLiteral("avi")}},
        {QStringLiteral("video/x-m4v"), {QStringLiteral("m4v")}},
    };
    return map;
}

QString dims(double w, double h)
{
    return QString::number(qint64(w)) + u'×' + QString::number(qint64(h));
}

} // namespace

QString RecommendedRendition::label() const
{
    // Gives, for instance, "1200×628 (1.91:1)".
    return QString::number(width) + u'×' + QString::number(height) + QStringLiteral(" (") + ratio + u')';
}

// Follows the order of the mime types, so jpeg and png give jpg, jpeg, png. A format without mime
// types gives an empty list.
QStringList CreativeFormatSpec::extensions() const
{
    QStringList out;
    for (const QString &mime : mimeTypes)
        out << extensionsByMime().value(mime);
    return out;
}

const CreativeFormatSpec *PlatformCreativeSpec::format(const QString &name) const
{
    const QString key = name.toLower();
    // Binding by reference is essential: the address of spec is returned, and with a copy it would
    // point to a local that is gone after the loop.
    for (const auto &[formatName, spec] : formats) {
        if (formatName == key)
            return &spec;
    }
    return nullptr;
}

namespace CreativeSpecs {

// Returns null for a platform without a spec, Shopify among them, so callers have to test the
// result. The pointer belongs to the shared table and must not be deleted.
const PlatformCreativeSpec *of(AdPlatform platform)
{
    for (const PlatformCreativeSpec &spec : allSpecs()) {
        if (spec.platform == platform)
            return &spec;
    }
    return nullptr;
}

bool supports(AdPlatform platform)
{
    return of(platform) != nullptr;
}

// None means that the platform has no spec at all, which differs from a list. The objective is
// matched exactly; an unknown one gives the formats that take an upload, which for Google leaves
// out video and text.
std::optional<QStringList> allowedFormats(AdPlatform platform, const QString &objective)
{
    const PlatformCreativeSpec *spec = of(platform);
    if (!spec)
        return std::nullopt;
    if (const auto it = spec->formatsByObjective.constFind(objective); it != spec->formatsByObjective.cend())
        return *it;
    QStringList uploadable;
    for (const auto &[name, format] : spec->formats) {
        if (format.uploadable)
            uploadable << name;
    }
    return uploadable;
}

// The first three tests return at once, since without a usable format there are no limits to
// compare with. After them the checks run independently and add up, so one call can report a wrong
// type, a size and a ratio together. A value that is absent, or zero where a positive one is
// needed, skips its check instead of failing it.
CreativeValidation validateAsset(qint64 bytes, std::optional<qint64> durationMs, const QString &format,
                                 std::optional<int> height, const QString &mimeType, const QString &objective,
                                 AdPlatform platform, std::optional<int> width)
{
    CreativeValidation v;
    const PlatformCreativeSpec *spec = of(platform);
    if (!spec) {
        v.errors << QStringLiteral("Brisko cannot upload creative to %1.").arg(label(platform));
        return v;
    }
    const QString &specLabel = spec->label;
    const CreativeFormatSpec *f = spec->format(format);
    if (!f) {
        v.errors << QStringLiteral("%1 does not support \"%2\" creative.").arg(specLabel, format);
        return v;
    }
    if (!f->uploadable) {
        v.errors << f->reason.value_or(QStringLiteral("%1 cannot accept an uploaded %2.").arg(specLabel, format));
        return v;
    }

    // 1. Objective.
    const QStringList allowed = allowedFormats(platform, objective).value_or(QStringList());
    // An empty list is read as no restriction. The format is lowered because the table's names are
    // in lower case.
    if (!allowed.isEmpty() && !allowed.contains(format.toLower())) {
        v.errors << QStringLiteral("%1 does not accept %2 creative for the \"%3\" objective — allowed: %4.")
                        .arg(specLabel, format, objective, allowed.join(QStringLiteral(", ")));
    }
    // 2. Mime type.
    const QString mime = mimeType.toLower();
    // An unknown mime type, passed as an empty string, is let through, as is a format that lists
    // no types.
    if (!mime.isEmpty() && !f->mimeTypes.isEmpty() && !f->mimeTypes.contains(mime)) {
        v.errors << QStringLiteral("%1 does not accept %2 — allowed: %3.").arg(specLabel, mime, f->mimeTypes.join(QStringLiteral(", ")));
    }
    // 3. Size.
    if (bytes > 0) {
        // Brisko's own limit is tested before the platform's, and the else keeps it to one
        // message: a file over both limits is told about the upload limit alone.
        if (bytes > kMaxUploadBytes) {
            v.errors << QStringLiteral("This file is %1. Brisko uploads up to %2 in one request — compress it, or shorten the video.")
                            .arg(humanBytes(bytes), humanBytes(kMaxUploadBytes));
        } else if (f->maxBytes && *f->maxBytes < bytes) {
            v.errors << QStringLiteral("File is %1; %2 caps %3 at %4.").arg(humanBytes(bytes), specLabel, format, humanBytes(*f->maxBytes));
        }
        if (f->minBytes && bytes < *f->minBytes)
            v.errors << QStringLiteral("File is %1; %2 requires at least %3.").arg(humanBytes(bytes), specLabel, humanBytes(*f->minBytes));
    }
    // 4.–6. Pixels, ratio and rendition.
    if (width && height && *width > 0 && *height > 0) {
        const int w = *width, h = *height;
        // The arguments are chained one by one because the form of arg() that takes several at
        // once accepts strings only, and these include numbers.
        if (f->minWidth && w < *f->minWidth)
            v.errors << QStringLiteral("Width is %1px; %2 requires at least %3px.").arg(w).arg(specLabel).arg(*f->minWidth);
        if (f->minHeight && h < *f->minHeight)
            v.errors << QStringLiteral("Height is %1px; %2 requires at least %3px.").arg(h).arg(specLabel).arg(*f->minHeight);
        if (f->maxWidth && w > *f->maxWidth)
            v.errors << QStringLiteral("Width is %1px; %2 caps at %3px.").arg(w).arg(specLabel).arg(*f->maxWidth);
        if (f->maxHeight && h > *f->maxHeight)
            v.errors << QStringLiteral("Height is %1px; %2 caps at %3px.").arg(h).arg(specLabel).arg(*f->maxHeight);
        // One fitting ratio is enough. A 1000×700 image for Meta has a ratio of about 1.43, which
        // fits none of the four; it is about 25% off 1.91:1 and 43% off 1:1, so the message names
        // 1.91:1 as the closest.
        if (!f->ratios.isEmpty()
            && std::none_of(f->ratios.cbegin(), f->ratios.cend(), [&](const QString &r) { return ratioMatches(w, h, r); })) {
            const std::optional<QString> nearest = nearestRatio(w, h, f->ratios);
            v.errors << QStringLiteral("%1 is not a %2 %3 ratio (%4)").arg(dims(w, h), specLabel, format, f->ratios.join(QStringLiteral(", ")))
                            + (nearest ? QStringLiteral(" — closest is %1.").arg(*nearest) : QStringLiteral("."));
        }
        // One side below the recommended size is enough for the warning. It does not block the
        // file: an 800×800 image for Meta passes the minimum of 600 and is merely told that it
        // will be upscaled.
        if (f->rendition && (w < f->rendition->width || h < f->rendition->height)) {
            v.warnings << QStringLiteral("%1 is the recommended rendition; %2 will be upscaled.").arg(f->rendition->label(), dims(w, h));
        }
    }
    // 7. Duration.
    if (durationMs && *durationMs > 0) {
        const qint64 d = *durationMs;
        if (f->minDurationMs && d < *f->minDurationMs)
            v.errors << QStringLiteral("Video is %1; %2 requires at least %3.").arg(humanDuration(d), specLabel, humanDuration(*f->minDurationMs));
        // A duration equal to a limit passes. The else keeps a video over the hard limit from also
        // getting the placement warning. For Meta, 120 seconds lies under the cap of 14 460 but
        // over 90, so the text begins "2m exceeds 1m 30s".
        if (f->maxDurationMs && d > *f->maxDurationMs) {
            v.errors << QStringLiteral("Video is %1; %2 caps at %3.").arg(humanDuration(d), specLabel, humanDuration(*f->maxDurationMs));
        } else if (f->placementMaxDurationMs && d > *f->placementMaxDurationMs) {
            v.warnings << QStringLiteral("%1 exceeds %2, the longest duration every %3 placement accepts — some placements will drop this ad.")
                              .arg(humanDuration(d), humanDuration(*f->placementMaxDurationMs), specLabel);
        }
    }
    return v;
}

// Goes through the platform's limits rather than the given texts, so a text under a key the
// platform does not list is ignored. Unlike validateAsset, a platform without a spec gives an
// empty result and no error.
CreativeValidation validateText(const QMap<QString, std::optional<QString>> &texts, AdPlatform platform)
{
    CreativeValidation v;
    const PlatformCreativeSpec *spec = of(platform);
    if (!spec)
        return v;
    for (const TextLimit &l : spec->textLimits) {
        const std::optional<QString> text = texts.value(l.key);
        // Missing and empty texts are skipped, before the minimum is tested, so whether a field is
        // required has to be decided elsewhere.
        if (!text || text->isEmpty())
            continue;
        // size() counts UTF-16 units, so an emoji outside the basic plane counts as two
        // characters.
        const qsizetype n = text->size();
        if (l.min && n < *l.min)
            v.errors << QStringLiteral("%1 is %2 characters; %3 requires at least %4.").arg(l.label).arg(n).arg(spec->label).arg(*l.min);
        // Past the maximum only the error is given. With Meta's headline limits of 27 and 255, 30
        // characters bring the truncation warning and 256 bring the error.
        if (n > l.max)
            v.errors << QStringLiteral("%1 is %2 characters; %3 caps at %4.").arg(l.label).arg(n).arg(spec->label).arg(l.max);
        else if (n > l.recommended)
            v.warnings << QStringLiteral("%1 is %2 characters; %3 truncates past %4.").arg(l.label).arg(n).arg(spec->label).arg(l.recommended);
    }
    return v;
}

// The units are steps of 1024 although they are written KB and MB. Megabytes keep one decimal
// below 10, so 5 MiB gives "5.0 MB" and 30 MiB gives "30 MB". There is no larger unit: 4 GiB gives
// "4096 MB".
QString humanBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    if (bytes < MiB)
        return QString::number(std::llround(double(bytes) / KiB)) + QStringLiteral(" KB");
    const double mb = double(bytes) / MiB;
    return (bytes < 10 * MiB ? QString::number(mb, 'f', 1) : QString::number(std::llround(mb))) + QStringLiteral(" MB");
}

QString humanDuration(qint64 ms)
{
    // Rounding to whole seconds comes before the split into minutes, so 59 600 ms becomes 60
    // seconds and is written "1m" rather than "60s". Minutes are not turned into hours: 14 460 000
    // ms gives "241m".
    const qint64 s = std::llround(double(ms) / 1000.0);
    if (s < 60)
        return QString::number(s) + u's';
    const qint64 rest = s % 60;
    return QString::number(s / 60) + u'm' + (rest ? QStringLiteral(" %1s").arg(rest) : QString());
}

// Turns "4:5" into 0.8 and "1.91:1" into 1.91. A label with no colon or with two gives none.
std::optional<double> ratioValue(const QString &label)
{
    const QStringList parts = label.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool okA = false, okB = false;
    const double a = parts[0].toDouble(&okA), b = parts[1].toDouble(&okB);
    // Both parts must be positive and finite, which rules out a division by zero and keeps the
    // result above zero; the callers divide by it. Writing !(a > 0) also catches NaN, for which a
    // <= 0 would be false.
    if (!okA || !okB || !(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    return a / b;
}

bool ratioMatches(double width, double height, const QString &label)
{
    const std::optional<double> value = ratioValue(label);
    if (!value || width <= 0 || height <= 0)
        return false;
    // The tolerance is 3% of the label's own value, so wide and tall ratios are treated alike.
    // 1200×627 is about 1.914 and fits 1.91:1, while 1280×720 is about 1.778, nearly 7% off, and
    // does not.
    return std::abs(width / height - *value) / *value <= 0.03;
}

// Measures distance in the same relative way as ratioMatches, so the suggestion agrees with the
// check. Labels that cannot be read are skipped; if none can be read, or a side is not positive,
// the result is none.
std::optional<QString> nearestRatio(double width, double height, const QStringList &labels)
{
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    std::optional<QString> best;
    double bestDistance = 0;
    for (const QString &l : labels) {
        const std::optional<double> value = ratioValue(l);
        if (!value)
            continue;
        const double distance = std::abs(width / height - *value) / *value;
        // Testing best first makes the initial zero distance harmless, since it is not compared
        // until a label has been taken. The strict comparison keeps the earlier label on a tie.
        if (!best || distance < bestDistance) {
            best = l;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace CreativeSpecs
