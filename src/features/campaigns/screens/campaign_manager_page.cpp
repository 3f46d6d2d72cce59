#include "src/features/campaigns/screens/campaign_manager_page.h"

#include "src/features/campaigns/screens/campaign_copy_dialog.h"
#include "src/features/campaigns/screens/campaign_inspector.h"
#include "src/features/campaigns/screens/campaign_manager_bars.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The copy dialog over the page's window; none when the page went before it opened.
QCoro::Task<std::optional<QVariantMap>> openCopyDialog(QPointer<QWidget> page, CopyCampaignDialog::Services services,
                                                       QString projectId, Campaign campaign)
{
    if (!page)
        co_return std::nullopt;
    co_return co_await CopyCampaignDialog::show(page, services, projectId, campaign);
}

// The create-campaign sheet over the page's window; none when the page went before it opened.
QCoro::Task<std::optional<QVariantMap>> openCreateSheet(
    QPointer<QWidget> page,
    std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget *, std::optional<AdPlatform>)> create,
    std::optional<AdPlatform> platform)
{
    if (!page)
        co_return std::nullopt;
    co_return co_await create(page, platform);
}

// How long a page on screen waits at most for its first frame before it opens its streams.
constexpr int kStreamsAtTheLatestMs = 250;

// Whether the keyboard is in a field that takes text (where "/" types a slash).
bool editsText(QObject *object)
{
    return qobject_cast<QLineEdit *>(object) || qobject_cast<QTextEdit *>(object) || qobject_cast<QPlainTextEdit *>(object)
        || qobject_cast<QAbstractSpinBox *>(object);
}

bool insideOverlay(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<ModalOverlay *>(w))
            return true;
    }
    return false;
}

// Whether something opened over the page takes the keys before it: a menu, a modal window, a
// popover of the kit, or a dialog over the window. Each closes on its own Escape.
bool somethingOver(QWidget *receiver, QWidget *window)
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return true;
    if (insideOverlay(receiver) || ComposerPopover::anchorOf(receiver) || ComposerPopover::isOpenOver(window))
        return true;
    const QList<ModalOverlay *> overlays = window->findChildren<ModalOverlay *>(Qt::FindDirectChildrenOnly);
    return std::any_of(overlays.cbegin(), overlays.cend(), [](const ModalOverlay *overlay) { return overlay->isOpen(); });
}

// The number of campaigns on each ad platform (the filter chips' tooltips). A campaign of a
// platform Brisko does not know counts under none.
std::array<int, 8> campaignsByPlatform(const QList<Campaign> &campaigns)
{
    std::array<int, 8> counts{};
    for (const Campaign &campaign : campaigns) {
        if (const std::optional<AdPlatform> platform = campaign.knownPlatform())
            ++counts[size_t(*platform) % counts.size()];
    }
    return counts;
}

QString platformsKey(const QList<AdPlatform> &platforms)
{
    QString key;
    for (AdPlatform p : platforms)
        key += toWire(p) + u',';
    return key;
}

} // namespace

CampaignManagerPage::CampaignManagerPage(CampaignManagerContext context, QString projectId, QString projectName,
                                         QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("campaign-manager-page"));
    QPointer<QWidget> self(this);
    CampaignManagerHooks hooks;
    const auto notice = m_context.notice;
    hooks.noticeArea = [self, notice]() -> CampaignManagerHooks::Notice {
        if (!self || !notice)
            return {};
        // Bound to the window, not the page: a notice still shows after the page has gone.
        QPointer<QWidget> window(self->window());
        return [window, notice](const QString &text, int ms) {
            if (window)
                notice(window, text, ms);
        };
    };
    const ActionNotice actionNotice = m_context.actionNotice;
    const auto openConnections = m_context.openConnections;
    const auto pushIntegrations = m_context.openIntegrationsPage;
    hooks.reconnectNotice = [self, actionNotice, pushIntegrations, openConnections](const std::exception &error) {
        if (!self)
            return;
        // "Reconnect" opens the connections page over this screen; going back returns here.
        std::function<void()> reconnect = openConnections;
        if (pushIntegrations) {
            reconnect = [self, pushIntegrations] {
                if (self)
                    pushIntegrations(self);
            };
        }
        showReconnectSnackBar(self, error, actionNotice, reconnect);
    };
    hooks.sendToAgent = m_context.sendToAgent;
    hooks.openApprovals = m_context.openApprovals;
    CampaignManagerServices services = m_context.services;
    const QString project = projectId;
    const auto openIntegrations = m_context.openIntegrationsPage;
    hooks.copyAcross = [self, services, project, openIntegrations](Campaign campaign) {
        CopyCampaignDialog::Services dialog{services.actions, services.integrations, {}};
        if (openIntegrations)
            dialog.openIntegrations = [self, openIntegrations] {
                if (self)
                    openIntegrations(self);
            };
        return openCopyDialog(self, dialog, project, std::move(campaign));
    };
    if (const auto create = m_context.createCampaign) {
        hooks.newCampaign = [self, create](std::optional<AdPlatform> platform) { return openCreateSheet(self, create, platform); };
        hooks.persistentNotice = [self, actionNotice](const QString &text) {
            if (self && actionNotice)
                actionNotice(self, text, QStringLiteral("Dismiss"), {}, -1);
        };
    }
    m_controller = std::make_unique<CampaignManagerController>(m_context.services, std::move(hooks), std::move(projectId),
                                                               std::move(projectName));
    CampaignManagerController *c = m_controller.get();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new CampaignManagerHeader(
        {.presetChanged = [c](CampaignDatePreset preset) { c->choosePreset(preset); },
         .searchChanged = [c](const QString &text) { c->setSearch(text); },
         .sync = [c] { c->syncFor(c->state().platformFilter); },
         .newCampaign = c->offersNewCampaign() ? std::function<void()>([c] { c->newCampaign(); }) : std::function<void()>()},
        m_context.services.clock, this);
    column->addWidget(m_header);
    m_strip = new CampaignReconnectStrip(openConnections, [c] { c->dismissReconnect(); }, this);
    m_strip->hide();
    column->addWidget(m_strip);
    m_filters = new CampaignFilterBar({.level = [c](CampaignEntityLevel level) { c->chooseLevel(level); },
                                       .platform = [c](std::optional<AdPlatform> platform) { c->choosePlatform(platform); },
                                       .campaignCrumb = [c] { c->pressCampaignCrumb(); },
                                       .clearCampaign = [c] { c->clearCampaignCrumb(); },
                                       .clearAdSet = [c] { c->clearAdSetCrumb(); }},
                                      this);
    column->addWidget(m_filters);

    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);
    m_body = new QWidget(this);
    m_stack->addWidget(m_body);
    m_emptyHost = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(m_emptyHost);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHost);

    m_table = new CampaignEntityTable(m_body);
    connect(m_table, &CampaignEntityTable::selectionChangeRequested, this, [c](const QSet<QString> &ids) {
        // The ids already selected keep their order; the new ones follow in a fixed order.
        QStringList next;
        QSet<QString> kept;
        for (const QString &id : c->state().selection) {
            if (ids.contains(id)) {
                next << id;
                kept.insert(id);
            }
        }
        QStringList added;
        for (const QString &id : ids) {
            if (!kept.contains(id))
                added << id;
        }
        added.sort();
        c->setSelection(next + added);
    });
    connect(m_table, &CampaignEntityTable::openRequested, this, [this, c](const CampaignEntityRow &row, bool byKeys) {
        m_keysToInspector = byKeys;
        c->openRow(row);
    });
    connect(m_table, &CampaignEntityTable::levelUpRequested, this, [c] { c->upLevel(); });
    connect(m_table, &CampaignEntityTable::drillRequested, this, [c](const CampaignEntityRow &row) { c->drill(row); });
    connect(m_table, &CampaignEntityTable::toggleRequested, this, [c](const CampaignEntityRow &row, bool on) { c->toggle(row, on); });

    m_drawer = new CampaignDrawer(m_body);
    m_drawer->hide();
    m_bulk = new CampaignBulkBar({.pause = [c] { c->bulkPause(true); },
                                  .turnOn = [c] { c->bulkPause(false); },
                                  .askAgent = [c] { c->sendSelectionToAgent(); },
                                  .clear = [c] { c->setSelection({}); }},
                                 m_body);
    m_bulk->hide();

    connect(c, &CampaignManagerController::changed, this, &CampaignManagerPage::scheduleRefresh);
    qApp->installEventFilter(this);
    // The filter bar is made again as the level changes; Tab still goes from it to the table.
    page_focus::keepReadingOrder(this);
    // The streams open once the page's first frame (with its loading rows) is painted, in a turn
    // of the event loop of their own: neither the making nor the first frame waits for the first
    // read of a large account. A page that is not on screen opens them in the next turn, and one
    // that is but is not painted (a minimised window) soon after.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            openStreams();
    });
    QTimer::singleShot(kStreamsAtTheLatestMs, this, [this] { openStreams(); });
    refresh();
}

void CampaignManagerPage::openStreams()
{
    if (std::exchange(m_streamsOpen, true))
        return;
    m_controller->subscribe();
}

CampaignManagerPage::~CampaignManagerPage()
{
    qApp->removeEventFilter(this);
    // The inspector goes first: its budget field and menu belong to the page's row.
    m_drawer->setPanel(nullptr);
}

CampaignInspector *CampaignManagerPage::inspector() const
{
    return qobject_cast<CampaignInspector *>(m_drawer->panel());
}

bool CampaignManagerPage::showsEmptyState() const
{
    return m_stack->currentWidget() == m_emptyHost;
}

void CampaignManagerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // After the first frame: the silent sync of every platform and the first figures.
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_controller->startUp();
    });
}

void CampaignManagerPage::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

void CampaignManagerPage::refreshNow()
{
    refresh();
}

void CampaignManagerPage::refresh()
{
    m_refreshPending = false;
    const CampaignManagerController &c = *m_controller;
    const CampaignManagerState &state = c.state();
    const CampaignManagerStreams &streams = c.streams();
    const CampaignManagerView &view = c.view();

    m_header->show(view.subtitle, state.preset, view.searchHint, state.syncing, CampaignManagerController::syncedAt(c.projectId()));

    m_strip->setVisible(!view.shownReconnectPlatforms.isEmpty());
    if (!view.shownReconnectPlatforms.isEmpty())
        m_strip->show(view.shownReconnectPlatforms, view.affectedCount);

    // The filter bar is made again only when what it shows changed: a delivery of rows that leaves
    // the counts as they were (one campaign renamed) leaves it as it is.
    QString filters = QString::number(int(state.level)) + u'|' + (state.platformFilter ? toWire(*state.platformFilter) : QString())
        + u'|' + platformsKey(view.connectedPlatforms) + u'|' + platformsKey(view.reconnectPlatforms) + u'|'
        + (state.drilledCampaign ? state.drilledCampaign->id + u'\n' + state.drilledCampaign->name : QString()) + u'|'
        + (state.drilledAdSet ? state.drilledAdSet->id + u'\n' + state.drilledAdSet->name : QString());
    for (int n : view.levelCounts)
        filters += u'|' + QString::number(n);
    for (int n : campaignsByPlatform(streams.campaigns))
        filters += u'|' + QString::number(n);
    if (filters != m_shownFilters) {
        m_shownFilters = filters;
        m_filters->show({.level = state.level,
                         .levelCounts = view.levelCounts,
                         .platformFilter = state.platformFilter,
                         .campaigns = streams.campaigns,
                         .connectedPlatforms = view.connectedPlatforms,
                         .reconnectPlatforms = view.reconnectPlatforms,
                         .drilledCampaign = state.drilledCampaign,
                         .drilledAdSet = state.drilledAdSet});
    }

    if (view.emptyState) {
        const QString key = QString::number(view.adIntegrations.size()) + u'|' + platformsKey(view.connectedPlatforms) + u'|'
            + (state.syncing ? u'1' : u'0');
        if (!m_empty || key != m_shownEmpty) {
            m_shownEmpty = key;
            if (m_empty)
                m_empty->deleteLater();
            CampaignManagerController *controller = m_controller.get();
            m_empty = new CampaignEmptyState(view.adIntegrations, state.syncing, [controller] { controller->syncFor(std::nullopt); },
                                             m_context.openConnections,
                                             controller->offersNewCampaign() ? std::function<void()>([controller] { controller->newCampaign(); })
                                                                             : std::function<void()>(),
                                             m_emptyHost);
            m_emptyHost->layout()->addWidget(m_empty);
        }
        m_stack->setCurrentWidget(m_emptyHost);
        m_drawer->setPanel(nullptr);
        m_drawer->hide();
        m_bulk->hide();
        return;
    }
    if (m_empty) {
        m_empty->deleteLater();
        m_empty = nullptr;
        m_shownEmpty.clear();
    }
    m_stack->setCurrentWidget(m_body);

    if (c.rowsGeneration() != m_shownRowsGeneration) {
        m_shownRowsGeneration = c.rowsGeneration();
        const bool otherLevel = state.level != m_table->model()->level();
        m_table->setRows(state.level, view.rows);
        m_table->setChildCounts(view.childCounts);
        m_table->setStaleIds(view.staleIds);
        // Another level starts on its first row; one level up, on the row it was entered from.
        if (otherLevel) {
            QString from;
            if (state.level == CampaignEntityLevel::campaigns)
                from = m_shownDrill.campaignId;
            else if (state.level == CampaignEntityLevel::adSets && m_shownDrill.level == CampaignEntityLevel::ads)
                from = m_shownDrill.adSetId;
            m_table->view()->setCurrentRowId(from);
        }
        m_shownDrill = {state.level, state.drilledCampaign ? state.drilledCampaign->id : QString(),
                        state.drilledAdSet ? state.drilledAdSet->id : QString()};
    }
    if (m_shownMetricsVersion != c.metricsVersion()) {
        m_shownMetricsVersion = c.metricsVersion();
        m_table->setMetrics(state.metricsScope ? std::optional(state.metrics) : std::nullopt);
    }
    // Each input goes to the table only when it changed, so a keystroke costs one search.
    const auto push = [](auto &shown, const auto &value, auto &&apply) {
        if (shown && *shown == value)
            return;
        shown = value;
        apply(value);
    };
    push(m_pushed.search, state.search, [this](const QString &v) { m_table->setSearchText(v); });
    push(m_pushed.selection, state.selection, [this](const QStringList &v) { m_table->setSelectedIds(QSet<QString>(v.begin(), v.end())); });
    push(m_pushed.openRow, view.openRowRecord ? std::optional(view.openRowRecord->id) : std::nullopt,
         [this](const std::optional<QString> &v) { m_table->setOpenRowId(v); });
    push(m_pushed.pending, state.pendingToggles, [this](const QHash<QString, bool> &v) { m_table->setPendingToggles(v); });
    push(m_pushed.loading, !streams.loaded, [this](bool v) { m_table->setLoading(v); });
    push(m_pushed.metricsLoading, state.metricsLoading, [this](bool v) { m_table->setMetricsLoading(v); });
    push(m_pushed.emptyMessage, view.tableMessage, [this](const QString &v) { m_table->setEmptyMessage(v); });

    updateInspector(view);

    const bool bulk = !state.selection.isEmpty() && streams.loaded;
    if (bulk) {
        m_bulk->setCount(int(state.selection.size()));
        if (!m_bulk->isVisible()) {
            m_bulk->show();
            m_bulk->raise();
            m_bulk->playEntrance();
        }
    } else {
        m_bulk->hide();
    }
    layoutBody();
}

void CampaignManagerPage::updateInspector(const CampaignManagerView &view)
{
    const bool keysToInspector = std::exchange(m_keysToInspector, false);
    if (!view.openRowRecord) {
        // The keyboard that was in the panel goes back to the table, on the row it was on; before
        // the panel goes, or it would pass through the rail on its way.
        if (inspector() && inspector()->isAncestorOf(QApplication::focusWidget()))
            m_table->view()->setFocus(Qt::OtherFocusReason);
        m_shownInspector.clear();
        m_drawer->setPanel(nullptr);
        m_drawer->hide();
        return;
    }
    const CampaignEntityRow &row = *view.openRowRecord;
    const bool stale = view.staleIds.contains(row.id);
    const int children = view.childCounts.value(row.id);
    // What the panel shows of the row; it is built again only when that changes.
    const QString key = row.id + u'|' + row.name + u'|' + QString::number(int(row.status)) + u'|' + QString::number(row.budgetAmount)
        + u'|' + QString::number(row.metrics.spend) + u'|' + QString::number(row.metrics.impressions) + u'|'
        + QString::number(row.metrics.clicks) + u'|' + QString::number(row.metrics.conversions) + u'|' + (stale ? u'1' : u'0')
        + u'|' + QString::number(children);
    if (key == m_shownInspector && inspector())
        return;
    m_shownInspector = key;

    CampaignManagerController *c = m_controller.get();
    CampaignInspector::Inputs inputs;
    inputs.row = row;
    inputs.onClose = [c] { c->closeInspector(); };
    inputs.childCount = children;
    inputs.stale = stale;
    inputs.onDrill = [c, row] { c->drill(row); };
    const bool budgetable = row.level == CampaignEntityLevel::campaigns
        || (row.level == CampaignEntityLevel::adSets && row.platform != AdPlatform::google && row.adGroup
            && row.adGroup->budgetAmount && *row.adGroup->budgetAmount > 0);
    if (budgetable) {
        QPointer<CampaignTableView> table(m_table->view());
        inputs.onQueueBudget = [c, row, table](double amount) {
            // The change waits in the approvals, which open over the panel: the keyboard goes
            // back to the row, as when the panel closes.
            if (table && table->isVisible())
                table->setFocus(Qt::OtherFocusReason);
            c->queueBudget(row, amount);
        };
    }
    if (row.level == CampaignEntityLevel::adSets)
        inputs.onDuplicate = [c, row] { c->duplicateAdSet(row); };
    if (row.level == CampaignEntityLevel::campaigns)
        inputs.onCopyAcross = [c, row] { c->copyAcross(row); };
    inputs.onAskAgent = [c, row] { c->askAgentAbout(row); };

    if (CampaignInspector *shown = inspector(); shown && shown->rowId() == row.id) {
        shown->update(std::move(inputs));
        return;
    }
    // Another row: a fresh panel (and a fresh budget field) slides in; the keyboard in the panel
    // that goes moves into it.
    const bool keysInPanel = inspector() && inspector()->isAncestorOf(QApplication::focusWidget());
    if (keysInPanel)
        m_drawer->setFocus(Qt::OtherFocusReason);
    m_drawer->show();
    m_drawer->raise();
    auto *panel = new CampaignInspector(std::move(inputs));
    m_drawer->setPanel(panel);
    m_bulk->raise();
    layoutBody();
    // Opened by Return: the keyboard goes into the panel, on its first control in reading order
    // (its close button: Escape from there brings it back).
    if (keysToInspector || keysInPanel) {
        page_focus::chainInReadingOrder(panel);
        page_focus::enter(panel);
    }
}

void CampaignManagerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBody();
}

void CampaignManagerPage::layoutBody()
{
    const QRect area = m_body->rect();
    m_table->setGeometry(area);
    if (m_drawer->isVisible() || m_drawer->panel()) {
        const int width = std::min(area.width(), m_drawer->panel() ? m_drawer->panel()->width() : CampaignInspector::kWidth);
        m_drawer->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    }
    if (m_bulk->isVisible()) {
        m_bulk->adjustSize();
        const QSize size = m_bulk->sizeHint();
        m_bulk->setRestingGeometry(QRect((area.width() - size.width()) / 2, area.bottom() + 1 - 54 - size.height(), size.width(),
                                         size.height()));
    }
}

bool CampaignManagerPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_streamsOpen && !m_streamsAsked) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && (widget == this || isAncestorOf(widget))) {
            // The page's first frame is being painted: the streams open in the next turn, after
            // what waits meanwhile.
            m_streamsAsked = true;
            QTimer::singleShot(0, this, [this] { openStreams(); });
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(watched, key->key()))
            return true;
    }
    if (watched == m_body && event->type() == QEvent::Resize)
        layoutBody();
    return QWidget::eventFilter(watched, event);
}

bool CampaignManagerPage::handleKey(QObject *receiver, int key)
{
    if (key != Qt::Key_Slash && key != Qt::Key_Escape)
        return false;
    // Nothing while the page is blocked (a required update dims the window), and nothing while a
    // menu, popover or dialog is open: Escape closes the innermost thing only.
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!isVisible() || !isEnabled() || !widget || widget->window() != window() || somethingOver(widget, window()))
        return false;
    // Keys typed into any text field stay there ("/" types a slash).
    if (editsText(QApplication::focusWidget()) || editsText(receiver))
        return false;
    if (key == Qt::Key_Slash) {
        m_header->searchField()->input()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return m_controller->escape();
}
