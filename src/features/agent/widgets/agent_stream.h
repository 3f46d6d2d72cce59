#pragma once

#include "src/features/agent/models/agent_event.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <optional>

class QVariantAnimation;
class RollingNumber;

// The liquid loader's drawing: a centre drop whose four satellites flow in and out over one
// cycle t in 0..1. Pure geometry, so tests can check it without pixels.
class AgentLiquidPainter {
public:
    static qreal swell(qreal t);
    static qreal pull(qreal t);
    // The connector between two circles that makes them look like merging liquid; empty when
    // they are out of reach or one lies inside the other.
    static QPainterPath neck(QPointF a, QPointF b, qreal r1, qreal r2, qreal s);
    // The whole shape on a square of side `w`.
    static QPainterPath shape(qreal t, qreal w);
    static void paint(QPainter &painter, qreal t, qreal w, const QColor &color);
};

// A 16 × 16 loader that animates on a 2.2 s cycle unless the system asks for less motion, in
// which case it comes to rest at t = 0. It repaints only its own square.
class AgentLiquidLoader : public QWidget {
    Q_OBJECT
public:
    explicit AgentLiquidLoader(QWidget *parent = nullptr);
    qreal phase() const { return m_t; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();

    QVariantAnimation *m_cycle;
    QVariantAnimation *m_rest;
    qreal m_t = 0;
};

// The live status line of a running turn: the loader, the step label ("Thinking" when there is
// none) and, when given, the tokens spent so far rolling to each new value.
class AgentStream : public QWidget {
    Q_OBJECT
public:
    explicit AgentStream(QWidget *parent = nullptr);

    void setLabel(const std::optional<QString> &label);
    void setTokens(std::optional<qint64> tokens);
    QString shownLabel() const { return m_label; }
    std::optional<qint64> tokens() const { return m_tokens; }
    RollingNumber *tokenCount() const { return m_count; }

    // The label shown for an optional label: trimmed, "Thinking" when blank.
    static QString labelFor(const std::optional<QString> &label);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    AgentLiquidLoader *m_loader;
    RollingNumber *m_count;
    QString m_label;
    std::optional<qint64> m_tokens;
    QVariantAnimation *m_labelIn;
    qreal m_labelT = 1;
};

// The status label of a running turn from its events: the latest running step's label,
// "Thinking" when none runs, and none when there are no events at all.
std::optional<QString> liveStatus(const QList<AgentEvent> &events);
