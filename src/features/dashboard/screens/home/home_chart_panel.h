#pragma once

#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/widgets/dash_chart.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DashButton;
#include "src/features/dashboard/screens/home/home_menu.h"
class QStackedLayout;

// The home chart's dots, tooltip and annotation: the tooltip lists the day's value, the previous
// period's value with its own date and the second metric, and the day's event; the annotation
// tells an anomaly or a change with its impact on the charted metric.
class HomeChartOverlay : public DashChartOverlay {
public:
    QSizeF tooltipSize(const DashChartHover &hover) const override;
    void paintTooltip(QPainter &painter, const QRectF &box, const DashChartHover &hover, const DashTokens &tokens) const override;
    QWidget *createAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close,
                              std::function<void()> act, QWidget *parent) const override;
};

// The chart tile's header controls: the legend, the second-series menu and the events switch
// with the number of events.
class HomeChartControls : public QWidget, public DashScalable {
    Q_OBJECT
public:
    explicit HomeChartControls(DashData data, QWidget *parent = nullptr);
    void setData(DashData data);

    DashButton *seriesButton() const { return m_series; }
    DashButton *eventsButton() const { return m_events; }
    // The legend's entries, in order ("Revenue", "Previous period", "Spend").
    QStringList legend() const;
    // Opens the second-series menu (or closes it when open).
    HomePopup *toggleSeriesMenu();
    HomePopup *seriesMenu() const { return m_menu; }

    // The legend and both buttons shrink together in a header too narrow for them.
    QSize naturalSize() const override;
    void setScale(qreal scale) override;
    qreal scale() const { return m_scale; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    qreal legendWidth() const;
    void place();

    DashData m_data;
    qreal m_scale = 1;
    DashButton *m_series = nullptr;
    DashButton *m_events = nullptr;
    QWidget *m_count = nullptr;
    QPointer<HomePopup> m_menu;
};

// The chart tile's body: the chart of the filtered series over the range, the not-enough-days
// line, the failure line or a placeholder.
class HomeChartBody : public QWidget {
    Q_OBJECT
public:
    HomeChartBody(DashData data, std::function<void(const ChartEvent &)> onEvent, QWidget *parent = nullptr);
    void setData(DashData data);
    DashChart *chart() const { return m_chart; }
    // What shows: "chart", "loading", or the empty line's message.
    QString state() const { return m_state; }

private:
    void refresh();

    DashData m_data;
    std::function<void(const ChartEvent &)> m_onEvent;
    QStackedLayout *m_stack = nullptr;
    DashChart *m_chart = nullptr;
    QWidget *m_other = nullptr;
    QString m_state;
};
