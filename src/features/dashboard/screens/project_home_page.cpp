/*
 * Draws one project's home page and keeps it current from a dashboard controller and three live
 * streams: campaigns, pending actions and integrations. A stream delivery or a controller change
 * stores its data and queues one refresh, which rebuilds the shared DashData snapshot and hands it
 * to the header, the blockers and either the loading layout or the grid. User actions go the other
 * way: tiles and dialogs call back into the page, which changes the controller or sends a new
 * config through commit or save. Dialogs and saves are coroutines, so the page may be gone when
 * they resume, and they check that before touching it.
 */
#include "src/features/dashboard/screens/project_home_page.h"

#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/dashboard/screens/goals_editor.h"
#include "src/features/dashboard/screens/home/home_blockers.h"
#include "src/features/dashboard/screens/home/home_grid.h"
#include "src/features/dashboard/screens/home/home_header.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/features/dashboard/screens/widget_picker.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_place.h"

#include <QApplication>
#include <QDebug>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMaxContentWidth = 1240;

// The scrolling content: centred, at most 1,240 pixels wide, with the page's side padding.
class CentredColumn : public QWidget {
public:
    // Takes over the inner widget as its child but gives it no layout: place() sets its geometry
    // by hand, and the height-for-width answers below must use the same numbers.
    explicit CentredColumn(QWidget *inner, QWidget *parent = nullptr) : QWidget(parent), m_inner(inner)
    {
        inner->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int w = innerWidth(width);
        const int h = m_inner->hasHeightForWidth() ? m_inner->heightForWidth(w) : m_inner->sizeHint().height();
        // 4 pixels above the inner widget, the same 4 that place() uses as its top, and 32 below
        // it.
        return h + 4 + 32;
    }
    QSize sizeHint() const override { return QSize(kMaxContentWidth, heightForWidth(width() > 0 ? width() : kMaxContentWidth)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *event) override
    {
        // With no layout on this widget, a size change inside the inner widget shows up here only
        // as a layout request. Placing it again fits the new height, and updateGeometry() lets the
        // scroll area take up the new total.
        if (event->type() == QEvent::LayoutRequest) {
            place();
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    // Leaves 24 pixels on each side until the cap is reached. A width of 1,000 gives 952, placed
    // at x = 24; a width of 1,300 gives 1,252, cut to 1,240 and placed at x = 30. Below 48 the
    // result is 0, not negative.
    static int innerWidth(int width) { return std::min(kMaxContentWidth, std::max(0, width - 48)); }
    void place()
    {
        const int w = innerWidth(width());
        const int h = m_inner->hasHeightForWidth() ? m_inner->heightForWidth(w) : m_inner->sizeHint().height();
        m_inner->setGeometry((width() - w) / 2, 4, w, h);
    }
    QWidget *m_inner;
};

// The blockers, the loading layout or the grid, one under the other.
class HomeColumn : public QWidget {
public:
    HomeColumn()
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
};

} // namespace

ProjectHomePage::ProjectHomePage(ProjectHomeContext context, Project project, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_project(std::move(project))
{
    setObjectName(QStringLiteral("project-home-page"));
    // Made before any child or stream, because the callbacks below and the first refresh() all go
    // through it.
    m_controller = std::make_unique<HomeDashboardController>(m_project.id, m_context.dashboard);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header, or the edit bar in its place: one shows, and the row is as tall as it.
    auto *top = new QWidget(this);
    m_top = new QVBoxLayout(top);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(0);
    // The callbacks are held by widgets, streams and notices that may call late, so they capture
    // this guarded pointer and do nothing once the page is gone.
    QPointer<ProjectHomePage> self(this);
    m_header = new HomeHeader([self] {
        if (self && self->m_context.openProjectSettings)
            self->m_context.openProjectSettings(self, self->m_project);
    });
    m_editBar = new HomeEditBar([self] { if (self) self->resetLayout(); }, [self] { if (self) self->openPicker(); },
                                [self] { if (self) self->m_controller->setEditing(false); });
    m_top->addWidget(m_header);
    m_top->addWidget(m_editBar);
    outer->addWidget(top);

    auto *column = new HomeColumn;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_blockers = new HomeBlockers([self] { if (self && self->m_context.openConnections) self->m_context.openConnections(); },
                                  [self] { if (self) self->m_controller->load(true); });
    m_column->addWidget(m_blockers);

    HomeGridActions actions;
    actions.host.notice = [self](QWidget *anchor, const QString &text) {
        if (self && self->m_context.notice)
            self->m_context.notice(anchor ? anchor : self.data(), text);
    };
    // These callbacks are passed on as they are, with no guard, because they do not go through the
    // page.
    actions.host.sendToAgent = m_context.sendToAgent;
    actions.host.openApprovals = m_context.openApprovals;
    actions.host.actions = &m_context.actions;
    actions.host.now = m_context.clock;
    actions.openPicker = [self] { if (self) self->openPicker(); };
    actions.editGoals = [self] { if (self) self->editGoals(); };
    actions.showAllChanges = [self] { if (self) self->showAllChanges(); };
    actions.openAgent = m_context.openAgent;
    actions.openStudio = m_context.openStudio;
    actions.onInsight = [self](const DashInsight &insight) { if (self) self->runInsight(insight); };
    actions.onChartEvent = [self](const ChartEvent &event) { if (self) self->runChartEvent(event); };
    actions.commit = [self](DashboardConfig config, QString notice) { if (self) self->commit(std::move(config), std::move(notice)); };
    actions.save = [self](DashboardConfig config, QString prefix) { if (self) self->save(std::move(config), std::move(prefix)); };
    // Tiles share the page's clock, so a test clock moves them too; without a page the answer is
    // the system date.
    actions.today = [self] { return self ? self->today() : QDate::currentDate(); };
    m_grid = new HomeGrid(actions);
    m_column->addWidget(m_grid);
    m_column->addStretch();

    m_content = new CentredColumn(column);
    DashShimmerScope::install(m_content);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("home-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes its height-for-width decide
    // how far the page scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    // Across 900 pixels the grid is built again in another shape: the tile at the top of the
    // view stays there.
    new ScrollPlace(m_scroll);
    outer->addWidget(m_scroll, 1);

    const QString projectId = m_project.id;
    // Each of the three streams replaces its whole list and queues a refresh, so deliveries that
    // arrive close together are drawn once. An error is only logged, and the last list delivered
    // stays on the page.
    m_campaignsWatch = m_context.campaigns.watchCampaigns(projectId, [self](const QList<Campaign> &campaigns) {
        if (!self)
            return;
        self->m_campaigns = campaigns;
        self->scheduleRefresh();
    }, [](const cloud::Error &error) { qWarning().noquote() << "[home] the campaigns stream failed:" << error.code() << error.message(); });
    m_pendingWatch = m_context.actions.watchPending(projectId, [self](const QList<AgentAction> &pending) {
        if (!self)
            return;
        self->m_pending = pending;
        self->scheduleRefresh();
    }, [](const cloud::Error &error) { qWarning().noquote() << "[home] the approvals stream failed:" << error.code() << error.message(); });
    m_integrationsWatch = m_context.integrations.watchIntegrations(projectId, [self](const QList<Integration> &list) {
        if (!self)
            return;
        self->m_integrations = list;
        self->scheduleRefresh();
    }, [](const cloud::Error &error) { qWarning().noquote() << "[home] the accounts stream failed:" << error.code() << error.message(); });
    connect(m_controller.get(), &HomeDashboardController::changed, this, &ProjectHomePage::scheduleRefresh);
    // Tab goes where things stand: the header (or the edit bar), the blockers, then tile by tile,
    // each tile's header before its body, however late a tile or a row of it was made.
    page_focus::keepOrder(this, [self] {
        QList<QWidget *> stops;
        if (!self)
            return stops;
        for (QWidget *part : {static_cast<QWidget *>(self->m_header), static_cast<QWidget *>(self->m_editBar),
                              static_cast<QWidget *>(self->m_blockers)})
            stops += page_focus::stopsInReadingOrder(part);
        return stops + self->m_grid->tabStops();
    });
    // Direct rather than queued, so the page is already filled in when the constructor returns.
    refresh();
}

ProjectHomePage::~ProjectHomePage()
{
    // Its "Undo" would reach a controller that is gone: the notice goes with the page.
    if (m_undoNotice) {
        // Hidden at once, since deleteLater() acts only when control is back in the event loop and
        // the button could be clicked until then.
        m_undoNotice->hide();
        m_undoNotice->deleteLater();
    }
    // The streams first, then the tiles (which read the controller), then the controller.
    m_campaignsWatch = {};
    m_pendingWatch = {};
    m_integrationsWatch = {};
    // Takes the blockers, the loading layout and the grid with it. Left to QWidget's own
    // destructor they would go after the members, and so after the controller they read.
    delete m_scroll;
    m_scroll = nullptr;
    // The header and the edit bar sit outside the scroll area, so they need deleting on their own.
    delete m_header;
    delete m_editBar;
}

void ProjectHomePage::setProject(Project project)
{
    // The controller and the streams were set up for the first project's id, so another project
    // cannot be shown by this page; only the same project's changed details are taken.
    if (project.id != m_project.id)
        return;
    m_project = std::move(project);
    scheduleRefresh();
}

QDate ProjectHomePage::today() const
{
    return (m_context.clock ? m_context.clock() : QDateTime::currentDateTime()).date();
}

// Joins many changes into one refresh on the next turn of the event loop. The timer is bound to
// the page, so it does not fire after the page is destroyed.
void ProjectHomePage::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A refreshNow() in the meantime clears the flag, and the timer then has nothing left to
        // do.
        if (m_refreshQueued)
            refresh();
    });
}

void ProjectHomePage::refreshNow()
{
    refresh();
}

void ProjectHomePage::refresh()
{
    m_refreshQueued = false;
    HomeDashboardController &c = *m_controller;
    // Until the campaigns stream first delivers, the snapshot is built with an empty list.
    DashData data = DashData::of(c, m_campaigns.value_or(QList<Campaign>()));
    // Insights follow the figures, the filter and the range, not every change of the key metrics.
    QString key;
    if (data.view) {
        QStringList filter;
        for (AdPlatform p : c.platformFilter())
            filter << label(p);
        // Sorted so that the same platforms picked in another order give the same key.
        filter.sort();
        // The last part is the campaign count, or -1 before the stream delivers. Range 30 with no
        // delivery ends in "|30|-1"; an empty list then makes it "|30|0", so even that first
        // delivery renews the insights.
        key = c.series().value->cachedAt.toString(Qt::ISODateWithMs) + QLatin1Char('|') + filter.join(QLatin1Char(',')) + QLatin1Char('|') +
              QString::number(c.range()) + QLatin1Char('|') + QString::number(m_campaigns ? m_campaigns->size() : -1);
        // With an unchanged key the insights kept from before replace the freshly computed ones;
        // otherwise the new ones are kept for next time.
        if (key == m_insightsKey)
            data.insights = m_insights;
        else {
            m_insightsKey = key;
            m_insights = data.insights;
        }
    }
    m_data = data;
    // Entering or leaving edit mode from the page (its button, Done, Escape on a control of it)
    // keeps the keyboard in the page: on the first tile, or back on "Edit dashboard".
    const bool editingChanged = c.editing() != m_header->isHidden();
    // Read before the visibility changes below, because hiding the focused widget moves the focus
    // away and the page could no longer tell that it had it.
    QWidget *focus = QApplication::focusWidget();
    const bool keyboardHere = editingChanged && focus && isAncestorOf(focus);
    m_header->setVisible(!c.editing());
    m_editBar->setVisible(c.editing());
    m_header->setData(m_project.name, m_project.description, m_data);
    m_blockers->setBlockers(home::blockersOf(m_integrations, c.series()));

    // Only a first load shows the placeholder. A reload with figures at hand keeps the grid, and
    // so does edit mode, even with no figures yet.
    const bool loading = c.series().loading && !c.series().value && !c.editing();
    if (loading) {
        const bool narrow = m_content->width() > 0 && m_content->width() < home::kNarrowWidth;
        // The placeholder is kept across refreshes and built again only when its width class or
        // number of key metrics changes.
        if (!m_loading || m_loading->property("narrow").toBool() != narrow ||
            m_loading->property("kpis").toInt() != c.config().kpis.size()) {
            delete m_loading;
            m_loading = new DashLoadingLayout(int(c.config().kpis.size()), narrow);
            m_loading->setProperty("narrow", narrow);
            m_loading->setProperty("kpis", int(c.config().kpis.size()));
            // Index 1 puts it under the blockers and above the hidden grid.
            m_column->insertWidget(1, m_loading);
        }
        m_loading->show();
        m_grid->hide();
    } else {
        if (m_loading) {
            m_loading->hide();
            m_loading->deleteLater();
            m_loading = nullptr;
        }
        m_grid->show();
        m_grid->setState(m_data, m_pending);
    }
    // Comes last, since the target must be visible and the grid must already have its tiles.
    if (keyboardHere) {
        if (!c.editing())
            m_header->editButton()->setFocus(Qt::OtherFocusReason);
        else if (!m_grid->tiles().isEmpty())
            m_grid->tiles().first()->setFocus(Qt::OtherFocusReason);
    }
}

void ProjectHomePage::showNotice(const QString &text)
{
    if (m_context.notice)
        m_context.notice(this, text);
}

// Saves a change the user can take back: on success it shows the notice with an undo, on failure
// it shows the reason. The config is taken by value because it must outlive the caller while the
// save is pending.
QCoro::Task<> ProjectHomePage::commit(DashboardConfig config, QString notice)
{
    QPointer<ProjectHomePage> self(this);
    QPointer<HomeDashboardController> controller(m_controller.get());
    std::exception_ptr failure;
    try {
        co_await m_controller->updateConfig(std::move(config), true);
    } catch (...) {
        // A handler cannot co_await and the page must be checked first, so the failure is kept and
        // reported after the try block.
        failure = std::current_exception();
    }
    if (!self || !controller)
        co_return;
    if (failure) {
        showNotice(QStringLiteral("Could not save the dashboard: ") + dashFailureMessage(failure));
        co_return;
    }
    if (m_context.undoNotice) {
        // The undo callback holds the controller, not the page, and does nothing once the
        // controller is gone.
        m_undoNotice = m_context.undoNotice(this, notice, [controller] {
            if (controller)
                controller->undo();
        });
    }
}

// Like commit(), but success is silent and offers no undo. An empty prefix keeps a failure silent
// as well.
QCoro::Task<> ProjectHomePage::save(DashboardConfig config, QString failurePrefix)
{
    QPointer<ProjectHomePage> self(this);
    std::exception_ptr failure;
    try {
        co_await m_controller->updateConfig(std::move(config), false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure || failurePrefix.isEmpty())
        co_return;
    showNotice(failurePrefix + dashFailureMessage(failure));
}

void ProjectHomePage::resetLayout()
{
    commit(home::resetToDefault(m_controller->config()), QStringLiteral("Layout reset to default"));
}

void ProjectHomePage::openPicker()
{
    runPicker();
}

// Turns edit mode on, asks for widgets and commits them together, so a single undo covers all that
// were added.
QCoro::Task<> ProjectHomePage::runPicker()
{
    QPointer<ProjectHomePage> self(this);
    m_controller->setEditing(true);
    // Drawn at once rather than on the next turn, so the copy of m_data handed to the dialog is up
    // to date. It is a copy because refreshes may replace m_data while the dialog is open.
    refreshNow();
    const DashData data = m_data;
    // A notice over the window would stand above the dialog, live: it waits until the dialog closes.
    QPointer<QWidget> undo = m_undoNotice;
    if (undo)
        undo->hide();
    const std::optional<QList<DashWidget>> added = co_await showWidgetPicker(this, data);
    if (!self)
        co_return;
    // Shown again only if it still exists and no newer notice has taken its place meanwhile.
    if (undo && undo == m_undoNotice)
        undo->show();
    if (!added || added->isEmpty())
        co_return;
    // Read after the dialog closes, so config changes made while it was open are kept.
    DashboardConfig next = m_controller->config();
    next.widgets.append(*added);
    QString notice;
    if (added->size() == 1)
        notice = QStringLiteral("Added ") + home::tileMeta(added->first(), m_data, 0, today()).title;
    else
        notice = QStringLiteral("Added ") + QString::number(added->size()) + QStringLiteral(" widgets");
    co_await commit(std::move(next), notice);
}

void ProjectHomePage::editGoals()
{
    runGoalsEditor();
}

// Follows the picker's pattern: hide the undo notice, wait for the dialog, check the page, restore
// the notice. A cancelled dialog gives no config, and nothing is saved.
QCoro::Task<> ProjectHomePage::runGoalsEditor()
{
    QPointer<ProjectHomePage> self(this);
    QPointer<QWidget> undo = m_undoNotice;
    if (undo)
        undo->hide();
    const std::optional<DashboardConfig> edited = co_await showGoalsEditor(this, m_controller->config());
    if (!self)
        co_return;
    if (undo && undo == m_undoNotice)
        undo->show();
    if (!edited)
        co_return;
    co_await commit(*edited, QStringLiteral("Goals saved"));
}

void ProjectHomePage::showAllChanges()
{
    // Before the change feed has loaded there is nothing to list, and the call does nothing.
    const Loadable<ChangeFeed> &changes = m_controller->changes();
    if (!changes.value)
        return;
    ChangeHistoryDialog::open(this, *changes.value, m_context.clock);
}

// Brings the dashboard to what the insight is about; each part it carries is applied on its own,
// and a missing part leaves that setting alone.
void ProjectHomePage::runInsight(const DashInsight &insight)
{
    HomeDashboardController &c = *m_controller;
    if (insight.metric) {
        const DashMetric metric = *insight.metric;
        if (!c.config().kpis.contains(metric)) {
            // Keeps at most the first five metrics and adds the new one. Six metrics A to F plus G
            // become A, B, C, D, E, G; three simply become four.
            QList<DashMetric> kpis = c.config().kpis.mid(0, 5);
            kpis.append(metric);
            save(c.config().copyWith({.kpis = kpis}), QString());
        }
        c.setChartMetric(metric);
    }
    // Replaces the whole filter, so platforms chosen before are dropped.
    if (insight.platform)
        c.setPlatformFilter({*insight.platform});
    // The range is only ever widened here: 7 days becomes 30, while 30 or more stays.
    if (insight.dayIndex && c.range() < 30)
        c.setRange(30);
}

void ProjectHomePage::runChartEvent(const ChartEvent &event)
{
    // An insight wins over a change on the same event, and the change history stays closed even
    // when there is no agent callback to receive the prompt.
    if (event.insight) {
        if (m_context.sendToAgent)
            m_context.sendToAgent(event.insight->prompt, QStringLiteral("Home · anomaly"));
        return;
    }
    if (event.change && m_controller->changes().value)
        showAllChanges();
}
