#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/agent/models/agent_event.h"

#include <QList>
#include <QWidget>

class QVariantAnimation;

// A turn's record of steps: a pill naming the platforms the agent touched and counting its steps
// ("Meta, Google · 6 steps") that opens into one row per step with its status and result.
class AgentTimeline : public QWidget {
    Q_OBJECT
public:
    explicit AgentTimeline(QWidget *parent = nullptr);

    void setEvents(const QList<AgentEvent> &events);
    const QList<AgentEvent> &events() const { return m_events; }
    bool isExpanded() const { return m_expanded; }
    void toggle();
    QString label() const { return pillLabel(m_events); }
    // The pill's rectangle, for tests and hit testing.
    QRectF pillRect() const;

    // The distinct platforms the events name, in the order first met.
    static QList<AdPlatform> platforms(const QList<AgentEvent> &events);
    // "Meta", "Google", ...: the platform's label without " Ads".
    static QString shortName(AdPlatform platform);
    // "4 steps", or "Meta, Google · 4 steps" when platforms were touched.
    static QString pillLabel(const QList<AgentEvent> &events);
    // The text at the right of a step row: empty while it runs, else its first detail line or
    // its duration.
    static QString stepResult(const AgentEvent &event);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    qreal panelHeight() const;
    int rowAt(const QPointF &point) const;

    QList<AgentEvent> m_events;
    bool m_expanded = false;
    bool m_hovered = false;
    qreal m_open = 0; // 0 closed … 1 open
    QVariantAnimation *m_openAnimation;
};
