/*
 * Turns the studio's enumerations into text and back through constant tables indexed by the
 * enumerator's integer value. The functions that produce text index a table directly, while the
 * parsers go through byName(), which searches the same table and turns the matching index back
 * into an enumerator. Both directions rest on the tables following the enumerators' declaration
 * order, counted from zero.
 */
#include "src/features/studio/models/studio_enums.h"

#include <array>

namespace {
// Returns the enumerator whose value is the index of the first equal entry. The comparison is
// case-sensitive, so "Image" finds nothing, and neither does an empty name.
template <typename E, std::size_t N>
std::optional<E> byName(const std::array<const char *, N> &names, const QString &name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// A new enumerator needs its entry at the same position in its tables. The lookups index without a
// range check, so a value beyond the table must not reach them.
constexpr std::array<const char *, 4> kModes{"image", "edit", "video", "animate"};
constexpr std::array<const char *, 4> kTiers{"draft", "standard", "premium", "ultra"};
constexpr std::array<const char *, 6> kLabels{"1:1", "4:5", "9:16", "2:3", "16:9", "1.91:1"};
// Runs parallel to kLabels: index 2 is "9:16" and 9 / 16 = 0.5625.
constexpr std::array<double, 6> kValues{1.0, 0.8, 0.5625, 2.0 / 3.0, 16.0 / 9.0, 1.91};
constexpr std::array<const char *, 3> kMethods{"native", "crop", "extend"};
constexpr std::array<const char *, 3> kRoles{"subject", "style", "frame"};
constexpr std::array<const char *, 3> kBackdrops{"none", "shadow", "panel"};
constexpr std::array<const char *, 3> kBackdropLabels{"None", "Shadow", "Panel"};
constexpr std::array<const char *, 4> kLayoutLabels{"Top left", "Centre", "Bottom left", "Bottom centre"};
constexpr std::array<const char *, 6> kAligns{"left", "right", "center", "justify", "start", "end"};
} // namespace

const QList<StudioMode> &allStudioModes()
{
    static const QList<StudioMode> all{StudioMode::image, StudioMode::edit, StudioMode::video, StudioMode::animate};
    return all;
}
QString toWire(StudioMode mode) { return QLatin1String(kModes[std::size_t(mode)]); }
std::optional<StudioMode> studioModeFromWire(const QString &name) { return byName<StudioMode>(kModes, name); }
// Also decides which flag StudioPlacement::supports() reads and makes adaptMethod() crop every
// ratio that differs from the master.
bool isVideoMode(StudioMode mode) { return mode == StudioMode::video || mode == StudioMode::animate; }

QString toWire(StudioTier tier) { return QLatin1String(kTiers[std::size_t(tier)]); }

const QList<StudioRatio> &allStudioRatios()
{
    // StudioCatalog::renditions() walks this list, so its order is the order of the rendition
    // plan.
    static const QList<StudioRatio> all{StudioRatio::square, StudioRatio::portrait, StudioRatio::vertical,
                                        StudioRatio::pin,    StudioRatio::wide,     StudioRatio::link};
    return all;
}
QString aspectLabel(StudioRatio ratio) { return QLatin1String(kLabels[std::size_t(ratio)]); }
double ratioValue(StudioRatio ratio) { return kValues[std::size_t(ratio)]; }
std::optional<StudioRatio> studioRatioFromLabel(const QString &label) { return byName<StudioRatio>(kLabels, label); }

QString storageKey(StudioRatio ratio)
{
    // "1.91:1" first becomes "1.91x1", then "1_91x1"; labels without a dot pass the second step
    // unchanged.
    QString key = aspectLabel(ratio);
    key.replace(QLatin1Char(':'), QLatin1Char('x'));
    key.replace(QLatin1Char('.'), QLatin1Char('_'));
    return key;
}

QString aspectLabelFromStorageKey(const QString &key)
{
    // Nothing is validated: a key with neither character comes back as it was.
    // studioRatioFromLabel() can then tell whether the result is a known ratio.
    QString label = key;
    if (const qsizetype x = label.indexOf(QLatin1Char('x')); x >= 0)
        label[x] = QLatin1Char(':');
    if (const qsizetype u = label.indexOf(QLatin1Char('_')); u >= 0)
        label[u] = QLatin1Char('.');
    return label;
}

QString toWire(AdaptMethod method) { return QLatin1String(kMethods[std::size_t(method)]); }
QString toWire(StudioRefRole role) { return QLatin1String(kRoles[std::size_t(role)]); }

const QList<StudioTextBackdrop> &allStudioTextBackdrops()
{
    static const QList<StudioTextBackdrop> all{StudioTextBackdrop::none, StudioTextBackdrop::shadow, StudioTextBackdrop::panel};
    return all;
}
QString toWire(StudioTextBackdrop backdrop) { return QLatin1String(kBackdrops[std::size_t(backdrop)]); }
QString label(StudioTextBackdrop backdrop) { return QLatin1String(kBackdropLabels[std::size_t(backdrop)]); }
StudioTextBackdrop studioTextBackdropByName(const QString &name)
{
    // Only a failed lookup falls back, so "none" stays none while an empty name gives shadow.
    return byName<StudioTextBackdrop>(kBackdrops, name).value_or(StudioTextBackdrop::shadow);
}

const QList<StudioTextLayout> &allStudioTextLayouts()
{
    static const QList<StudioTextLayout> all{StudioTextLayout::topLeft, StudioTextLayout::centre,
                                             StudioTextLayout::bottomLeft, StudioTextLayout::bottomCentre};
    return all;
}
QString label(StudioTextLayout layout) { return QString::fromUtf8(kLayoutLabels[std::size_t(layout)]); }
StudioTextAlign alignmentOf(StudioTextLayout layout)
{
    // The two centred presets align to the centre; any other value aligns left.
    return layout == StudioTextLayout::centre || layout == StudioTextLayout::bottomCentre ? StudioTextAlign::center
                                                                                          : StudioTextAlign::left;
}

QString toWire(StudioTextAlign align) { return QLatin1String(kAligns[std::size_t(align)]); }
std::optional<StudioTextAlign> studioTextAlignFromWire(const QString &name) { return byName<StudioTextAlign>(kAligns, name); }
