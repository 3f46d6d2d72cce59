#pragma once

#include "src/features/agent/models/agent_visual.h"

#include <QWidget>

#include <functional>

struct VizPalette;

// The base of the fourteen chart views: a painted widget whose height follows its width. A view
// reads its keys from the visual's payload through the visual's accessors whenever it is given a
// visual, and keeps its own state (a hovered day, hidden platforms, the selected metric) when a
// newer version of the same visual arrives.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget *parent = nullptr);

    virtual void setVisual(const AgentVisual &visual) = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The view's height at a width.
    virtual qreal measure(qreal width) const = 0;
    // Called after a new visual or a new width; views lay their pieces out here.
    virtual void relayout() { }
    void resizeEvent(QResizeEvent *event) override;
    // A new visual was read: lay out again and ask the parent for the new height.
    void changed();
};

// The follow-up prompt hand-over of the head-to-head chart (the chat composer's prefill).
using PrefillFn = std::function<void(const QString &)>;

// The view of a format ("trend", "ranking", …), or none for any other format id.
ChartView *makeChartView(const AgentVisual &visual, PrefillFn prefill, QWidget *parent = nullptr);
// Whether a format id has a view (compared exactly, case included).
bool isChartFormat(const QString &format);

// Readers of one payload object's keys (through the visual's accessors: a value of another kind
// reads as none or empty).
namespace chart_keys {
QString text(const QVariantMap &map, const QString &key);
std::optional<double> num(const QVariantMap &map, const QString &key);
QVariantMap map(const QVariantMap &map, const QString &key);
QList<QVariantMap> maps(const QVariantMap &map, const QString &key);
QList<std::optional<double>> nums(const QVariantMap &map, const QString &key);
QStringList strings(const QVariantMap &map, const QString &key);
// The label of a metric key ("cvr" → "Conversion rate"); others unchanged, none empty.
QString metricLabel(const QString &metric);
} // namespace chart_keys
