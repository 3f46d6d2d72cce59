#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QHash>
#include <QRectF>

class AdThumb;
class QVariantAnimation;
namespace item_keys { class SegmentCursor; }

// The drawing of "ranking" (see RankingView).
class RankingDrawing : public ChartDrawing {
public:
    struct Row {
        QString platform;
        QString name;
        double value = 0;
        QColor color;
    };
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    // The metric switcher's pills, laid out for the drawing's size.
    void place();
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    int selected() const;
    // The marker's centre x, or none when it is not drawn.
    std::optional<qreal> markerX(const VizPalette &palette) const;
    QString markerLabel() const;
    QList<QRectF> pillRects() const { return m_pills; }
    QRectF barTrack(int row) const;

    static constexpr qreal nameColumn = 164;
    static constexpr qreal valueColumn = 64;

protected:
    struct Metric {
        QString key;
        QString label;
        QString unit;
        bool lowerIsBetter = false;
    };
    // A row as the payload gives it, read when needed: a ranking of ten thousand rows is made
    // without reading every row's texts first.
    using Entity = QVariantMap;
    // The sorted rows, scale and bar lengths of the selected metric, worked out once per visual,
    // metric and bar colours: a long ranking repaints only the rows in view.
    struct Ordered {
        int metric = -1;
        std::pair<QRgb, QRgb> colors{}; // the bar colours it was worked out with
        QList<Row> rows;
        double scale = 0;
        QList<qreal> fractions;
    };
    void settle() override { m_moveT = 1; }
    const Ordered &ordered(const VizPalette &palette) const;
    qsizetype rowCount() const;
    qreal rowHeight() const;
    qreal rowsTop() const;
    std::optional<double> benchmark() const;
    std::optional<double> benchmarkPosition(const VizPalette &palette) const;

    QList<Metric> m_metrics;
    QList<Entity> m_rows;
    QVariantMap m_benchmarks;
    QString m_currency;
    int m_selected = 0;
    QList<QRectF> m_pills;
    // The bars and marker move from where they stood to the new metric's places.
    qreal m_moveT = 1;
    QList<qreal> m_fromFractions;
    std::optional<qreal> m_fromMarker;
    mutable Ordered m_ordered;
    mutable std::pair<int, qsizetype> m_counted{-1, 0}; // the selected metric's rows with a value, once counted
    // Each metric's rows with a value, when a worker has counted them (a long ranking's).
    QHash<QString, qsizetype> m_counts;
    bool m_counting = false; // meanwhile its height takes every row
};

// "ranking": entities best first on one metric at a time, a switcher between the metrics and a
// marker at the account's benchmark. The switcher is one Tab stop: Left and Right move the ring
// over its pills, Return or Space picks the metric.
class RankingView : public ChartViewOf<RankingDrawing> {
    Q_OBJECT
public:
    explicit RankingView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // The selected metric's rows, best first, each with its bar colour.
    QList<Row> rows() const;
    void select(int metric);
    // The bars' scale (1.05 × the largest of the benchmark and the values) and the benchmark's
    // place on it (none without a benchmark or scale).
    double scale() const;
    std::optional<double> benchmarkPosition() const;
    // The marker's centre x in the view, or none when it is not drawn.
    std::optional<qreal> markerX() const;
    // The pill under the keyboard's ring (-1 while the view has not the keyboard).
    int ringedPill() const;

protected:
    void relayout() override;
    void paintKeys(QPainter &p) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

public:
    // A ranking of this many rows or more counts its rows on a worker.
    static constexpr int kCountOnWorkerRows = 2000;
    bool isCounting() const { return m_counting; }

private:
    QVariantAnimation *m_move;
    item_keys::SegmentCursor *m_keys;
    QObject *m_countWatch = nullptr; // the running count's watcher, gone with the view
};

// The drawing of "head_to_head" (see HeadToHeadView).
class HeadToHeadDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    // The follow-up button, placed for the drawing's size.
    void place();
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    // 0 or 1; none for any other value.
    std::optional<int> winner() const { return m_winner; }
    QString footer() const;
    QString buttonLabel() const;
    QString prompt() const;
    QRectF buttonRect() const { return m_button; }
    // The bar fraction of a side (0 for A, 1 for B) in a row.
    qreal fraction(int row, int side) const;

protected:
    struct Entity {
        QString name;
        QString platform;
        QString imageUrl;
        bool isVideo = false;
    };
    struct Metric {
        QString label;
        std::optional<double> a;
        std::optional<double> b;
        QString unit;
        std::optional<int> better;
    };
    struct Layout {
        qreal headerHeight = 0;
        qreal rowHeight = 0;
        qreal footerHeight = 0;
        bool footerWrapped = false;
        QRectF button;
    };
    void settle() override { m_buttonHovered = false; }
    Layout layoutFor(qreal width) const;
    qreal headerHeight(qreal width) const;
    qreal buttonWidth() const;
    bool isAd() const { return m_level == QLatin1String("ad"); }

    bool m_valid = false;
    QList<Entity> m_entities;
    QList<Metric> m_metrics;
    QString m_level;
    std::optional<int> m_winner;
    std::optional<double> m_confidence;
    QString m_testLabel;
    QString m_days;
    QList<std::optional<double>> m_impressions;
    QString m_currency;
    QRectF m_button;
    bool m_buttonHovered = false;
};

// "head_to_head": two entities side by side metric by metric, the test's confidence and, when
// one won, a button that puts a request to pause the loser into the composer. The button is a Tab
// stop of its own: Return or Space presses it.
class HeadToHeadView : public ChartViewOf<HeadToHeadDrawing> {
    Q_OBJECT
public:
    explicit HeadToHeadView(PrefillFn prefill, QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // Presses the follow-up button (as a click on it does).
    void propose();
    QList<AdThumb *> thumbs() const { return m_thumbs; }

protected:
    void relayout() override;
    void paintKeys(QPainter &p) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncThumbs();

    PrefillFn m_prefill;
    QList<AdThumb *> m_thumbs;
};
