#pragma once

#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/widgets/dash_host.h"

#include <QWidget>

#include <functional>

class DashAgentLink;
class DashButton;

// The agent-insights tile: up to three insight cards with a way to look at the metric on the
// chart or add it to the key metrics, and a link that hands the insight's prompt to the agent
// (the dock opens with the prompt waiting; nothing is sent).
class InsightsBody : public QWidget {
    Q_OBJECT
public:
    InsightsBody(DashData data, std::function<void(const DashInsight &)> onInsight, DashHost host, QWidget *parent = nullptr);
    void setData(DashData data);

    // The cards shown, in order.
    QList<QWidget *> cards() const { return m_cards; }

    // "ANOMALY", "OPPORTUNITY", "SUGGESTION"; "Draft a fix", "Propose shift", "Ask agent";
    // "Show on chart" for an anomaly, "Compare" for the others.
    static QString tagOf(InsightKind kind);
    static QString agentLabelOf(InsightKind kind);
    static QString chartLabelOf(InsightKind kind);

private:
    void rebuild();
    QWidget *card(const DashInsight &insight);

    DashData m_data;
    std::function<void(const DashInsight &)> m_onInsight;
    DashHost m_host;
    QList<QWidget *> m_cards;
};
