/*
 * Renders the home dashboard's tiles over a local workspace, either as PNG files or in a live
 * window. The fixture functions build the replies that a hosted dashboard plays back, and Board
 * picks fixtures and service by its State. Data then flows one way: a service call fills the
 * controller, its changed signal runs refresh(), and that hands fresh snapshots to the tile
 * bodies. Pending approvals travel apart from this, through a watch on the action documents.
 * renderAll() walks states, widths and themes, using wait() to keep the event loop turning until a
 * board has settled, while runWindow() shows one board and enters the normal loop.
 */
#include "tools/gallery/dashboard_gallery.h"

#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/app/shell/toast_overlay.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/dashboard/widgets/approval_rows.h"
#include "src/features/dashboard/widgets/change_rows.h"
#include "src/features/dashboard/widgets/creatives_body.h"
#include "src/features/dashboard/widgets/dash_chart.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_frame.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/insights_body.h"
#include "src/features/dashboard/widgets/kpi_bodies.h"
#include "src/features/dashboard/widgets/platform_bodies.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QCoroTimer>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dashboard_gallery {

// The condition is tested before the clock, so one that already holds returns at once. A condition
// that is never true turns the call into a plain pause of `ms` during which painting, timers and
// replies still run.
void wait(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deferred deletions queued when no outer loop is running, so they
        // are delivered by hand. Without this, closed popups would live on between shots.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// 90 days of three platforms with a weekly rhythm; Meta's cost per conversion jumps in the last
// week, so the agent flags it.
QVariantMap seriesOf(const QDate &today)
{
    // Builds one platform whose figures all derive from its daily spend, so the ratios between
    // them stay put. `late` marks the platform whose last week goes wrong.
    const auto make = [](const QString &name, double spend, double roas, double ctr, double cpa, bool late) {
        HostedDashboard::Platform p;
        p.platform = name;
        for (int i = 0; i < 90; ++i) {
            // A seven-day sine of 18 percent on a slow climb of 0.2 percent a day. Day 0 gives 1,
            // day 7 gives 1.014, and day 89 has a climb of 0.178 before the sine is added.
            const double wave = 1 + 0.18 * std::sin(i * 2 * M_PI / 7) + 0.002 * i;
            const double s = spend * wave;
            // Indices 83 to 89 are the last seven of the 90 days.
            const bool jump = late && i >= 83;
            p.spend << s;
            // In the bad week the return falls to 0.7 of its base, 3.4 to 2.38 for the first
            // platform. On other days it drifts by at most 5 percent around the base.
            p.revenue << s * roas * (jump ? 0.7 : 1 + 0.05 * std::cos(i / 5.0));
            // Ninety impressions per unit of spend: 420 buys 37,800, and a click rate of 1.6
            // percent makes that 604.8 clicks. The values stay fractional.
            const double impressions = s * 90;
            p.impressions << impressions;
            p.clicks << impressions * ctr / 100;
            // The jump raises the cost per conversion by 1.6, from 28 to 44.8, so a spend of 420
            // yields 9.375 conversions instead of 15. Leads below cost three times the base and
            // ignore the jump.
            p.conversions << s / (jump ? cpa * 1.6 : cpa);
            p.leads << s / (cpa * 3);
        }
        return p;
    };
    // The last day is yesterday, so the series holds whole days only. Just the first platform is
    // built with the late jump.
    return HostedDashboard::seriesReply(today.addDays(-1), {make(QStringLiteral("meta"), 420, 3.4, 1.6, 28, true),
                                                            make(QStringLiteral("google"), 260, 2.6, 3.1, 34, false),
                                                            make(QStringLiteral("tiktok"), 90, 1.4, 0.9, 52, false)});
}

QVariantMap changesOf(const QDateTime &now)
{
    // A fixed time late on the previous calendar day, so this entry falls on yesterday at whatever
    // hour the gallery runs.
    const QDateTime yesterday(now.date().addDays(-1), QTime(23, 50));
    // Each entry has a time, a title and an actor kind. Everything else comes through `more`, so a
    // field that an entry lacks is an absent key and not an empty string.
    const auto entry = [](const QDateTime &at, const QString &title, const QString &kind, const QVariantMap &more) {
        QVariantMap m{{"atMs", at.toMSecsSinceEpoch()}, {"title", title}, {"actorKind", kind}};
        m.insert(more);
        return m;
    };
    // The entries differ in which keys they carry: the platform's own change has no actor and no
    // old value, and the last one has neither old nor new value but a very long title and name.
    // The unsupported list names a platform without any entry here.
    return {{"changes", QVariantList{
                 entry(now.addSecs(-2 * 3600), "Daily budget raised", "brisko",
                       {{"platform", "meta"}, {"actor", "Jane Cooper"}, {"entity", "Prospecting — broad"}, {"from", "$120"}, {"to", "$150"}}),
                 entry(yesterday, "Paused ad set", "person",
                       {{"platform", "google"}, {"actor", "Sam Patel"}, {"entity", "Search — Brand (Exact)"}, {"from", "Active"}, {"to", "Paused"}}),
                 entry(now.addDays(-3), "Bid strategy changed by the platform", "platform",
                       {{"platform", "tiktok"}, {"entity", "Spring launch"}, {"to", "Lowest cost"}}),
                 entry(now.addDays(-6), "New audience added to the Featherstonehaugh & Worthington spring collection retargeting", "person",
                       {{"platform", "meta"}, {"actor", "Maximiliana Featherstonehaugh-Worthington"}, {"entity", "Retargeting — site visitors 30 days"}}),
             }},
            {"unsupported", QVariantList{"linkedin"}}};
}

QVariantMap creativesOf()
{
    // Builds one creative. The return on ad spend and the thumbnail are optional and are left out
    // of the map when not given.
    const auto creative = [](const QString &platform, const QString &name, double ctr, QVariant roas, const QString &thumb, bool video,
                             bool studio) {
        QVariantMap m{{"platform", platform}, {"name", name}, {"ctr", ctr}, {"isVideo", video}, {"studio", studio}};
        // An invalid QVariant means the figure is unknown, which differs from a return of 0. The
        // last creative below takes this path and has no "roas" key.
        if (roas.isValid())
            m.insert("roas", roas);
        if (!thumb.isEmpty())
            m.insert("thumbnailUrl", thumb);
        return m;
    };
    // The thumbnail hosts lie under the reserved "invalid" top-level domain, which never resolves,
    // so those two rows exercise a failed image load. The other two have no thumbnail key at all.
    return {{"creatives", QVariantList{
                 creative("meta", "Trail carousel — customer photos", 2.41, 4.2, "http://cdn.example.invalid/expired.jpg", false, false),
                 creative("meta", "Studio hero, spring jacket", 1.73, 3.1, QString(), true, true),
                 creative("google", "Performance Max — asset group A", 1.12, 2.6, QString(), false, false),
                 creative("tiktok", "Unboxing in the rain (UGC)", 0.94, QVariant(), "http://cdn.example.invalid/also-expired.mp4", true, false),
             }},
            {"unsupported", QVariantList{"pinterest", "linkedin"}}};
}

void seedActions(cloud::Firestore &db)
{
    // `data` is taken by value because the creation time is added to it. That time is the server
    // timestamp marker, not a clock reading from here.
    const auto put = [&db](const QString &id, QVariantMap data) {
        data.insert("createdAt", cloud::FieldValue::serverTimestamp());
        db.doc(QStringLiteral("projects/p1/campaignActions/") + id).setNow(data);
    };
    // The document ids are fixed, so seeding the same store twice addresses the same four
    // documents. Between them they cover the three confidence labels.
    put("a1", {{"title", "Raise the daily budget of \"Prospecting — broad\" from $120 to $150"}, {"platform", "meta"},
               {"lifecycle", "awaiting_approval"}, {"confidenceLabel", "high"}, {"estimateText", "+38 conv/mo"}});
    // Two pixel options leave a choice open, which the approval row has to deal with before the
    // action can go ahead.
    put("a2", {{"title", "Create the campaign \"Spring collection — purchases\" optimised for the Purchase event"}, {"platform", "meta"},
               {"lifecycle", "awaiting_approval"}, {"confidenceLabel", "medium"}, {"estimateText", "+$2.4k rev/mo"},
               {"pixelOptions", QVariantList{QVariantMap{{"pixelId", "px1"}, {"pixelName", "Main site"}},
                                             QVariantMap{{"pixelId", "px2"}, {"pixelName", "Outlet"}}}}});
    // The one action already past approval: its lifecycle is executing while the other three await
    // a decision.
    put("a3", {{"title", "Pause the keyword \"cheap rain jacket\""}, {"platform", "google"}, {"lifecycle", "executing"},
               {"confidenceLabel", "high"}, {"estimateText", "−$310/mo waste"}});
    // No estimate text here, so a row without that key is on the board too.
    put("a4", {{"title", "Lower the TikTok bid cap of \"Spring launch\" to $18"}, {"platform", "tiktok"},
               {"lifecycle", "awaiting_approval"}, {"confidenceLabel", "low"}});
}

namespace {

// Each state is a different set-up of the same board: loaded plays full fixtures, empty plays a
// series without platforms, failed registers no hosted functions, and loading swaps in a service
// that stalls.
enum class State { loaded, loading, failed, empty };

// These words appear in the PNG names and are also the values that runWindow() matches against the
// environment variable, so renaming one changes both. The switch has no default, which lets a
// compiler point out a state added later.
const char *nameOf(State s)
{
    switch (s) {
    case State::loaded: return "loaded";
    case State::loading: return "loading";
    case State::failed: return "failed";
    case State::empty: return "empty";
    }
    return "";
}

// A dashboard service whose figures never arrive: the board stays on its placeholders.
class StalledService : public HomeDashboardService {
public:
    using HomeDashboardService::HomeDashboardService;

protected:
    // Overrides the one call the figures go through. The task suspends without blocking the event
    // loop, so the board keeps painting while it waits.
    QCoro::Task<QVariantMap> call(QString, QVariantMap) override
    {
        // Longer than any look at the board: the placeholders stay.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return QVariantMap();
    }
};

// The board: every tile kit body in its frame, in one scope of shimmer, fed by one controller.
class Board : public QWidget {
public:
    // The order matters: fixtures go onto the server first, then come the services and the
    // controller that ask for them, then the host callbacks, and last the widgets that use all of
    // these.
    Board(State state, bool narrow) : m_state(state), m_narrow(narrow)
    {
        // Read once, so the series and the change history agree on what today is even when the
        // clock passes midnight during set-up.
        const QDateTime now = QDateTime::currentDateTime();
        if (state == State::loaded || state == State::empty) {
            m_hosted.playOn(m_ws.server->registry());
            if (state == State::loaded) {
                m_hosted.setSeries(QStringLiteral("p1"), seriesOf(now.date()));
                m_hosted.setChanges(QStringLiteral("p1"), changesOf(now));
                m_hosted.setCreatives(QStringLiteral("p1"), creativesOf());
                seedActions(serverDb());
            } else {
                // A reply with no platforms is still a successful answer, which sets this state
                // apart from the failed one.
                m_hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(now.date().addDays(-1), {}));
            }
        }
        if (state == State::loading)
            m_service = std::make_unique<StalledService>(*m_ws.fb);
        else
            m_service = std::make_unique<HomeDashboardService>(*m_ws.fb);
        m_actions = std::make_unique<CampaignActionService>(*m_ws.fb);
        m_controller = std::make_unique<HomeDashboardController>(QStringLiteral("p1"), *m_service);
        m_controller->setSecondary(DashMetric::roas); // a second axis
        // Two active campaigns with different objectives. They feed the snapshot in data() and the
        // metrics that the checklist suggests.
        Campaign leads;
        leads.status = EntityStatus::active;
        leads.objective = CampaignObjective::leads;
        Campaign sales = leads;
        sales.objective = CampaignObjective::sales;
        m_campaigns = {leads, sales};

        // The tiles reach the rest of the application only through this host. Here the agent
        // prompt and the approvals link end in the banner on top of the board, so nothing is sent.
        m_host.notice = [](QWidget *anchor, const QString &text) { ToastOverlay::show(anchor, text, 8000); };
        m_host.sendToAgent = [this](const QString &prompt, const QString &) { showHandOff(QStringLiteral("AGENT DOCK · PROMPT WAITING, NOT SENT"), prompt); };
        m_host.openApprovals = [this] { showHandOff(QStringLiteral("AGENT DOCK · APPROVALS TAB"), QStringLiteral("The approvals rail offers the account, pixel and conversion pickers.")); };
        // A plain pointer: m_actions keeps ownership.
        m_host.actions = m_actions.get();

        // The loading board starts no watch, so m_pending stays unset and the approvals tile gets
        // no list. The callback checks m_approvals because a list may arrive before build() has
        // made that tile. build() then passes on whatever has been stored by that time.
        if (state != State::loading)
            m_pendingWatch = m_actions->watchPending(QStringLiteral("p1"), [this](const QList<AgentAction> &list) {
                m_pending = list;
                if (m_approvals)
                    m_approvals->setPending(m_pending);
            }, [](const cloud::Error &) {});
        build();
        // Connected after build(), since refresh() uses the tiles without checking them for null.
        connect(m_controller.get(), &HomeDashboardController::changed, this, [this] { refresh(); });
    }

    // Tells renderAll() when a shot is worth taking. A loading board counts as settled at once
    // because its figures are not going to arrive. The others need all three loads finished and a
    // first list of pending actions, where an empty list is enough.
    bool settled() const
    {
        if (m_state == State::loading)
            return true;
        return !m_controller->series().loading && !m_controller->changes().loading && !m_controller->creatives().loading
            && m_pending.has_value();
    }

    QWidget *page() const { return m_page; }
    KpiStrip *strip() const { return m_strip; }

    void openChecklist()
    {
        // The button works as a toggle: while a checklist exists, a second press closes it. The
        // QPointer goes null once the popup is deleted, and the next press builds a new one.
        if (m_checklist) {
            m_checklist->close();
            return;
        }
        auto *popup = new ChecklistPopup(new MetricsChecklist(data(), suggestedMetrics(m_campaigns), m_host));
        // The popup is a top-level window with no parent, so the board's brightness has to be
        // pinned on it directly.
        AppTheme::pinBrightness(popup, AppTheme::of(this).brightness);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        m_checklist = popup;
        // The popup's width is needed for the placement below, so it takes its size before it is
        // moved.
        popup->adjustSize();
        // The button's bottom right corner in screen coordinates, 6 pixels lower. The popup's
        // right edge is aligned to it: with the corner at x 1120 and a popup 300 wide, the left
        // edge is at 820.
        const QPoint below = m_strip->customiseButton()->mapToGlobal(QPoint(m_strip->customiseButton()->width(), m_strip->customiseButton()->height() + 6));
        popup->move(below - QPoint(popup->width(), 0));
        popup->show();
    }

private:
    // The key-metrics menu: the checklist on a card that closes on a click beside it.
    class ChecklistPopup : public QWidget {
    public:
        // Qt::Popup makes the toolkit close the card on a click outside. The translucent
        // background keeps the area beyond the rounded corners clear, and the one-pixel margin
        // leaves the outline uncovered. The layout makes the list a child of the popup, which then
        // owns it.
        explicit ChecklistPopup(MetricsChecklist *list) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        {
            setAttribute(Qt::WA_TranslucentBackground);
            auto *box = new QVBoxLayout(this);
            box->setContentsMargins(1, 1, 1, 1);
            box->addWidget(list);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const DashTokens t = DashTokens::of(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(t.grid(), 1));
            p.setBrush(t.surface());
            // The half-pixel inset centres the one-pixel pen on whole pixels. Without it the
            // outline would be smeared over two.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
    };

    cloud::Firestore &serverDb() { return *m_ws.serverDb; }

    // Takes a fresh snapshot of the controller and settles which insights go with it. It is not
    // const because it also refills the insight cache.
    DashData data()
    {
        DashData d = DashData::of(*m_controller, m_campaigns);
        // Insights are read once per series: a card keeps its place (and shows "Added") while
        // the key metrics change under it.
        if (d.view && m_insights && m_insightsFor == m_controller->series().value->cachedAt)
            d.insights = *m_insights;
        else if (d.view) {
            // First figures, or a series with a new cachedAt: the freshly read insights become the
            // ones that later calls return until the stamp changes again.
            m_insights = d.insights;
            m_insightsFor = m_controller->series().value->cachedAt;
        }
        return d;
    }

    // Turns a snapshot and the controller's settings into what the chart draws. Without figures
    // only the metric and the height are set.
    DashChartData chartData(const DashData &d) const
    {
        DashChartData c;
        c.metric = m_controller->chartMetric();
        c.height = 260;
        if (!d.view)
            return c;
        const HomeSeries &s = *d.view;
        // The range may ask for more days than exist: 30 over a series of 14 gives 14, and an
        // empty series gives 0.
        const int r = std::clamp(m_controller->range(), 0, s.days);
        c.values = s.daily(c.metric, r);
        // Takes the last r dates, in step with the values: 90 days and a range of 30 start at
        // index 60.
        c.dates = s.dates.mid(s.days - r);
        c.currency = s.currency;
        // The previous period is drawn only if it is complete. With 90 days a range of 30 compares
        // indices 30 to 59, while a range of 60 would need 120 days and gets no comparison.
        if (m_controller->compare() && s.days >= 2 * r) {
            c.compare = s.daily(c.metric, r, r);
            c.compareDates = s.dates.mid(s.days - 2 * r, r);
        }
        // The second axis is dropped when it would repeat the main metric.
        if (const auto second = m_controller->secondary(); second && *second != c.metric) {
            c.secondary = second;
            c.secondaryValues = s.daily(*second, r);
        }
        if (m_controller->showEvents()) {
            // Until the change history has loaded, the markers come from the insights alone.
            const QList<ChangeEntry> changes = m_controller->changes().value ? m_controller->changes().value->changes : QList<ChangeEntry>();
            c.events = chartEvents(s, r, changes, d.insights);
        }
        // Only markers that carry an insight respond, as they have a prompt to hand over. A click
        // on a plain change does nothing.
        c.onEvent = [this](const ChartEvent &e) {
            if (e.insight)
                m_host.sendToAgent(e.insight->prompt, QStringLiteral("Home · anomaly"));
        };
        return c;
    }

    DashFrame *frame(const QString &icon, const QString &title, QWidget *body, const QString &subtitle = {}, const QString &link = {})
    {
        // The link's action is an empty function, so a frame can show its link label without
        // leading anywhere.
        return new DashFrame({.icon = icon, .title = title, .subtitle = subtitle, .linkLabel = link, .linkAction = [] {}}, body);
    }

    // Creates each tile once. Later updates go through refresh() or the pending watch and reuse
    // these widgets, so their own state outlasts new data.
    void build()
    {
        DashShimmerScope::install(this);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        m_handOff = new QWidget;
        auto *handRow = new QVBoxLayout(m_handOff);
        handRow->setContentsMargins(20, 10, 20, 10);
        m_handTitle = new Eyebrow(QString(), 10, std::nullopt);
        m_handText = dashText(QString(), [](const DashTokens &t) { return BriskoType::sans(500, 12.5, {.color = t.strongInk()}); }, 3);
        handRow->addWidget(m_handTitle);
        handRow->addWidget(m_handText);
        // Hidden until a tile hands something to the agent; showHandOff() reveals it and nothing
        // hides it again.
        m_handOff->hide();
        outer->addWidget(m_handOff);

        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("dashboardBoard"));
        auto *column = new QVBoxLayout(m_page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        const DashData d = data();
        // The two gallery widths less the page's 20-pixel margins on both sides: 940 gives 900 and
        // 1280 gives 1240. Another 40 comes off before the strip works out its columns.
        const int cell = m_narrow ? 900 : 1240;
        m_strip = new KpiStrip(d, [this] { openChecklist(); }, KpiStrip::columnsFor(cell - 40));
        column->addWidget(m_strip);
        m_chart = new DashChart(chartData(d), this);
        // The chart is a child of the board before it has a frame to live in. Left visible, it
        // would appear over the board's corner while the frame still holds the placeholder.
        m_chart->hide();
        m_chartFrame = frame(QStringLiteral("chart-line"), QStringLiteral("Performance"), d.view ? m_chart : dashPending(d, 4),
                             label(m_controller->chartMetric()) + QStringLiteral(" · last %1 days").arg(m_controller->range()));
        column->addWidget(m_chartFrame);

        // An insight that names a metric switches the chart to it; the tile reaches the chart only
        // by way of the controller.
        m_insightsBody = new InsightsBody(d, [this](const DashInsight &i) {
            if (i.metric)
                m_controller->setChartMetric(*i.metric);
        }, m_host);
        m_approvals = new ApprovalsBody(m_pending, QStringLiteral("p1"), m_host);
        m_changes = new ChangesBody(m_controller->changes(), m_narrow ? 7 : 10, [] { return QDateTime::currentDateTime(); });
        m_platforms = new PlatformsBody(d);
        m_creatives = new CreativesBody(m_controller->creatives());
        m_metric = new MetricBody(d, DashMetric::spend, true);
        m_breakdown = new BreakdownBody(d, DashMetric::roas);

        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        QList<QWidget *> tiles{frame(QStringLiteral("sparkles"), QStringLiteral("Agent insights"), m_insightsBody),
                               frame(QStringLiteral("inbox"), QStringLiteral("Needs your decision"), m_approvals, {}, QStringLiteral("Open approvals")),
                               frame(QStringLiteral("history"), QStringLiteral("Recent changes"), m_changes, QStringLiteral("Last 30 days"), QStringLiteral("View all")),
                               frame(QStringLiteral("layers"), QStringLiteral("Platforms"), m_platforms, QStringLiteral("Spend and ROAS by platform")),
                               frame(QStringLiteral("chart-line"), QStringLiteral("Spend"), m_metric, QStringLiteral("Daily")),
                               frame(QStringLiteral("chart-no-axes-column"), QStringLiteral("ROAS by platform"), m_breakdown)};
        const int perRow = m_narrow ? 1 : 2;
        // Two per row puts tile 3 in row 1, column 1; one per row puts it in row 3. Top alignment
        // keeps a short tile at its own height beside a tall one.
        for (int i = 0; i < tiles.size(); ++i)
            grid->addWidget(tiles.at(i), i / perRow, i % perRow, Qt::AlignTop);
        column->addLayout(grid);
        column->addWidget(frame(QStringLiteral("image"), QStringLiteral("Top creatives"), m_creatives, QStringLiteral("Ranked by ROAS"),
                                QStringLiteral("Open studio")));
        column->addStretch();
        scroll->setWidget(m_page);
        outer->addWidget(scroll, 1);
    }

    // Runs on each change signal and hands one snapshot to the tiles, so they agree with each
    // other. The approvals tile is absent because the pending watch feeds it.
    void refresh()
    {
        const DashData d = data();
        m_strip->setData(d);
        m_chart->setData(chartData(d));
        // Replaces the placeholder the first time figures exist. Later calls find the chart
        // already in place and leave it.
        if (d.view && m_chartFrame->body() != m_chart)
            m_chartFrame->setBody(m_chart);
        m_chartFrame->setSubtitle(label(m_controller->chartMetric()) + QStringLiteral(" · last %1 days").arg(m_controller->range()));
        m_insightsBody->setData(d);
        m_changes->setHistory(m_controller->changes());
        m_platforms->setData(d);
        m_creatives->setLoad(m_controller->creatives());
        m_metric->setData(d);
        m_breakdown->setData(d);
    }

    void showHandOff(const QString &title, const QString &text)
    {
        m_handTitle->setText(title);
        m_handText->setText(text);
        m_handOff->show();
    }

    State m_state;
    bool m_narrow;
    // Members are destroyed in reverse order, so the order here counts: the pending watch goes
    // before the controller and services, and those go before the workspace they were built on.
    DashboardWorkspace m_ws;
    HostedDashboard m_hosted;
    std::unique_ptr<HomeDashboardService> m_service;
    std::unique_ptr<CampaignActionService> m_actions;
    std::unique_ptr<HomeDashboardController> m_controller;
    DashHost m_host;
    QList<Campaign> m_campaigns;
    // Unset means that no list has arrived yet, while an empty list means there is nothing to
    // decide. settled() relies on the difference.
    std::optional<QList<AgentAction>> m_pending;
    cloud::ListenerRegistration m_pendingWatch;
    std::optional<QList<DashInsight>> m_insights;
    QDateTime m_insightsFor;

    // Plain pointers into the widget tree; Qt's parent and child ownership deletes these widgets.
    QWidget *m_page = nullptr;
    QWidget *m_handOff = nullptr;
    Eyebrow *m_handTitle = nullptr;
    DsText *m_handText = nullptr;
    KpiStrip *m_strip = nullptr;
    DashChart *m_chart = nullptr;
    DashFrame *m_chartFrame = nullptr;
    InsightsBody *m_insightsBody = nullptr;
    ApprovalsBody *m_approvals = nullptr;
    ChangesBody *m_changes = nullptr;
    PlatformsBody *m_platforms = nullptr;
    CreativesBody *m_creatives = nullptr;
    MetricBody *m_metric = nullptr;
    BreakdownBody *m_breakdown = nullptr;
    QPointer<QWidget> m_checklist;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
        // The banner is a bare QWidget that paints nothing itself, so the board fills the area
        // behind it.
        if (m_handOff->isVisible())
            p.fillRect(m_handOff->geometry(), DashTokens::of(this).s1Fill());
    }
};

} // namespace

// Writes 16 board shots, from four states, two widths and two themes, plus the checklist in both
// themes. A folder that can't be created ends the run with 1.
int renderAll(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 1;
    // Moves the pointer off the screen so that no tile is caught in its hover look.
    QCursor::setPos(-100, -100);
    int failures = 0;
    for (State state : {State::loaded, State::loading, State::failed, State::empty}) {
        for (int width : {940, 1280}) {
            // One board serves both themes of a state and width, so its data loads once and only
            // the pinned brightness changes.
            Board board(state, width < 1000);
            // Signed in as a member of the client's organisation.
            for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
                AppTheme::pinBrightness(&board, brightness);
                board.resize(width, 820);
                board.show();
                // At most 15 seconds; when they run out the shot is taken of whatever the board
                // shows. The half second after it gives transitions time to finish.
                wait([&board] { return board.settled(); }, 15000);
                wait([] { return false; }, 500);
                QWidget *page = board.page();
                const QString file = QDir(folder).filePath(QStringLiteral("dashboard-%1-%2-%3.png")
                                                               .arg(QLatin1String(nameOf(state)))
                                                               .arg(width)
                                                               .arg(brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
                // Grabs the page inside the scroll area, not the board, so the picture has the
                // full height of the content and not just the 820 pixels in view.
                if (!page->grab().save(file)) {
                    ++failures;
                    continue;
                }
                qInfo().noquote() << file;
                if (state == State::loaded && width == 1280) {
                    board.openChecklist();
                    wait([] { return false; }, 300);
                    for (QWidget *w : QApplication::topLevelWidgets()) {
                        // Qt::Popup is made of several bits, one of which it shares with ordinary
                        // windows. Comparing against the whole value keeps the board itself from
                        // matching.
                        if (w->isVisible() && (w->windowFlags() & Qt::Popup) == Qt::Popup) {
                            const QString list = QDir(folder).filePath(QStringLiteral("dashboard-checklist-%1.png")
                                                                           .arg(brightness == Brightness::Dark ? QStringLiteral("dark")
                                                                                                               : QStringLiteral("light")));
                            w->grab().save(list);
                            qInfo().noquote() << list;
                            w->close();
                        }
                    }
                    // Gives the closed checklist time to be deleted. If it still existed,
                    // openChecklist() in the next theme would close it instead of opening a new
                    // one.
                    wait([] { return false; }, 100);
                }
            }
            board.hide();
        }
    }
    return failures == 0 ? 0 : 1;
}

int runWindow()
{
    // BRISKO_DASHBOARD_STATE=loading|failed|empty shows the board in another state.
    const QString wanted = qEnvironmentVariable("BRISKO_DASHBOARD_STATE");
    State state = State::loaded;
    // An unset or unknown value matches none of these and leaves the loaded board.
    for (State s : {State::loading, State::failed, State::empty}) {
        if (wanted == QLatin1String(nameOf(s)))
            state = s;
    }
    // Lives on the heap and deletes itself on close, which by Qt's default also ends the event
    // loop as the last window goes.
    auto *board = new Board(state, false);
    board->setAttribute(Qt::WA_DeleteOnClose);
    board->setWindowTitle(QStringLiteral("Brisko — dashboard tiles"));
    board->resize(1280, 820);
    board->show();
    return QApplication::exec();
}

} // namespace dashboard_gallery
