/*
 * Holds the compiled-in tables of ad placements, platform labels and generation models, and works
 * out from them which picture sizes a run must deliver. The tables are function-local statics,
 * built on first use and handed out by const reference. renditions() filters the placements by id
 * and mode, groups them by ratio, takes the largest size of each group and asks adaptMethod() how
 * the master becomes that ratio. masterPx() reads the same placement table, where row order
 * decides the answer.
 */
#include "src/features/studio/models/studio_catalog.h"

#include <QMap>

#include <algorithm>

namespace {
using R = StudioRatio;
using P = AdPlatform;

// Decodes the table literals as UTF-8, since some hold characters beyond ASCII; pixelArea()
// depends on the × arriving as the single character U+00D7.
QString u(const char *text) { return QString::fromUtf8(text); }

StudioPlacement placement(P platform, const char *id, const char *label, const char *shortLabel, R ratio,
                          const char *pixels, bool image, bool video, const char *note = nullptr, bool exportOnly = false)
{
    // A null note becomes an absent optional, while an empty literal would become a present, empty
    // one. A row that sets exportOnly without a note, as yt and shorts do, passes nullptr in the
    // note's place.
    return StudioPlacement{platform, u(id), u(label), u(shortLabel), ratio, u(pixels), image, video,
                           note ? std::optional<QString>(u(note)) : std::nullopt, exportOnly};
}

// Ratio lists shared by the model rows. models() copies them while building its tables, so its
// first call must come after these namespace-scope objects are initialised.
const QList<R> kSqVertWide{R::square, R::vertical, R::wide};
const QList<R> kVertWide{R::vertical, R::wide};

StudioModel model(const char *id, const char *name, const char *provider, StudioTier tier, const char *resolution,
                  QStringList tags, int maxRefs, int promptBudget, StudioRefRole role, QList<int> durations,
                  const char *badge, QList<R> ratios, std::optional<R> refRatio = {}, std::optional<int> refDuration = {})
{
    // The braces fill StudioModel in its declaration order, not in the parameter order: refRatio
    // and refDuration come last as parameters so that they can default to absent, but precede
    // durations in the struct. Reordering the struct's fields means reordering this line.
    return StudioModel{u(id), u(name), u(provider), tier, u(resolution), std::move(tags), maxRefs, promptBudget, role,
                       refRatio, refDuration, std::move(durations), badge ? std::optional<QString>(u(badge)) : std::nullopt,
                       std::move(ratios)};
}
} // namespace

qint64 StudioPlacement::pixelArea() const
{
    // Starts at 1, the neutral factor: "1080×1350" gives 1080 * 1350 = 1458000. A part that is not
    // a whole number converts to 0 and makes the whole area 0, as does an empty string.
    qint64 area = 1;
    for (const QString &part : pixels.split(QChar(0x00D7)))
        area *= part.toLongLong();
    return area;
}

namespace StudioCatalog {

const QList<StudioPlacement> &placements()
{
    // Row order carries meaning: masterPx() returns the first row of a ratio, and renditions()
    // keeps this order between equal areas. The ids are what renditions() looks up in the selected
    // set, so a renamed id no longer matches selections made under the old one.
    static const QList<StudioPlacement> all{
        placement(P::meta, "fb_feed", "Facebook Feed", "FB Feed", R::square, "1080×1080", true, true),
        placement(P::meta, "fb_feed_v", "Facebook Feed · vertical", "FB 4:5", R::portrait, "1080×1350", true, true),
        placement(P::meta, "ig_feed", "Instagram Feed", "IG Feed", R::square, "1080×1080", true, true),
        placement(P::meta, "ig_feed_v", "Instagram Feed · vertical", "IG 4:5", R::portrait, "1080×1350", true, true),
        placement(P::meta, "stories", "Stories", "Stories", R::vertical, "1080×1920", true, true, "video ≤60s"),
        placement(P::meta, "reels", "Reels", "Reels", R::vertical, "1080×1920", true, true, "video ≤90s"),
        placement(P::meta, "right", "Right column", "Right col", R::link, "1200×628", true, false),
        placement(P::tiktok, "tt", "In-Feed", "In-Feed", R::vertical, "1080×1920", false, true, "5–60s, warn >35s"),
        placement(P::google, "g_land", "Display · landscape", "Landscape", R::link, "1200×628", true, false),
        placement(P::google, "g_sq", "Display · square", "Square", R::square, "1200×1200", true, false),
        placement(P::google, "g_port", "Display · portrait", "Portrait", R::portrait, "960×1200", true, false),
        placement(P::google, "yt", "YouTube", "YouTube", R::wide, "1920×1080", false, true, nullptr, true),
        placement(P::google, "shorts", "YouTube Shorts", "Shorts", R::vertical, "1080×1920", false, true, nullptr, true),
        placement(P::pinterest, "pin_home", "Home feed", "Home", R::pin, "1000×1500", true, true, "video 4–15s"),
        placement(P::pinterest, "pin_search", "Search", "Search", R::pin, "1000×1500", true, true),
        placement(P::linkedin, "li_feed", "Feed", "Feed", R::link, "1200×627", true, false),
        placement(P::linkedin, "li_sq", "Feed · square", "Square", R::square, "1200×1200", true, false),
        placement(P::linkedin, "li_vid", "Feed video", "Video", R::wide, "1920×1080", false, true, "3s–30m, warn >30s"),
    };
    return all;
}

const QList<StudioPlatformGroup> &groups()
{
    static const QList<StudioPlatformGroup> all{
        {P::meta, QStringLiteral("Meta")},           {P::tiktok, QStringLiteral("TikTok")},
        {P::google, QStringLiteral("Google Ads")},   {P::pinterest, QStringLiteral("Pinterest")},
        {P::linkedin, QStringLiteral("LinkedIn")},
    };
    return all;
}

const QList<StudioModel> &models(StudioMode mode)
{
    using T = StudioTier;
    using Role = StudioRefRole;
    // Still-image rows pass an empty duration list, for which firstDuration() answers 0. A nullptr
    // badge leaves the badge absent.
    static const QList<StudioModel> image{
        model("nb2", "Nano Banana 2", "Google", T::premium, "2K", {u("Product & brand consistency")}, 4, 6000, Role::subject, {}, nullptr, kSqVertWide),
        model("sd45", "Seedream 4.5", "ByteDance", T::standard, "2K", {u("Product & brand consistency")}, 4, 4000, Role::subject, {}, "RECOMMENDED", kSqVertWide),
        model("ideo3q", "Ideogram v3 Quality", "Ideogram", T::premium, "1K", {u("Best for text & headlines in-image")}, 3, 2500, Role::style, {}, nullptr, kSqVertWide),
        model("imagen4u", "Imagen 4 Ultra", "Google", T::premium, "2K", {u("Photoreal")}, 0, 1800, Role::subject, {}, nullptr, kSqVertWide),
        model("fluxfast", "FLUX Fast", "Black Forest Labs", T::draft, "1K", {u("Quick drafts")}, 0, 1000, Role::subject, {}, "DRAFT", kSqVertWide),
    };
    static const QList<StudioModel> edit{
        model("sd45e", "Seedream 4.5", "ByteDance", T::standard, "2K", {u("Keeps source framing")}, 4, 4000, Role::subject, {}, "RECOMMENDED", kSqVertWide),
        model("gpt2", "GPT Image 2", "OpenAI", T::premium, "1.5K", {u("Precise instructions")}, 4, 6000, Role::subject, {}, nullptr, kSqVertWide),
        model("nbpro", "Nano Banana Pro", "Google", T::ultra, "2K", {u("Product & brand consistency")}, 4, 6000, Role::subject, {}, nullptr, kSqVertWide),
        model("sd5l", "Seedream 5 Lite", "ByteDance", T::draft, "2K", {u("Quick drafts")}, 4, 4000, Role::subject, {}, "DRAFT", kSqVertWide),
    };
    // Durations run from shortest to longest and firstDuration() takes the head, so veo31f gives 4
    // and kling3 gives 5. Only veo31 fills the two trailing arguments: refRatio wide and
    // refDuration 8.
    static const QList<StudioModel> video{
        model("veo31f", "Veo 3.1 Fast", "Google", T::premium, "1080p", {u("Native audio"), u("Fast turnaround")}, 1, 2500, Role::frame, {4, 6, 8}, "RECOMMENDED", kVertWide),
        model("kling3", "Kling v3", "Kuaishou", T::premium, "1080p", {u("Motion realism")}, 1, 2500, Role::frame, {5, 10, 15}, nullptr, kSqVertWide),
        model("veo31", "Veo 3.1", "Google", T::ultra, "1080p", {u("Cinematic")}, 3, 2500, Role::subject, {4, 6, 8}, nullptr, kVertWide, R::wide, 8),
        model("grok", "Grok Imagine Video", "xAI", T::draft, "720p", {u("Quick drafts")}, 1, 2500, Role::frame, {5, 10}, "DRAFT", kSqVertWide),
    };
    static const QList<StudioModel> animate{
        model("kling26", "Kling 2.6 Pro", "Kuaishou", T::premium, "1080p", {u("Product motion")}, 0, 2500, Role::frame, {5, 10}, "RECOMMENDED", kSqVertWide),
        model("wan27", "Wan 2.7", "Alibaba", T::standard, "1080p", {u("Longer clips")}, 0, 2500, Role::frame, {5, 10, 15}, nullptr, kSqVertWide),
        model("seed25", "Seedance 2.5", "ByteDance", T::ultra, "720p", {u("Up to 30s")}, 0, 3000, Role::frame, {5, 10, 15, 30}, nullptr, kSqVertWide),
        model("wan22f", "Wan 2.2 Fast", "Alibaba", T::draft, "720p", {u("Quick drafts")}, 0, 1200, Role::frame, {5}, "DRAFT", kSqVertWide),
    };
    switch (mode) {
    case StudioMode::image: return image;
    case StudioMode::edit: return edit;
    case StudioMode::video: return video;
    case StudioMode::animate: return animate;
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer; the
    // still-image list is the fallback.
    return image;
}

AdaptMethod adaptMethod(StudioRatio master, StudioRatio ratio, StudioMode mode)
{
    if (ratio == master)
        return AdaptMethod::native;
    // Compares the two shapes as a quotient, folded to at most 1 so that wider and narrower
    // targets are judged alike. From square, wide gives 1.778, folded to 0.5625, the same as
    // vertical.
    double r = ratioValue(ratio) / ratioValue(master);
    if (r >= 1.0)
        r = 1.0 / r;
    // Video is cropped whatever the difference. For stills, square to portrait gives 0.8 and
    // crops, while square to pin gives about 0.667 and extends.
    return isVideoMode(mode) || r >= 0.7 ? AdaptMethod::crop : AdaptMethod::extend;
}

QList<StudioRendition> renditions(StudioRatio master, StudioMode mode, const QSet<QString> &selected)
{
    // Walking the catalogue rather than the set gives each group table order and ignores unknown
    // ids. A selected placement that lacks the mode drops out: "right" adds nothing to a video
    // plan.
    QMap<int, QList<StudioPlacement>> byRatio;
    for (const StudioPlacement &p : placements())
        if (selected.contains(p.id) && p.supports(mode))
            byRatio[int(p.ratio)] << p;
    QList<StudioRendition> plan;
    // The plan's order comes from this list, not from the map. Ratios without a placement are
    // skipped, so an empty selection gives an empty plan.
    for (const StudioRatio ratio : allStudioRatios()) {
        const auto it = byRatio.constFind(int(ratio));
        if (it == byRatio.constEnd())
            continue;
        // A copy, because the map is read through a const iterator and the sort needs to reorder.
        // A group exists only once a placement was appended, so first() below has an element.
        QList<StudioPlacement> group = *it;
        // Largest area first: fb_feed (1080×1080) with g_sq (1200×1200) yields one square
        // rendition of 1200×1200 counting 2 placements. Being stable, the sort leaves equal areas
        // in catalogue order.
        std::stable_sort(group.begin(), group.end(),
                         [](const StudioPlacement &a, const StudioPlacement &b) { return a.pixelArea() > b.pixelArea(); });
        plan << StudioRendition{ratio, group.first().pixels, int(group.size()), adaptMethod(master, ratio, mode)};
    }
    return plan;
}

QString masterPx(StudioRatio ratio)
{
    // The first row wins, not the largest: square answers 1080×1080 from fb_feed although g_sq is
    // 1200×1200.
    for (const StudioPlacement &p : placements())
        if (p.ratio == ratio)
            return p.pixels;
    return {};
}

} // namespace StudioCatalog
