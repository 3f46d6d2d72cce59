#pragma once

#include "src/features/dashboard/models/dashboard_config.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What a sentence typed into the widget picker asks for: a metric by platform over some days.
struct WidgetPrompt {
    int days = 30;
    DashMetric metric = DashMetric::roas;
    bool operator==(const WidgetPrompt &) const = default;
};

// The first metric (in the fixed metric order) whose label the sentence names as a whole word,
// else ROAS; the days of "7d", "30 days", "90 day" or "last 30", numbers read whole, else
// `defaultDays`.
WidgetPrompt parseWidgetPrompt(const QString &prompt, int defaultDays);

// One entry of the picker's catalogue.
struct CatalogEntry {
    DashWidgetType type = DashWidgetType::metric;
    QString title;
    QString icon;
    QString description;
    int span = 4;
};
// Number metric, time series, then the fixed tiles; the metric-by-platform tile is not offered.
const QList<CatalogEntry> &widgetCatalog();
// Whether a tile of this type may appear only once on a dashboard.
bool isSingleInstance(DashWidgetType type);
// The icon of a tile type.
QString widgetIcon(DashWidgetType type);

// A candidate tile id: "w", the time in microseconds in base 36 and a random number below 999.
QString randomWidgetId();
// A new tile id: a candidate drawn again until it differs from every id in `taken`.
QString newWidgetId(const QSet<QString> &taken, const std::function<QString()> &candidate = randomWidgetId);
// `count` new tile ids, different from every id in `taken` and from one another (several tiles
// added at once are made within the same microsecond).
QStringList newWidgetIds(int count, QSet<QString> taken, const std::function<QString()> &candidate = randomWidgetId);
// The ids of a layout's tiles.
QSet<QString> idsOf(const QList<DashWidget> &widgets);

// A goals-editor field as read: empty (the goal is dropped), a number above 0 and at most the
// budgets' ceiling, or text that is not such an amount (a sign, letters, 0, mixed or misplaced
// separators, an amount past the ceiling).
struct GoalField {
    enum class State { empty, number, invalid };
    State state = State::empty;
    double value = 0;

    bool operator==(const GoalField &) const = default;
};
// Reads "$1,500" as 1500, "12,5" as 12.5, "1,25" as 1.25, "1,250" and "1,250.5" as thousands,
// "5." as 5.
GoalField readGoalField(const QString &text);
// Whether text that is no amount yet is the start of one, as it reads while it is typed ("0.",
// "1,", "$"): not to be marked until the field is left or saved.
bool goalFieldUnfinished(const QString &text);
// A whole number without decimals, else the shortest decimal text (no exponent) that reads back
// as the number.
QString goalFieldText(double value);
