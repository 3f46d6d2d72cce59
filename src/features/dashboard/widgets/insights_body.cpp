/*
 * Fills a dashboard tile with up to three insight cards, or with a placeholder or a short message
 * when there are none to show. The constructor and setData() store a DashData and then run
 * rebuild(), which discards the previous widgets and calls card() for each insight it shows. The
 * insight's kind picks the tone, the tag and the button labels. The button actions work on copies
 * and guarded pointers, because the data they were built from can be replaced before a click
 * arrives.
 */
#include "src/features/dashboard/widgets/insights_body.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler with switch warnings can point out a new kind that was
// not handled here. Suggestion leaves the switch and takes the neutral tone.
DashTokens::Tone toneOf(InsightKind kind)
{
    switch (kind) {
    case InsightKind::anomaly: return DashTokens::Tone::bad;
    case InsightKind::opportunity: return DashTokens::Tone::good;
    case InsightKind::suggestion: break;
    }
    return DashTokens::Tone::neutral;
}

// The kind's tag: monospaced 9.5 bold on a tinted box.
class KindTag : public QWidget {
public:
    // The kind is fixed for the widget's life, so its size is worked out once here and not again.
    explicit KindTag(InsightKind kind) : m_kind(kind) { setFixedSize(sizeHint()); }
    QSize sizeHint() const override
    {
        // Adds 5 px at each side and 1 px above and below the measured text, then rounds up so
        // that the text is not cut: a width of 52.3 gives 62.3 and so 63.
        const QSizeF text = ds::textSize(style(), InsightsBody::tagOf(m_kind));
        return QSize(int(std::ceil(text.width() + 10)), int(std::ceil(text.height() + 2)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.toneBackground(toneOf(m_kind)));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        // Uses the same style() and tagOf() as sizeHint(). If the two differed, the text would no
        // longer fit the box measured for it.
        ds::drawLine(p, QRectF(rect()), style(), t.toneForeground(toneOf(m_kind)), InsightsBody::tagOf(m_kind), Qt::AlignHCenter);
    }

private:
    static TextStyle style() { return BriskoType::mono(9.5, {.weight = 700, .letterSpacing = 0.6}); }
    InsightKind m_kind;
};

// An insight's card: rounded 10; an anomaly on the accent tint with an accent border.
class InsightCard : public QWidget {
public:
    explicit InsightCard(bool anomaly) : m_anomaly(anomaly) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = m_anomaly ? t.s1() : t.grid();
        if (m_anomaly)
            border.setAlphaF(0.35f);
        p.setPen(QPen(border, 1));
        p.setBrush(m_anomaly ? QBrush(t.s1Fill()) : Qt::NoBrush);
        // A 1 px pen is centred on the outline, so the half-pixel inset keeps the whole stroke
        // inside the widget. On a card 200 wide the outline runs from 0.5 to 199.5 and the stroke
        // covers 0 to 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    bool m_anomaly;
};

} // namespace

QString InsightsBody::tagOf(InsightKind kind)
{
    switch (kind) {
    case InsightKind::anomaly: return QStringLiteral("ANOMALY");
    case InsightKind::opportunity: return QStringLiteral("OPPORTUNITY");
    case InsightKind::suggestion: break;
    }
    return QStringLiteral("SUGGESTION");
}

QString InsightsBody::agentLabelOf(InsightKind kind)
{
    switch (kind) {
    case InsightKind::anomaly: return QStringLiteral("Draft a fix");
    case InsightKind::opportunity: return QStringLiteral("Propose shift");
    case InsightKind::suggestion: break;
    }
    return QStringLiteral("Ask agent");
}

QString InsightsBody::chartLabelOf(InsightKind kind)
{
    return kind == InsightKind::anomaly ? QStringLiteral("Show on chart") : QStringLiteral("Compare");
}

InsightsBody::InsightsBody(DashData data, std::function<void(const DashInsight &)> onInsight, DashHost host, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_onInsight(std::move(onInsight)), m_host(std::move(host))
{
    // The layout has to exist before rebuild() runs, as rebuild() fetches it through layout() and
    // fills it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void InsightsBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

void InsightsBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    QLayout *column = layout();
    focus_handover::clearLayout(column);
    // The list holds plain pointers to cards that the layout has just given up, so it is emptied
    // in the same step. Both early returns below then leave cards() empty.
    m_cards.clear();
    // Tested before the insight list: without a view an empty list says nothing about the
    // campaigns, and "Nothing unusual" would be misleading.
    if (!m_data.view) {
        column->addWidget(dashPending(m_data, 3));
        return;
    }
    if (m_data.insights.isEmpty()) {
        column->addWidget(new DashEmpty(QStringLiteral("Nothing unusual. The agent flags CPA and ROAS swings, standout platforms and "
                                                       "metrics your campaigns optimise for but this dashboard does not show."),
                                        QStringLiteral("sparkles")));
        return;
    }
    auto *box = new QWidget;
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(10, 0, 10, 10);
    stack->setSpacing(8);
    // Takes the first three in the order given: five insights show three cards, two show two. The
    // explicit type is there because std::min cannot deduce one type from an int literal and a
    // 64-bit size.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, m_data.insights.size()); ++i) {
        QWidget *c = card(m_data.insights.at(i));
        stack->addWidget(c);
        m_cards.append(c);
    }
    column->addWidget(box);
}

QWidget *InsightsBody::card(const DashInsight &insight)
{
    // Created without a parent; rebuild() adds the card to its stack, whose box then owns it.
    auto *card = new InsightCard(insight.kind == InsightKind::anomaly);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(new KindTag(insight.kind));
    head->addStretch();
    if (insight.platform) {
        auto *logo = new QLabel;
        logo->setPixmap(PlatformVisuals::logo(*insight.platform, 12, devicePixelRatioF()));
        head->addWidget(logo);
    }
    column->addLayout(head);
    column->addSpacing(6);
    column->addWidget(dashText(insight.title, [](const DashTokens &t) { return BriskoType::sans(700, 13, {.color = t.strongInk(), .height = 1.4}); }, 4));
    column->addSpacing(6);
    column->addWidget(dashText(insight.body, [](const DashTokens &t) { return BriskoType::sans(400, 12, {.color = t.softInk(), .height = 1.5}); }, 8));
    column->addSpacing(8);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(6);
    HomeDashboardController *controller = m_data.controller;
    // An insight gets at most one metric button. Adding a metric comes first; the chart button is
    // used when there is nothing to add or no controller to add it to, and an insight with neither
    // shows just the agent link.
    if (insight.addMetric && controller) {
        const QList<DashMetric> keys = controller->config().kpis;
        const bool added = keys.contains(*insight.addMetric);
        DashControl::Action action;
        // The action stays empty when the metric is already a key metric or the list is full. The
        // label follows the first case alone, so a full list still reads "Add metric".
        if (!added && keys.size() < DashboardConfig::kMaxKpis) {
            // The click comes later than this build, when the controller or this body may be gone,
            // so both are held through QPointer and the rest is copied.
            QPointer<HomeDashboardController> owner(controller);
            const DashMetric metric = *insight.addMetric;
            const DashHost host = m_host;
            QPointer<InsightsBody> self(this);
            action = [owner, metric, host, self] {
                if (!owner)
                    return;
                // Reads the list again at click time and repeats both checks. If the last free
                // place was taken after the button was built, the click changes nothing instead of
                // going over kMaxKpis.
                QList<DashMetric> next = owner->config().kpis;
                if (next.contains(metric) || next.size() >= DashboardConfig::kMaxKpis)
                    return;
                next.append(metric);
                dashSave(self, *owner, owner->config().copyWith({.kpis = next}), host);
            };
        }
        actions->addWidget(new DashButton(added ? QStringLiteral("Added") : QStringLiteral("Add metric"), std::move(action),
                                          {.icon = added ? QStringLiteral("check") : QStringLiteral("plus"), .height = 26}));
    } else if (insight.metric) {
        const auto onInsight = m_onInsight;
        DashControl::Action action;
        if (onInsight)
            action = [onInsight, insight] { onInsight(insight); };
        actions->addWidget(new DashButton(chartLabelOf(insight.kind), std::move(action),
                                          {.icon = insight.kind == InsightKind::anomaly ? QStringLiteral("chart-line")
                                                                                        : QStringLiteral("git-compare-arrows"),
                                           .height = 26}));
    }
    DashControl::Action ask;
    // Without a sendToAgent handler the link is still added, but with an empty action.
    if (m_host.sendToAgent) {
        const auto send = m_host.sendToAgent;
        const QString prompt = insight.prompt;
        ask = [send, prompt] { send(prompt, QStringLiteral("Home · insight")); };
    }
    actions->addWidget(new DashAgentLink(agentLabelOf(insight.kind), std::move(ask)));
    actions->addStretch();
    column->addLayout(actions);
    return card;
}
