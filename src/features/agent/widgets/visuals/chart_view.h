#pragma once

#include "src/features/agent/models/agent_visual.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

// A drawing that reads only what it holds: it may be painted later, on any thread.
using ChartPicture = std::function<void(QPainter &)>;

// The drawing of one chart format, apart from its widget: the values read from the payload, the
// geometry at a size and the paint, in plain values and implicitly shared lists. A copy is cheap
// and paints the same chart on a worker while the view goes on (a saved image). The view is the
// drawing itself (ChartViewOf), so its geometry is the view's and tests read it there.
class ChartDrawing {
public:
    virtual ~ChartDrawing() = default;
    // The size drawn at: the view's own while it is one, the size it had once copied.
    virtual QSizeF drawnSize() const { return m_size; }
    // Takes the size and lets go of what only a pointer or an animation in progress shows (a
    // hover read-out, a move between two metrics): a saved picture shows the chart at rest.
    void freeze(const QSizeF &size)
    {
        m_size = size;
        settle();
    }

protected:
    ChartDrawing() = default;
    ChartDrawing(const ChartDrawing &) = default;
    ChartDrawing &operator=(const ChartDrawing &) = default;
    virtual void settle() { }
    qreal width() const { return drawnSize().width(); }
    qreal height() const { return drawnSize().height(); }
    QRectF rect() const { return {QPointF(), drawnSize()}; }

private:
    QSizeF m_size;
};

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

    // The chart as shown now at its size, its thumbnails included, as a picture made of copies.
    ChartPicture picture() const;

protected:
    // The view's height at a width.
    virtual qreal measure(qreal width) const = 0;
    // Called after a new visual or a new width; views lay their pieces out here.
    virtual void relayout() { }
    // The chart's own drawing, copied; and what lies over its thumbnails (none by default).
    virtual ChartPicture drawing() const = 0;
    virtual ChartPicture overlay() const { return {}; }
    // What the keyboard adds over the chart while the view has it (the ring on a pill); never in
    // a picture.
    virtual void paintKeys(QPainter &) const { }
    void resizeEvent(QResizeEvent *event) override;
    // A new visual was read: lay out again and ask the parent for the new height.
    void changed();
};

// A chart view that is its drawing: `Drawing` gives read(visual), measure(width) and
// paint(painter, palette, exposed rect); the view paints it, measures with it and copies it into
// pictures. Inside the view, width(), height(), rect() and size() are the widget's.
template <class Drawing>
class ChartViewOf : public ChartView, public Drawing {
public:
    using ChartView::ChartView;
    using QWidget::height;
    using QWidget::rect;
    using QWidget::size;
    using QWidget::width;

    QSizeF drawnSize() const override { return QSizeF(QWidget::size()); }
    // Reads the visual into the drawing; a view with more to follow (thumbnails) does it itself.
    void setVisual(const AgentVisual &visual) override
    {
        Drawing::read(visual);
        changed();
    }

protected:
    qreal measure(qreal width) const override { return Drawing::measure(width); }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        Drawing::paint(p, VizPalette::of(this), QRectF(event->rect()));
        paintKeys(p);
    }
    ChartPicture drawing() const override
    {
        Drawing copy(*this);
        copy.freeze(QSizeF(QWidget::size()));
        return [copy = std::move(copy), palette = VizPalette::of(this)](QPainter &p) {
            copy.paint(p, palette, QRectF(QPointF(), copy.drawnSize()));
        };
    }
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
