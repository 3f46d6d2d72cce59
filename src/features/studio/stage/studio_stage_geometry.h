#pragma once

#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_records.h"

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class StudioComposerController;

// The stage's measures and the plain geometry of its frames, strip and toolbar, kept apart from
// the widgets so that they can be checked without pixels.
namespace studio_stage {

inline constexpr int toolbarHeight = 44;
inline constexpr int stripHeight = 84;
inline constexpr int inset = 16;
inline constexpr int compareGap = 16;
inline constexpr int chromeHeight = 121; // feed header 44, CTA bar 36, action row 40, 1 of border
inline constexpr int chromeHeaderHeight = 44;
inline constexpr int minFree = 120;

// How the frames of the stage are sized.
struct StageLayout {
    QSize frameSize;      // one frame, whole pixels
    bool compare = false; // two frames side by side
    bool chrome = false;  // the single frame wrapped in the feed mockup

    // What the sizing reads of the composer.
    struct Input {
        StudioRatio shown = StudioRatio::square;
        bool completed = false;
        int variants = 1;
        bool compare = false;
        bool mockup = false;
        std::optional<double> zoom{};
    };
    static StageLayout of(const Input &input, QSizeF free);
    static StageLayout of(const StudioComposerController &controller, QSizeF free);

    bool operator==(const StageLayout &) const = default;
};

// The free size of the frames for a stage of that size (toolbar, strip and insets taken off).
QSizeF freeSize(QSizeF stage);
// A ratio's master pixel size (1080 × 1920 for 9:16).
QSize masterPixels(StudioRatio ratio);
// The scale a frame of that width is drawn at, in whole percent of the ratio's master width.
int zoomPercent(int frameWidth, StudioRatio ratio);
inline bool canZoomOut(int percent) { return percent >= 26; }
inline bool canZoomIn(int percent) { return percent <= 199; }

// The ratio tabs: the master, then the other renditions of a completed run, then the shown
// ratio when it is none of those.
QList<StudioRatio> ratioTabs(StudioRatio master, StudioRatio shown, bool completed, const QList<StudioRendition> &renditions);

// A view toggle's availability and tooltip.
struct ToggleState {
    bool enabled = false;
    QString tooltip;
};
enum class StageToggle { compare, mockup, safeZones };
QString toggleLabel(StageToggle toggle);
ToggleState toggleState(StageToggle toggle, bool completed, int variants);

// Seconds left of a generation at `progress` percent: at least 1.
int secondsLeft(double progress, StudioMode mode, int duration);

// Where the master's proportions sit inside a frame of another ratio (an AI-extended rendition).
QRectF extendOutline(QSizeF frame, StudioRatio master, StudioRatio shown);

// The bands that stories and reels cover with their own interface.
struct SafeZones {
    QRectF top, bottom, left, right;
};
SafeZones safeZones(QSizeF frame);

// The feed mockup's account: the first character upper-cased ("?" when the name is empty), and
// the handle made of the name's lower-case a–z and 0–9.
QString feedInitial(const QString &brandName);
QString feedHandle(const QString &brandName);

// A variant thumbnail for the master's aspect: 56 on the long side.
QSize thumbnailSize(StudioRatio master);

// Whether the strip shows its action buttons without labels at that width. `labels` are the
// labels of the buttons shown; measured at the application's text scale.
bool compactStrip(qreal width, const QStringList &labels, int thumbnailWidth);

// Where the logo goes on a canvas. A stored size that is not positive counts as missing: the
// logo is then taken as 400 wide and 200 high.
QRectF logoRect(QSizeF canvas, std::optional<qint64> width, std::optional<qint64> height);

// The aspect of an output's picture; the master's when its size is not known (or not positive).
double sourceAspect(const StudioJobOutput &output, StudioRatio master);

// The placeholder line of a frame without its output.
QString placeholderText(qint64 index, StudioMode mode, int duration, StudioRatio ratio);
// The draft frame's line: "4:5 · 1080×1350 master · 4 variants".
QString draftLine(StudioRatio master, int variants);

} // namespace studio_stage
