#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/dashboard/controllers/home_dashboard_controller.h"
#include "src/features/dashboard/widgets/dash_chart_geometry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct Campaign;
struct DashData;
struct Integration;

// The home page's rules apart from any widget: how tiles pack into rows, where a dragged tile
// lands, the header's texts, the platform filter, the chart's inputs and texts and the blockers.
namespace home {

// ---- the grid ---------------------------------------------------------------------------------

inline constexpr int kColumns = 12;
inline constexpr int kGap = 12;
inline constexpr int kNarrowWidth = 900;

struct GridTile {
    DashWidget widget;
    int span = 12; // the effective span: 12 on a narrow grid
};
struct GridRow {
    QList<GridTile> tiles;
    int addSpan = 0; // the add tile's span when it stands in this row
};
// The widgets in rows of at most 12 columns, in order; with `addTile` (edit mode) the add tile
// joins the last row when it fits, else opens a row of its own.
QList<GridRow> packRows(const QList<DashWidget> &widgets, bool narrow, bool addTile);
// The width a tile of `span` columns takes on a grid `gridWidth` wide.
int tileWidth(int gridWidth, int span);

// The widgets after the tile `dragged` was dropped on `target`: taken out and put at the
// target's index (after it when dragged forward, before it when dragged backward); none when
// either is unknown or they are the same tile.
std::optional<QList<DashWidget>> dropOnto(const QList<DashWidget> &widgets, const QString &dragged, const QString &target);

// The built-in layout "Reset to default" restores: its tiles and key metrics, goals and budget kept.
DashboardConfig resetToDefault(const DashboardConfig &config);

// ---- the header -------------------------------------------------------------------------------

// "Weekly client · 3 platforms · 12 active campaigns": the description, the platforms of the
// loaded series (failed ones too; before it loads, those of the campaigns) and the active
// campaigns that are not groups.
QString metaLine(const QString &description, const std::optional<HomeSeries> &loaded, const QList<Campaign> &campaigns);
// "Refresh data" before any series has loaded, else with the series' time: "(as of 14:05)".
QString refreshLabel(const std::optional<HomeSeries> &loaded);

// The platforms the filter offers: those of the loaded series, in its order, without repeats.
QList<AdPlatform> filterPlatforms(const std::optional<HomeSeries> &loaded);
// "All platforms", a platform's label, or "2 platforms".
QString filterLabel(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available);
// The platforms whose logos the button shows.
QList<AdPlatform> shownPlatforms(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available);
bool filterTicks(const QSet<AdPlatform> &filter, AdPlatform platform);
// The filter after a row is toggled; all or none of the platforms is the empty filter.
QSet<AdPlatform> filterToggled(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available, AdPlatform platform);
// Whether a row offers "Only", and the filter it sets.
bool offersOnly(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available, AdPlatform platform);
QSet<AdPlatform> onlyFilter(const QList<AdPlatform> &available, AdPlatform platform);

// ---- tiles ------------------------------------------------------------------------------------

// The heading of one tile.
struct TileMeta {
    QString title;
    QString icon;
    QString subtitle;
    QString actionLabel;
    bool agentAccent = false;
};
// `pendingCount` is the number of actions waiting (for the approvals tile); `today` dates the
// pacing tile's month before any series.
TileMeta tileMeta(const DashWidget &widget, const DashData &data, int pendingCount, const QDate &today);
// "Mar 4 – Apr 2" when the view covers the range, else "30d".
QString chartSpan(const std::optional<HomeSeries> &view, int range);

// ---- the chart panel --------------------------------------------------------------------------

// The chart's input for the view: the window of the range, the previous period when the compare
// flag is on and the data reach twice the window, the effective second metric and the events.
// None with fewer than two days in the window.
std::optional<DashChartData> chartInputs(const DashData &data);
// The second metric the chart draws: the controller's when it differs from the chart metric.
std::optional<DashMetric> effectiveSecondary(const HomeDashboardController &controller);
// The events of the current data (also counted while they are hidden).
QList<ChartEvent> chartEventsOf(const DashData &data);
// " ROAS +12.0% in the 3 days after." from the values three days either side of the event day;
// empty when either is missing or the earlier one is 0.
QString impactText(DashMetric metric, const DashValues &values, int index);
// A change's annotation title: its title, and " · from → to" when it has either.
QString changeTitle(const ChangeEntry &change);
// A change's annotation eyebrow: "MAR 4 · 09:15 · JANE".
QString changeEyebrow(const ChangeEntry &change, const QDate &day);
// A change's annotation body: what it touched, who approved it and the impact text.
QString changeBody(const ChangeEntry &change, DashMetric metric, const DashValues &values, int index);

// ---- blockers ---------------------------------------------------------------------------------

// One banner between the header and the grid.
struct Blocker {
    enum class Remedy { none, reconnect, retry };
    QString title;
    QString message;
    bool warning = true;
    Remedy remedy = Remedy::none;
    bool operator==(const Blocker &) const = default;
};
// Expired access, platforms whose metrics failed, incomplete data, mixed currencies and a failed
// load, in that order. Reads the unfiltered series, so a filter hides none of them.
QList<Blocker> blockersOf(const std::optional<QList<Integration>> &integrations, const Loadable<HomeSeries> &series);

} // namespace home
