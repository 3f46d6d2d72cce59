/*
 * Renders the client home page, either to PNG files or in a window to click through. A HomeWindow
 * builds a local workspace, seeds it for the chosen state, then creates the services and the page
 * on top, so the page's first requests already meet the prepared replies. renderAll drives that
 * window as a user would: it waits for the figures to settle, grabs a picture, then opens and
 * closes each dialog before the next. Waiting goes through the shared wait helper with a time
 * limit, so a slow step delays the run but doesn't hang it. A picture that can't be written is
 * counted and turns the exit code to 1.
 */
#include "tools/gallery/home_gallery.h"

#include "tools/gallery/dashboard_gallery.h"
#include "tools/seed/seed_integrations.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/app/shell/toast_overlay.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/dashboard/screens/goals_editor.h"
#include "src/features/dashboard/screens/home/home_blockers.h"
#include "src/features/dashboard/screens/project_home_page.h"
#include "src/features/dashboard/screens/widget_picker.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/services/integration_service.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace home_gallery {

namespace {

// Decides what HomeWindow plays into its workspace. offline leaves the hosted replies
// unregistered, while the other two register them and differ in the data behind them. renderAll
// takes only fixture through the dialogs.
enum class State { offline, fixture, empty };

// These strings become part of the file names, as in home-fixture-940-light.png, so changing one
// renames the pictures. The switch has no default, which lets a compiler that checks enum switches
// point out a state added without a name.
const char *nameOf(State s)
{
    switch (s) {
    case State::offline: return "offline";
    case State::fixture: return "fixture";
    case State::empty: return "empty";
    }
    return "";
}

using dashboard_gallery::wait;

const QString kLongName = QStringLiteral("Featherstonehaugh & Worthington Outdoor Supply Co. — Northern Europe");

// A window holding one client's home page over its own workspace.
class HomeWindow : public QWidget {
public:
    // The order matters here: seed the workspace, create the services over it, then the page over
    // the services.
    explicit HomeWindow(State state) : m_state(state)
    {
        // Read once, so the series and the change history are built around the same moment even if
        // midnight passes during seeding.
        const QDateTime now = QDateTime::currentDateTime();
        m_ws.actAs(QStringLiteral("member"));
        cloud::Firestore &db = *m_ws.serverDb;
        if (state != State::offline) {
            m_hosted.playOn(m_ws.server->registry());
            if (state == State::fixture) {
                m_hosted.setSeries(QStringLiteral("p1"), dashboard_gallery::seriesOf(now.date()));
                m_hosted.setChanges(QStringLiteral("p1"), dashboard_gallery::changesOf(now));
                m_hosted.setCreatives(QStringLiteral("p1"), dashboard_gallery::creativesOf());
                dashboard_gallery::seedActions(db);
                HostedCampaigns(db, QStringLiteral("p1")).syncSample(8, 1, 1);
                seedIntegrations(db, QStringLiteral("p1"), m_ws.member, AdPlatform::meta);
                // The merge replaces only these two fields and keeps the rest of the project
                // document. They match the Project passed to the page below, so the stored and the
                // given name agree.
                db.doc(QStringLiteral("projects/p1"))
                    .setNow({{QStringLiteral("name"), kLongName},
                             {QStringLiteral("description"), QStringLiteral("Outdoor apparel · spring collection launch across five markets")}},
                            cloud::SetOptions::mergeAll());
            } else {
                m_hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(now.date().addDays(-1), {}));
            }
        }
        // Created in the body rather than in an initialiser list, because the seeding above has to
        // come first.
        m_dashboard = std::make_unique<HomeDashboardService>(*m_ws.fb);
        m_campaigns = std::make_unique<CampaignService>(*m_ws.fb);
        m_actions = std::make_unique<CampaignActionService>(*m_ws.fb);
        m_integrations = std::make_unique<IntegrationService>(*m_ws.fb, *m_ws.auth);
        ProjectHomeContext context{*m_dashboard, *m_campaigns, *m_actions, *m_integrations};
        context.notice = [](QWidget *anchor, const QString &text) { ToastOverlay::show(anchor, text, 8000); };
        // Hands the toast back to the caller and moves the undo callback into it.
        context.undoNotice = [](QWidget *anchor, const QString &text, std::function<void()> undo) -> QWidget * {
            return ToastOverlay::show(anchor, text, 0, QStringLiteral("Undo"), std::move(undo));
        };
        // There is no agent dock around the page here, so the prompt is shown in a toast instead
        // of being sent. The second argument is ignored.
        context.sendToAgent = [this](const QString &prompt, const QString &) {
            ToastOverlay::show(this, QStringLiteral("Agent dock · prompt waiting, not sent: ") + prompt, 8000);
        };
        context.openApprovals = [this] { ToastOverlay::show(this, QStringLiteral("Agent dock · Approvals tab"), 4000); };
        context.openConnections = [this] { ToastOverlay::show(this, QStringLiteral("Connections"), 4000); };
        // The id has to be the p1 that everything above was seeded under, or the page would ask
        // for another project's data.
        const Project project{.id = QStringLiteral("p1"), .organisationId = QStringLiteral("o1"),
                              .name = state == State::fixture ? kLongName : QStringLiteral("Northwind"),
                              .description = state == State::fixture ? QStringLiteral("Outdoor apparel · spring collection launch across five markets")
                                                                     : QString(),
                              .createdAt = {}};
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_page = new ProjectHomePage(std::move(context), project, this);
        column->addWidget(m_page);
    }

    // The page goes first: it watches the workspace the members hold.
    ~HomeWindow() override { delete m_page; }

    // Looks only at the loading flags, not at whether data arrived, so a request that ended in
    // failure counts as settled too.
    bool settled() const
    {
        const HomeDashboardController &c = m_page->controller();
        return !c.series().loading && !c.changes().loading && !c.creatives().loading;
    }
    ProjectHomePage *page() const { return m_page; }

protected:
    // Looks the theme up on each paint, so the background follows when renderAll pins the other
    // brightness on the same window.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::of(this).colors.pageBackground);
    }

private:
    State m_state;
    // Declared ahead of the services because members are destroyed in reverse order: the services
    // go first, while the workspace they were built on still exists.
    DashboardWorkspace m_ws;
    HostedDashboard m_hosted;
    std::unique_ptr<HomeDashboardService> m_dashboard;
    std::unique_ptr<CampaignService> m_campaigns;
    std::unique_ptr<CampaignActionService> m_actions;
    std::unique_ptr<IntegrationService> m_integrations;
    // Also a Qt child of this window. Deleting it in the destructor takes it off the child list,
    // so QWidget doesn't delete it a second time.
    ProjectHomePage *m_page = nullptr;
};

bool save(QWidget *window, const QString &folder, const QString &name)
{
    // The condition is never true, so this runs for the full time and lets pending layout and
    // animation reach the picture.
    wait([] { return false; }, 300);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The format comes from the .png suffix. grab() draws child widgets as well, which is how an
    // open dialog gets into the picture.
    if (!window->grab().save(file))
        return false;
    qInfo().noquote() << file;
    return true;
}

// Polls until a T exists somewhere below the window and returns null when the time runs out, so
// callers test the result before using it.
template <typename T>
T *dialogOf(QWidget *window)
{
    T *found = nullptr;
    wait([&] { return (found = window->findChild<T *>()) != nullptr; }, 3000);
    return found;
}

// Dismisses every open overlay, then waits for the objects to be gone. Without that wait the next
// dialogOf could find a dialog that is still closing.
void closeDialogs(QWidget *window)
{
    for (ModalOverlay *o : window->findChildren<ModalOverlay *>())
        o->dismiss();
    wait([window] { return window->findChildren<ModalOverlay *>().isEmpty(); }, 2000);
}

} // namespace

// With every dialog open in time this makes 36 pictures: 3 states × 2 widths × 2 themes is 12
// plain pages, and the 4 fixture pages add 6 more each.
int renderAll(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 1;
    // Parks the pointer away from the window so that no control is drawn hovered.
    QCursor::setPos(-100, -100);
    int failures = 0;
    for (State state : {State::offline, State::fixture, State::empty}) {
        for (int width : {940, 1280}) {
            // One window serves both themes, so the dark pass starts from whatever state the light
            // pass left behind.
            HomeWindow window(state);
            for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
                const QString theme = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
                AppTheme::pinBrightness(&window, brightness);
                window.resize(width, 820);
                window.show();
                wait([&window] { return window.settled(); }, 15000);
                const QString base = QStringLiteral("home-%1-%2-%3").arg(QLatin1String(nameOf(state))).arg(width).arg(theme);
                // save returns true on success, so the negation adds 1 for each picture that could
                // not be written.
                failures += !save(&window, folder, base);
                if (state != State::fixture)
                    continue;
                ProjectHomePage *page = window.page();
                // The change history, the goals editor, then edit mode and each picker step.
                page->showAllChanges();
                if (dialogOf<ChangeHistoryDialog>(&window))
                    failures += !save(&window, folder, base + QStringLiteral("-history"));
                closeDialogs(&window);
                page->editGoals();
                if (dialogOf<GoalsEditorDialog>(&window))
                    failures += !save(&window, folder, base + QStringLiteral("-goals"));
                closeDialogs(&window);
                // Edit mode stays on while the picker is open and is switched off at the end of
                // the pass.
                page->controller().setEditing(true);
                failures += !save(&window, folder, base + QStringLiteral("-editing"));
                page->openPicker();
                if (auto *picker = dialogOf<WidgetPickerDialog>(&window)) {
                    failures += !save(&window, folder, base + QStringLiteral("-picker-browse"));
                    picker->tapCard(DashWidgetType::metric);
                    for (DashMetric m : {DashMetric::spend, DashMetric::ctr, DashMetric::cpa})
                        picker->tapChip(m);
                    failures += !save(&window, folder, base + QStringLiteral("-picker-config"));
                    // Leaves the metric's settings before the prompt is typed, so the prompt run
                    // starts from the earlier step.
                    picker->back();
                    picker->promptField()->setText(QStringLiteral("ROAS by platform last 90 days"));
                    picker->runPrompt();
                    // Running the prompt may not change the step at once, so the picture waits for
                    // it.
                    wait([picker] { return picker->step() == WidgetPickerDialog::Step::nl; }, 2000);
                    failures += !save(&window, folder, base + QStringLiteral("-picker-prompt"));
                    picker->dismiss();
                }
                closeDialogs(&window);
                // Puts the page back as it was, or the dark pass would take its plain picture in
                // edit mode.
                page->controller().setEditing(false);
                wait([] { return false; }, 200);
            }
            window.hide();
        }
    }
    return failures == 0 ? 0 : 1;
}

int runWindow()
{
    auto *window = new HomeWindow(State::fixture);
    // Qt deletes the window when it closes, which is why it is made with new; a local variable
    // would be destroyed twice.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Brisko — client home"));
    window->resize(1280, 820);
    window->show();
    return QApplication::exec();
}

} // namespace home_gallery
