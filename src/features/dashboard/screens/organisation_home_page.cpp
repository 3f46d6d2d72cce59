/*
 * Shows an organisation's clients as a grid or list under a header and a KPI strip, or an empty
 * state when there are none. Streams and series loads write into maps keyed by project id;
 * refreshClient() then recomputes that client's summary and schedules the totals. m_clients runs
 * parallel to m_projects, m_indexOf maps an id to its position, and m_shown holds the positions
 * that pass the search. When the projects change, sync() must run before rebuildClients(). Fetched
 * series live in a process-wide cache, so a load can finish usefully after its page is gone.
 */
#include "src/features/dashboard/screens/organisation_home_page.h"

#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/models/home_series.h"
#include "src/features/dashboard/screens/clients_view.h"
#include "src/features/dashboard/screens/view_toggle.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QDebug>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace org_home;

namespace {

// A series fetched for a client, kept for the life of the process (sign-out and a switch of
// organisation keep it too) and used without a new request for 10 minutes.
struct CachedSeries {
    // When the series arrived, by the context's clock, not when it was asked for.
    QDateTime fetchedAt;
    std::shared_ptr<const HomeSeries> series;
    // Worked out once on arrival, so a new page need not read the series again.
    SeriesFigures figures;
};

// Created on first use and shared by all pages without a lock, so it must stay on one thread.
QHash<QString, CachedSeries> &seriesCache()
{
    static QHash<QString, CachedSeries> cache;
    return cache;
}

constexpr qint64 kFreshSeconds = 600;
// How many series are requested side by side; the next batch waits for the whole one before it.
constexpr int kBatch = 4;

const QString kHostedLine = QStringLiteral(
    "Performance figures need the hosted Brisko service, which this local workspace does not reach.");

// The form of std::equal with both ends also compares lengths, so an empty list differs from a
// filled one. A field of the KPI that should trigger a redraw has to be compared here.
bool sameKpis(const QList<WorkspaceKpi> &a, const QList<WorkspaceKpi> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const WorkspaceKpi &x, const WorkspaceKpi &y) {
        return x.label == y.label && x.value == y.value && x.delta == y.delta && x.good == y.good;
    });
}

// The empty state's 44 × 44 icon tile.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget *parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Read on each paint, so the tile follows a change of theme.
        const CampaignPalette palette = CampaignPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.softFill());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("users"), 20, palette.muted());
    }
};

} // namespace

OrganisationHomePage::OrganisationHomePage(OrganisationHomeContext context, Organisation organisation,
                                           QList<Project> projects, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_organisation(std::move(organisation))
    , m_projects(std::move(projects))
    , m_view(lastView())
{
    setObjectName(QStringLiteral("organisation-home-page"));

    m_search = new WorkspaceSearchField(QStringLiteral("Find a client"), [this](const QString &text) { setQuery(text); }, 220);
    m_toggle = new ViewToggle(m_view);
    connect(m_toggle, &ViewToggle::viewChosen, this, &OrganisationHomePage::setView);
    m_newClient = new BriskoButton(nullptr, QStringLiteral("New client"), ButtonVariant::Primary);
    m_newClient->setIconName(QStringLiteral("plus"));
    connect(m_newClient, &QAbstractButton::clicked, this, &OrganisationHomePage::newClient);
    // Title and subtitle start empty; refreshSummary() fills them at the end of the constructor.
    m_header = new WorkspaceHeader(QString(), QString(), {m_search, m_toggle, m_newClient}, true, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);

    m_empty = buildEmptyState();
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(0);
    // An empty placeholder that holds the place in the column; the first refreshSummary() swaps it
    // for a strip with figures.
    m_strip = new WorkspaceKpiStrip({}, false, content);
    m_column->addWidget(m_strip);
    m_hosted = new DsText(kHostedLine, [this](const Theme &) {
        return BriskoType::sans(400, 12, {.color = CampaignPalette::of(this).muted()});
    }, content);
    m_hosted->setObjectName(QStringLiteral("org-hosted-line"));
    // Hidden until refreshSummary() finds a client whose load failed with needsHosted.
    m_hosted->hide();
    m_column->addSpacing(8);
    m_column->addWidget(m_hosted);
    m_column->addSpacing(12);
    m_clientsView = new ClientsView(content);
    m_clientsView->setView(m_view);
    connect(m_clientsView, &ClientsView::openRequested, this, [this](const QString &projectId) {
        if (m_context.openClient)
            m_context.openClient(projectId);
    });
    connect(m_clientsView, &ClientsView::newClientRequested, this, &OrganisationHomePage::newClient);
    m_column->addWidget(m_clientsView);
    m_noMatch = new DsText(QString(), [this](const Theme &) {
        return BriskoType::sans(400, 13, {.color = CampaignPalette::of(this).faint()});
    }, content);
    m_noMatch->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_noMatch->setFixedHeight(int(ds::lineBoxHeight(BriskoType::sans(400, 13))) + 80); // 40 above and below
    m_noMatch->hide();
    m_column->addWidget(m_noMatch);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);

    ds::repaintOnThemeChange(this);
    // The widgets must exist by now, since the steps below write to them. sync() runs while
    // m_indexOf is still empty, so anything delivered at once only lands in the maps;
    // rebuildClients() then makes the summaries from them, and refreshSummary() counts those.
    sync();
    rebuildClients();
    refreshSummary();
    applyWidth();
}

OrganisationHomePage::~OrganisationHomePage() = default; // the streams end with their registrations

// Open pages keep the figures they have already copied into m_series; it is the next loadSeries()
// that misses the cache and fetches.
void OrganisationHomePage::clearSeriesCache()
{
    seriesCache().clear();
}

// Built once and kept in the stack; refilter() brings it up when the organisation has no projects.
QWidget *OrganisationHomePage::buildEmptyState()
{
    auto *page = new QWidget(this);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    auto *box = new QWidget(page);
    box->setMaximumWidth(380);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(new IconTile(box), 0, Qt::AlignHCenter);
    inner->addSpacing(14);
    auto *title = new DsText(QStringLiteral("Create your first client"), [box](const Theme &) {
        return BriskoType::sans(700, 17, {.color = CampaignPalette::of(box).ink()});
    }, box);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    inner->addWidget(title);
    inner->addSpacing(6);
    auto *line = new DsText(QStringLiteral("A client holds its connections, campaigns, knowledge and agent sessions."),
                            [box](const Theme &) { return BriskoType::sans(400, 13, {.color = CampaignPalette::of(box).muted()}); },
                            box);
    line->setMaxLines(3);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    inner->addWidget(line);
    inner->addSpacing(16);
    auto *button = new BriskoButton(box, QStringLiteral("New client"), ButtonVariant::Primary);
    button->setObjectName(QStringLiteral("org-empty-new-client"));
    button->setIconName(QStringLiteral("plus"));
    connect(button, &QAbstractButton::clicked, this, &OrganisationHomePage::newClient);
    inner->addWidget(button, 0, Qt::AlignHCenter);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

void OrganisationHomePage::setData(const Organisation &organisation, const QList<Project> &projects)
{
    // Both comparisons are taken before the members are overwritten. A change of the organisation
    // alone, such as its name, needs only a new summary; the streams and cards stay.
    const bool sameOrganisation = organisation == m_organisation;
    const bool sameProjects = projects == m_projects;
    if (sameOrganisation && sameProjects)
        return;
    m_organisation = organisation;
    m_projects = projects;
    if (!sameProjects) {
        // Clients new to the page have no index yet, so refreshClient() ignores them during
        // sync(); rebuildClients() then picks up whatever sync() put in the maps.
        sync();
        rebuildClients();
    }
    scheduleSummary();
}

// Opens the streams of clients new to the page, closes those of clients that left it, and asks
// for the series of the new ones.
void OrganisationHomePage::sync()
{
    QSet<QString> ids;
    for (const Project &project : m_projects)
        ids.insert(project.id);
    // erase() returns the next entry, so the iterator advances only when nothing was removed.
    // Destroying the entry destroys its registrations, which ends both streams.
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if (ids.contains(it->first))
            ++it;
        else
            it = m_streams.erase(it);
    }
    QList<QString> fresh;
    for (const Project &project : m_projects) {
        const QString id = project.id;
        // A client that stays keeps its streams, so a repeated sync() neither subscribes twice nor
        // loads its series again.
        if (m_streams.count(id))
            continue;
        Streams streams;
        // The callbacks take the id by value because they run long after this loop. They may use
        // `this` because the registrations are held in m_streams and go with the page.
        streams.integrations = m_context.integrations.watchIntegrations(id, [this, id](const QList<Integration> &list) {
            m_integrations.insert(id, list);
            refreshClient(id);
        }, [id](const cloud::Error &error) {
            // A stream error is only logged; the map keeps the last list delivered, or stays
            // without an entry.
            qWarning().noquote() << "[organisation_home] the integrations stream of" << id << "failed:" << error.code()
                                 << error.message();
        });
        streams.pending = m_context.actions.watchPending(id, [this, id](const QList<AgentAction> &list) {
            m_pending.insert(id, int(list.size()));
            refreshClient(id);
        }, [id](const cloud::Error &error) {
            qWarning().noquote() << "[organisation_home] the pending actions stream of" << id << "failed:" << error.code()
                                 << error.message();
        });
        m_streams.emplace(id, std::move(streams));
        fresh.append(id);
    }
    if (!fresh.isEmpty())
        loadSeries(fresh);
}

// Cached figures are shown at once, whatever their age, and old ones are fetched again behind
// them. A series 600 seconds old is used as it is; at 601 it is shown and requested anew.
void OrganisationHomePage::loadSeries(const QList<QString> &ids)
{
    const QDateTime now = m_context.clock();
    QList<QString> toFetch;
    for (const QString &id : ids) {
        const auto cached = seriesCache().constFind(id);
        if (cached != seriesCache().constEnd())
            m_series.insert(id, cached->figures);
        if (cached == seriesCache().constEnd() || cached->fetchedAt.secsTo(now) > kFreshSeconds)
            toFetch.append(id);
    }
    for (const QString &id : ids)
        refreshClient(id);
    if (!toFetch.isEmpty() && m_context.fetchSeries)
        runLoads(toFetch);
}

// Started without being awaited, so it may outlive both its caller and the page. That is why the
// ids come by value, the fetcher and clock are copied from the context, and the page is reached
// through a QPointer after each wait.
QCoro::Task<> OrganisationHomePage::runLoads(QList<QString> ids)
{
    QPointer<OrganisationHomePage> self(this);
    const OrganisationHomeContext::SeriesFetcher fetch = m_context.fetchSeries;
    const std::function<QDateTime()> clock = m_context.clock;
    ++m_loadsRunning;
    // Ten ids make batches of 4, 4 and 2.
    for (qsizetype start = 0; start < ids.size(); start += kBatch) {
        std::vector<QCoro::Task<>> batch;
        // A QCoro task starts when it is called, so the whole batch is under way before the first
        // wait below.
        for (qsizetype i = start; i < std::min(ids.size(), start + kBatch); ++i)
            batch.push_back(loadOne(self, fetch, clock, ids.at(i)));
        self->m_requests += int(batch.size());
        // loadOne() turns standard exceptions into a LoadFailure, so one failed client does not
        // stop the others.
        for (QCoro::Task<> &task : batch)
            co_await std::move(task);
        if (!self)
            co_return; // the page is gone: no further batches
    }
    // Reached only while the page lives; on the early return above the counter is gone with the
    // page.
    --self->m_loadsRunning;
}

// Loads one client's series, stores it in the cache and reports to the page if it still exists.
// All parameters are by value, since references into the page or the caller could dangle across
// the wait.
QCoro::Task<> OrganisationHomePage::loadOne(QPointer<OrganisationHomePage> self, OrganisationHomeContext::SeriesFetcher fetch,
                                            std::function<QDateTime()> clock, QString projectId)
{
    LoadFailure failure = LoadFailure::none;
    // Covers both an exception thrown while the request is being made and one that arrives through
    // the wait.
    try {
        QCoro::Task<HomeSeries> request = fetch(projectId);
        HomeSeries value = co_await std::move(request);
        auto series = std::make_shared<const HomeSeries>(std::move(value));
        // The cache takes the series even when the page is gone, for the next page.
        const CachedSeries entry{clock(), series, SeriesFigures::of(*series)};
        seriesCache().insert(projectId, entry);
        // Checked after the wait, because the page can be destroyed while the request runs.
        if (self)
            self->seriesArrived(projectId, entry.figures);
        co_return;
    } catch (const ServerFunctionError &error) {
        // This one code leads to the shared line under the strip; the others become a note on the
        // client itself.
        failure = error.code() == QLatin1String("failed-precondition") ? LoadFailure::needsHosted : LoadFailure::failed;
    } catch (const std::exception &) {
        failure = LoadFailure::failed;
    }
    if (self)
        self->seriesFailed(projectId, failure);
}

void OrganisationHomePage::seriesArrived(const QString &projectId, const SeriesFigures &figures)
{
    m_series.insert(projectId, figures);
    // A success clears an earlier failure, which would otherwise go on replacing the client's
    // note.
    m_failed.remove(projectId);
    refreshClient(projectId);
}

void OrganisationHomePage::seriesFailed(const QString &projectId, LoadFailure failure)
{
    // m_series is left alone: figures from the cache stay visible, and the summary combines them
    // with the failure.
    m_failed.insert(projectId, failure);
    refreshClient(projectId);
}

Client OrganisationHomePage::summaryOf(const Project &project) const
{
    // A missing entry must stay distinct from an empty list: the first means nothing has been
    // delivered yet, the second that the client has no accounts and should connect one. Pending
    // actions need no such difference and count as 0 until delivered.
    const auto integrations = m_integrations.constFind(project.id);
    const auto figures = m_series.constFind(project.id);
    return Client::of(project,
                      integrations == m_integrations.constEnd() ? std::nullopt : std::optional(*integrations),
                      m_pending.value(project.id, 0),
                      figures == m_series.constEnd() ? std::nullopt : std::optional(*figures),
                      m_failed.value(project.id, LoadFailure::none));
}

std::optional<Client> OrganisationHomePage::client(const QString &projectId) const
{
    // Position 0 is a valid client, so -1 stands for an unknown id.
    const int index = m_indexOf.value(projectId, -1);
    return index < 0 ? std::nullopt : std::optional(m_clients.at(index));
}

// One client's inputs changed: its summary, its card or row (when shown) and, once per turn of
// the event loop, the header and the strip.
void OrganisationHomePage::refreshClient(const QString &projectId)
{
    const int index = m_indexOf.value(projectId, -1);
    // The id may belong to a client that is not indexed yet or has left the page.
    if (index < 0)
        return;
    Client next = summaryOf(m_projects.at(index));
    // Streams can deliver the same state again; an equal summary costs no repaint and no new
    // totals.
    if (next == m_clients.at(index))
        return;
    m_clients[index] = std::move(next);
    // m_shown is in ascending order, so a binary search works, and the place found is the client's
    // position in the view. With {0, 3, 7}, index 3 is position 1, while index 4 lands on 7 and is
    // therefore hidden. The search is not run again, as it looks only at the name, which changes
    // through setData().
    const auto shown = std::lower_bound(m_shown.cbegin(), m_shown.cend(), index);
    if (shown != m_shown.cend() && *shown == index)
        m_clientsView->setClient(int(shown - m_shown.cbegin()), m_clients.at(index));
    scheduleSummary();
}

void OrganisationHomePage::rebuildClients()
{
    m_clients.clear();
    m_indexOf.clear();
    for (const Project &project : m_projects) {
        // The size before appending is the position the client is about to take, the same as in
        // m_projects.
        m_indexOf.insert(project.id, int(m_clients.size()));
        m_clients.append(summaryOf(project));
    }
    refilter();
}

// Applies the search text and decides what the page shows. m_shown and the list handed to the view
// are filled together, so position n means the same client in both; refreshClient() relies on
// that.
void OrganisationHomePage::refilter()
{
    m_shown.clear();
    QList<Client> shown;
    for (int i = 0; i < m_clients.size(); ++i) {
        if (matches(m_clients.at(i), m_typed)) {
            m_shown.append(i);
            shown.append(m_clients.at(i));
        }
    }
    m_clientsView->setClients(shown);
    // Having no clients at all is not a failed search: the empty state covers it.
    const bool none = shown.isEmpty() && !m_clients.isEmpty();
    m_clientsView->setVisible(!none);
    m_noMatch->setText(none ? noMatchText(m_typed) : QString());
    m_noMatch->setVisible(none);
    m_stack->setCurrentWidget(m_projects.isEmpty() ? m_empty : static_cast<QWidget *>(m_scroll));
    m_search->setVisible(!m_projects.isEmpty());
    m_toggle->setVisible(!m_projects.isEmpty());
}

// Gathers a burst of changes into one refresh: if twenty clients change in one turn of the event
// loop, the header and strip are worked out once.
void OrganisationHomePage::scheduleSummary()
{
    if (m_summaryPending)
        return;
    m_summaryPending = true;
    // With the page as context object, the timer does not fire after its destruction. The flag is
    // cleared before the refresh, so a change made during it can schedule another.
    QTimer::singleShot(0, this, [this] {
        m_summaryPending = false;
        refreshSummary();
    });
}

void OrganisationHomePage::refreshSummary()
{
    const QString name = m_context.displayName ? m_context.displayName() : QString();
    m_header->setTitle(greeting(m_context.clock().time(), name));
    // Counted over all clients, not only those that match the search, as are the KPIs below.
    const int needYou = int(std::count_if(m_clients.cbegin(), m_clients.cend(), [](const Client &c) { return c.needsYou(); }));
    m_header->setSubtitle(headerSubtitle(m_organisation.name, int(m_projects.size()), needYou));

    const QList<WorkspaceKpi> kpis = OrgKpis::of(m_clients).figures();
    // The strip is built anew for new figures, so unchanged ones leave the present widget in
    // place.
    if (!sameKpis(kpis, m_kpis)) {
        m_kpis = kpis;
        auto *strip = new WorkspaceKpiStrip(kpis, false, m_strip->parentWidget());
        strip->setObjectName(QStringLiteral("org-kpis"));
        // replaceWidget() returns the old layout item, which the caller owns, and leaves the old
        // widget alive; hence two deletes. Until then the old strip is still needed for its
        // parent.
        delete m_column->replaceWidget(m_strip, strip);
        delete m_strip;
        m_strip = strip;
    }

    // Asks only for current projects, since m_failed can still hold entries of clients that have
    // left. One such client is enough to show the line.
    const bool hosted = std::any_of(m_projects.cbegin(), m_projects.cend(), [this](const Project &project) {
        return m_failed.value(project.id, LoadFailure::none) == LoadFailure::needsHosted;
    });
    m_hosted->setVisible(hosted);
}

void OrganisationHomePage::setQuery(const QString &text)
{
    if (text == m_typed)
        return;
    // Kept as typed, so the no-match line can quote it; matches() does the trimming and
    // lower-casing.
    m_typed = text;
    refilter();
}

void OrganisationHomePage::setView(View view)
{
    // Stored before the early return, so the choice counts for later pages even when this one
    // already shows that view.
    setLastView(view);
    if (m_view == view)
        return;
    // Set before the toggle is told, so a call coming back through viewChosen would end at the
    // check above.
    m_view = view;
    m_toggle->setView(view);
    m_clientsView->setView(view);
}

bool OrganisationHomePage::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QString OrganisationHomePage::noMatchLine() const
{
    // isVisibleTo() answers for the line within the page, so the result holds even while the page
    // itself is not on screen.
    return m_noMatch->isVisibleTo(this) ? m_noMatch->text() : QString();
}

// True when no load is running, no summary is waiting and both streams of each project have
// delivered at least once. With no projects, the first two conditions decide alone.
bool OrganisationHomePage::isSettled() const
{
    if (m_loadsRunning > 0 || m_summaryPending)
        return false;
    return std::all_of(m_projects.cbegin(), m_projects.cend(), [this](const Project &project) {
        return m_integrations.contains(project.id) && m_pending.contains(project.id);
    });
}

QString OrganisationHomePage::hostedLine() const
{
    return m_hosted->isVisibleTo(this) ? m_hosted->text() : QString();
}

void OrganisationHomePage::newClient()
{
    if (m_context.createClient)
        runNewClient();
}

// Waits for the creation dialog and opens the client it returns. Nothing is added to the list
// here; a new client reaches it through setData().
QCoro::Task<> OrganisationHomePage::runNewClient()
{
    QPointer<OrganisationHomePage> self(this);
    // Copied before the wait, because the context belongs to the page, which may be gone when the
    // dialog ends.
    const OrganisationHomeContext::ClientCreator create = m_context.createClient;
    const std::function<void(const QString &)> open = m_context.openClient;
    QCoro::Task<std::optional<Project>> dialog = create(this, m_organisation.id);
    const std::optional<Project> project = co_await std::move(dialog);
    if (!self || !project)
        co_return; // closed without a client, or the page went away meanwhile
    if (open)
        open(project->id);
}

void OrganisationHomePage::applyWidth()
{
    // At a page width of 760 the field becomes 226 wide, at 759 it is 156.
    const int field = width() >= 760 ? 220 : 150;
    m_search->setFixedWidth(field + 6); // with the focus halo's room
}

void OrganisationHomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void OrganisationHomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::theme(this).colors.pageBackground);
}
