/*
 * Shows the studio stage live or photographs it to PNG files, along with the publishing wizard and
 * the placement board, on real widgets over a seeded local workspace. Each entry point builds a
 * Live, which seeds the workspace and makes the composer controllers, then drives those
 * controllers or the dialog state directly instead of simulating clicks. The render functions
 * follow a set-up, settle, grab cycle: settle() runs the event loop until the content is ready or
 * time is up, and the grab is saved under a name made of state, window size and brightness. Many
 * pictures build on the state left by the one before, so the order of steps matters. A render
 * function returns 1 when a file could not be saved, while a wait that times out is not counted.
 */
#include "tools/gallery/stage_gallery.h"

#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_workspace.h"
#include "tools/seed/seed_studio.h"

#include "src/core/net/safe_url.h"
#include "src/design/reduced_motion.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/dialogs/studio_placement_board.h"
#include "src/features/studio/dialogs/studio_reframe_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"
#include "src/features/studio/publish/studio_creative_library.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/stage/studio_stage.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/brisko_select.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stage_gallery {
namespace {

// The seeded runs of the workspace, newest first.
QList<StudioJob> seededRuns(cloud::Firestore &db)
{
    // Reads the runs back from the database instead of keeping what the seeding wrote, so call it
    // after seeding. The result is a snapshot: runs generated later in the session do not appear
    // in it.
    QList<StudioJob> runs;
    const cloud::QuerySnapshot snapshot = db.collection(QStringLiteral("studio_jobs")).getNow();
    for (const cloud::DocumentSnapshot &doc : snapshot.docs())
        runs << StudioJob::fromMap(doc.id(), doc.data());
    // Descending by creation time. A run without createdAt compares as an invalid QDateTime, which
    // Qt orders before every valid one, so it lands at the end of the list.
    std::sort(runs.begin(), runs.end(), [](const StudioJob &a, const StudioJob &b) {
        return a.createdAt.value_or(QDateTime()) > b.createdAt.value_or(QDateTime());
    });
    return runs;
}

// Returns the first match, which is the newest one because seededRuns() sorts that way. Leaving
// out the mode accepts any mode: "failed" alone finds an image or a video run, whichever is newer.
std::optional<StudioJob> runOf(const QList<StudioJob> &runs, const QString &status, std::optional<StudioMode> mode = {})
{
    for (const StudioJob &run : runs)
        if (run.status == status && (!mode || run.mode == mode))
            return run;
    return std::nullopt;
}

// A workspace with the seeded runs, a composer over it and one offline, each on its own clock.
struct Live {
    // Declared first because the members below are built from it: campaigns and creatives take
    // *ws.fb, and the constructor hands *ws.service to the backend. Members are destroyed in
    // reverse order, so the workspace goes last. For the same reason offlineTimers stands before
    // the controller that runs on it.
    StudioWorkspace ws;
    FakeStudioTimers offlineTimers;
    std::shared_ptr<ProjectStudioBackend> backend;
    std::unique_ptr<StudioComposerController> online;
    std::unique_ptr<StudioComposerController> offline;
    QList<StudioJob> runs;
    // These two are built in the member initialisers, before the constructor body has seeded
    // anything, so the campaigns reach the database only after the services exist.
    CampaignService campaigns{*ws.fb};
    CreativeService creatives{*ws.fb};

    Live()
    {
        // Sets process-wide state that the destructor clears again. Two Live objects must
        // therefore not overlap: the first to be destroyed would clear the origin the other still
        // needs.
        safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
        // The ids p1 and o1 return in the hosted campaigns, the backend, the wizard's services and
        // the picker. Change them together, or the seeded data and the code that asks for it name
        // different projects.
        seedStudioRuns(*ws.serverDb, ws.dir.path(), QStringLiteral("p1"), QStringLiteral("o1"), QStringLiteral(":/studio/vertical_clip.mp4"));
        // The campaigns the seeding tool writes with --campaigns 12: the wizard publishes into them.
        HostedCampaigns hosted(*ws.serverDb, QStringLiteral("p1"));
        hosted.syncSample(12, 3, 1);
        hosted.syncSearchAndLeadGeneration();
        runs = seededRuns(*ws.serverDb);
        backend = std::make_shared<ProjectStudioBackend>(*ws.service, QStringLiteral("p1"), QStringLiteral("o1"));
        online = std::make_unique<StudioComposerController>(backend);
        // A null backend makes this the offline composer. Its time moves only when offlineTimers
        // is advanced, so a simulated run can be held at an exact moment while the widgets are
        // painted.
        offline = std::make_unique<StudioComposerController>(nullptr, offlineTimers);
    }
    // The stage's openers: "Add to campaign" opens the publishing wizard over this workspace.
    StudioStageOpeners openers()
    {
        // Fills the wizard's services with raw pointers into this Live. The openers, and any stage
        // holding them, must be gone before the Live is; runWindow() ensures that by declaring its
        // window after the Live.
        AddToCampaignsServices services;
        services.studio = ws.service.get();
        services.campaigns = &campaigns;
        services.creatives = &creatives;
        services.enterTikTokIdentity = &showEnterTikTokIdentityDialog;
        StudioStageOpeners out;
        out.addToCampaign = studioAddToCampaignOpener(services);
        out.placementBoard = [](QWidget *context, StudioComposerController &controller) {
            studioShowPlacementBoard(context, controller, QStringLiteral("Acme & Co. 2"));
        };
        return out;
    }
    // Both controllers are disposed while the workspace, backend and timers still exist; the
    // members are destroyed only after this body has run.
    ~Live()
    {
        online->dispose();
        offline->dispose();
        safe_url::setWorkspaceOrigin(QUrl());
    }
    // Does nothing when no seeded run matches, so the composer keeps showing the run it had and a
    // picture taken next would repeat the earlier state.
    void open(const QString &status, std::optional<StudioMode> mode = {})
    {
        if (const std::optional<StudioJob> run = runOf(runs, status, mode))
            online->openRun(*run);
    }
    // The offline composer through a simulated run, stopped at `ms` on its clock.
    void simulate(qint64 ms)
    {
        // Starting from a new creative discards the previous simulated run. The clock is shared by
        // the simulated shots and is not rewound here, so ms is a step forward from this
        // generate() and not an absolute time.
        offline->newCreative();
        offline->setPrompt(QStringLiteral("A glass bottle of sun oil on warm sandstone"));
        offline->generate();
        offlineTimers.advance(ms);
    }
};

// Runs the event loop for at least minMs, even if done() would already be true, then until done()
// holds or maxMs has passed. done() is not asked before minMs is over, which gives work that was
// just started time to show as pending. With (300, done, 6000) and art ready after 120 ms it
// returns at about 300 ms. It does not report a timeout, so callers carry on either way.
void settle(int minMs, const std::function<bool()> &done, int maxMs = 6000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < minMs || (!done() && clock.elapsed() < maxMs))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Only art that is still loading counts as not ready. Art in any other look passes, and so does a
// root without art, so a picture without images does not wait for the time limit.
bool artLoaded(QWidget *root)
{
    for (StudioOutputArt *art : root->findChildren<StudioOutputArt *>())
        if (art->look() == StudioOutputArt::Look::imageLoading)
            return false;
    return true;
}

} // namespace

int runWindow()
{
    StudioTextPainter::registerFonts();
    // Declared before the window so that it is destroyed after it: the stage and the button
    // actions refer to the controllers and the workspace inside it until exec() has returned.
    Live live;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Studio stage"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *controls = new QWidget;
    controls->setFixedWidth(220);
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *stage = new StudioStage(*live.online, QStringLiteral("Acme & Co. 2"), live.openers(), [](QWidget *, const QString &text, int) {
        qInfo().noquote() << "notice:" << text;
    });
    // The actions outlive this helper's call and run from the event loop later. They may capture
    // live, c and stage because those last until runWindow() returns.
    const auto button = [&](const QString &label, std::function<void()> action) {
        auto *b = new StudioOutlineButton({.label = label, .onTap = std::move(action), .height = 30});
        column->addWidget(b);
    };
    StudioComposerController &c = *live.online;
    button(QStringLiteral("New creative (draft)"), [&c] { c.newCreative(); });
    button(QStringLiteral("Generate (fixture)"), [&live, &c] {
        // The fixture keeps its outcome from one run to the next, so each generate button sets its
        // own before calling generate(). Without this line, a click after "Generate, blocked"
        // would be blocked as well.
        live.ws.fixture.outcome = StudioHostedFixture::Outcome::succeeded;
        c.setPrompt(QStringLiteral("A glass bottle of sun oil on warm sandstone"));
        c.generate();
    });
    button(QStringLiteral("Generate, blocked"), [&live, &c] {
        live.ws.fixture.outcome = StudioHostedFixture::Outcome::blocked;
        c.setPrompt(QStringLiteral("A swimwear model on a crowded beach"));
        c.generate();
    });
    button(QStringLiteral("Seeded image run"), [&live] { live.open(QStringLiteral("succeeded"), StudioMode::image); });
    button(QStringLiteral("Seeded video run"), [&live] { live.open(QStringLiteral("succeeded"), StudioMode::video); });
    button(QStringLiteral("Seeded failed run"), [&live] { live.open(QStringLiteral("failed")); });
    button(QStringLiteral("Seeded blocked run"), [&live] { live.open(QStringLiteral("blocked")); });
    button(QStringLiteral("Text on"), [&c] {
        // Each click flips the text on or off, despite the label. The sample headline is filled in
        // only while the layer is empty, so text typed or loaded earlier is kept.
        c.update([](StudioComposerController &s) { s.copyOn = !s.copyOn; });
        if (c.layer().isEmpty())
            c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Summer in a bottle")}); });
    });
    button(QStringLiteral("Reframe for 9:16…"), [&c, stage] {
        // Without an output for the selected variant, or with one that cannot be reframed to 9:16,
        // the click has no effect.
        const std::optional<StudioJobOutput> output = c.outputFor(c.selectedVariant());
        if (!output || !c.canReframe(output->index, StudioRatio::vertical))
            return;
        // onSave runs later, while the dialog is open, so it captures a plain pointer and the
        // index by value, not locals of this handler. runId() is read at the moment of saving and
        // must hold a value then.
        StudioComposerController *controller = &c;
        const qint64 index = output->index;
        // The coroutine lambda captures nothing on purpose: the lambda object is a temporary that
        // is gone once the call returns, while the coroutine goes on after co_await. Parameters
        // are kept in the coroutine frame, so everything it needs is passed in as one.
        [](QWidget *parent, StudioReframeDialog::Options options) -> QCoro::Task<> {
            const std::optional<StudioPrepared> cut = co_await StudioReframeDialog::ask(parent, std::move(options));
            qInfo().noquote() << "reframe dialog:" << (cut ? cut->url : QStringLiteral("cancelled"));
        }(stage, {.output = *output,
                  .ratio = StudioRatio::vertical,
                  .focus = c.focusFor(index, StudioRatio::vertical).value_or(StudioFocus{}),
                  .framed = c.isFramed(index, StudioRatio::vertical),
                  .onSave = [controller, index](std::optional<StudioFocus> focus, bool reset) {
                      return controller->backend()->reframe(index, *controller->runId(), StudioRatio::vertical, focus, reset);
                  }});
    });
    column->addStretch();
    row->addWidget(controls);
    row->addWidget(stage, 1);
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}

int renderAll(const QString &folder)
{
    // Motion is reduced before any widget exists, so a grab does not catch an animation halfway.
    // runWindow() leaves these switches alone.
    reduced_motion::setForTesting(true);
    studio_motion::setReduced(true);
    StudioTextPainter::registerFonts();
    // A folder that cannot be created shows up later as failed saves, and so as exit code 1.
    QDir().mkpath(folder);
    Live live;
    // Turns the text on for the online composer only; the offline shots keep that composer's own
    // setting.
    live.online->update([](StudioComposerController &s) { s.copyOn = true; });

    // One picture state. setUp must act on the same composer that controller points to, since the
    // stage is built over controller after setUp has run.
    struct Shot {
        QString name;
        StudioComposerController *controller;
        std::function<void(Live &)> setUp;
    };
    StudioComposerController *online = live.online.get();
    StudioComposerController *offline = live.offline.get();
    // The shots form a sequence, not independent cases: "framed-4x5" to "zoom-200" all work on the
    // run opened by "image". Moving, removing or inserting one changes what the later ones show.
    const QList<Shot> shots{
        {QStringLiteral("draft"), offline, [](Live &l) { l.offline->newCreative(); }},
        {QStringLiteral("generating"), offline, [](Live &l) { l.simulate(StudioComposerController::progressTick.count() * 18); }},
        {QStringLiteral("adapting"), offline, [](Live &l) { l.simulate(StudioComposerController::progressTick.count() * 46 + 1100); }},
        {QStringLiteral("completed-offline"), offline, [](Live &l) { l.simulate(60'000); }},
        {QStringLiteral("image"), online, [](Live &l) { l.open(QStringLiteral("succeeded"), StudioMode::image); }},
        {QStringLiteral("framed-4x5"), online, [](Live &l) { l.online->showRatio(StudioRatio::portrait); }},
        {QStringLiteral("safe-zones"), online, [](Live &l) { l.online->toggleSafeZones(); }},
        {QStringLiteral("mockup"), online, [](Live &l) {
             // Switches off the safe zones that the previous shot switched on. The calls are
             // toggles, so each shot first undoes its predecessor's view; dropping the
             // "safe-zones" shot would make this line turn them on instead.
             l.online->toggleSafeZones();
             l.online->showRatio(StudioRatio::square);
             l.online->toggleMockup();
         }},
        {QStringLiteral("compare"), online, [](Live &l) {
             l.online->toggleMockup();
             l.online->toggleCompare();
         }},
        {QStringLiteral("zoom-200"), online, [](Live &l) {
             l.online->toggleCompare();
             l.online->zoomBy(1, 1.9);
         }},
        {QStringLiteral("video"), online, [](Live &l) {
             // Takes back the zoom of the previous shot, so the video is shown fitted.
             l.online->zoomToFit();
             l.open(QStringLiteral("succeeded"), StudioMode::video);
         }},
        {QStringLiteral("failed"), online, [](Live &l) { l.open(QStringLiteral("failed")); }},
        {QStringLiteral("blocked"), online, [](Live &l) { l.open(QStringLiteral("blocked")); }},
    };
    // The stage's share of the composer page: the window less the shell's rail and the side panels.
    const QList<std::pair<QString, QSize>> sizes{{QStringLiteral("940x620"), QSize(940 - 64 - 284 - 276, 620 - 52)},
                                                 {QStringLiteral("1280x820"), QSize(1280 - 64 - 320 - 300, 820 - 52)}};
    // A failed save is counted and the loop goes on, so one bad file does not cost the rest.
    int failures = 0;
    for (const Shot &shot : shots) {
        // Runs once per shot, outside the size and brightness loops. Repeating it for each picture
        // would flip the toggles back and forth between the four files.
        shot.setUp(live);
        for (const auto &[sizeName, size] : sizes) {
            for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
                // A new stage for each picture over the same composer, so size and brightness are
                // in place before it is first shown. The stage is resized to its share of the page
                // while the file name carries the window's size: 940x620 gives 940 - 64 - 284 -
                // 276 = 316 by 620 - 52 = 568.
                StudioStage stage(*shot.controller, QStringLiteral("Acme & Co. 2"));
                AppTheme::pinBrightness(&stage, brightness);
                stage.resize(size);
                stage.show();
                settle(250, [&] { return artLoaded(&stage); });
                const QString file = QDir(folder).filePath(QStringLiteral("stage-%1-%2-%3.png")
                                                               .arg(shot.name, sizeName,
                                                                    brightness == Brightness::Dark ? QStringLiteral("dark")
                                                                                                   : QStringLiteral("light")));
                if (!stage.grab().save(file)) {
                    qWarning().noquote() << "Could not write" << file;
                    ++failures;
                }
            }
        }
    }
    return failures ? 1 : 0;
}

int renderPublish(const QString &folder)
{
    reduced_motion::setForTesting(true);
    studio_motion::setReduced(true);
    StudioTextPainter::registerFonts();
    QDir().mkpath(folder);
    int failures = 0;
    const QList<std::pair<QString, QSize>> sizes{{QStringLiteral("940x620"), QSize(940, 620)}, {QStringLiteral("1280x820"), QSize(1280, 820)}};
    for (const auto &[sizeName, size] : sizes) {
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            // A fresh workspace for each size and brightness, because the steps below change the
            // wizard's state and try to publish. It is declared before host, so the widgets are
            // destroyed first.
            Live live;
            const std::optional<StudioJob> run = runOf(live.runs, QStringLiteral("succeeded"), StudioMode::image);
            if (!run)
                return 1;
            QWidget host;
            AppTheme::pinBrightness(&host, brightness);
            host.resize(size);
            host.show();
            AddToCampaignsServices services;
            services.studio = live.ws.service.get();
            services.campaigns = &live.campaigns;
            services.creatives = &live.creatives;
            services.projectId = QStringLiteral("p1");
            services.cta = QStringLiteral("Shop now");
            services.enterTikTokIdentity = &showEnterTikTokIdentityDialog;
            // first() needs a run with at least one output, which is expected of the seeded
            // succeeded image run.
            StudioAdCreative creative{*run, run->outputs.first(), StudioTextLayer{}};
            creative.layer.headline = QStringLiteral("Summer in a bottle");
            auto *dialog = new AddToCampaignsDialog(&host, services, {creative});
            dialog->open();
            // A reference into the dialog, valid only until the dialog is deleted at the end of
            // the pass. The steps below drive the wizard through it.
            AddToCampaignsState &state = dialog->state();
            const auto shoot = [&](const QString &name) {
                settle(300, [&] { return artLoaded(&host); });
                const QString file = QDir(folder).filePath(QStringLiteral("publish-%1-%2-%3.png")
                                                               .arg(name, sizeName,
                                                                    brightness == Brightness::Dark ? QStringLiteral("dark")
                                                                                                   : QStringLiteral("light")));
                if (!host.grab().save(file)) {
                    qWarning().noquote() << "Could not write" << file;
                    ++failures;
                }
            };
            // The campaigns load asynchronously. Waiting until they are no longer pending lets the
            // first picture show the result and gives the loop below a list to search.
            settle(100, [&] { return state.campaignsState() != AddToCampaignsState::Load::pending; });
            shoot(QStringLiteral("where"));
            // A Meta campaign ticked whole and its row open.
            for (const Campaign &c : state.shownCampaigns())
                if (c.platform == AdPlatform::meta) {
                    // Only the first Meta campaign is ticked. Its targets arrive later, hence the
                    // wait that follows before the next picture and the move to the ad step.
                    state.toggleCampaign(c, true);
                    break;
                }
            settle(100, [&] { return !state.targets().isEmpty(); });
            shoot(QStringLiteral("where-picked"));
            state.toAdStep();
            // Waits until no destination request is pending, whatever its result. With no set-ups
            // at all the test is true at once, so the wait then ends after its minimum of 300 ms.
            settle(300, [&] {
                return std::ranges::all_of(state.setups(), [](const auto &entry) {
                    return std::ranges::all_of(entry.second.destinations, [](const AddToCampaignsState::DestinationRequest &r) {
                        return r.state != AddToCampaignsState::Load::pending;
                    });
                });
            });
            shoot(QStringLiteral("ad"));
            // The per-platform card scrolled into view.
            if (auto *scroll = dialog->adStep()->findChild<QScrollArea *>())
                if (QWidget *card = dialog->adStep()->platformCard(AdPlatform::meta))
                    scroll->ensureWidgetVisible(card, 0, 0);
            shoot(QStringLiteral("ad-card"));
            // The TikTok account dialog over the wizard, its "Linked through" list open.
            [](QPointer<QWidget> anchor) -> QCoro::Task<> {
                const QList<BusinessCenter> noCentres;
                auto shown = showEnterTikTokIdentityDialog(anchor, noCentres);
                co_await std::move(shown);
            }(dialog->adStep());
            if (auto *identity = host.findChild<TikTokIdentityDialog *>()) {
                // The condition is never true, so this is a plain pause of 300 ms before the list
                // is opened.
                settle(100, [] { return false; }, 300);
                if (auto *linked = identity->findChild<BriskoSelect *>())
                    linked->toggleMenu();
                shoot(QStringLiteral("tiktok-identity"));
                // Closes the dialog and waits until it has left the widget tree; otherwise it
                // would cover the wizard in the pictures that follow.
                identity->cancel();
                settle(100, [&] { return !host.findChild<TikTokIdentityDialog *>(); });
            }
            state.link = QStringLiteral("shop.example.com");
            state.publish();
            shoot(QStringLiteral("ad-blocked"));
            // Two Google ad groups in 1:1, published against the local server, which refuses.
            state.back();
            state.clearTargets();
            for (const Campaign &c : state.shownCampaigns())
                if (c.platform == AdPlatform::google) {
                    state.toggleCampaign(c, true);
                    break;
                }
            settle(100, [&] { return !state.targets().isEmpty(); });
            state.toAdStep();
            state.setRatio(AdPlatform::google, StudioRatio::square);
            state.businessName = QStringLiteral("Acme & Co.");
            shoot(QStringLiteral("ad-google"));
            state.publish();
            // Publishing goes through the server, so it gets up to 20 seconds instead of the
            // default 6. The picture is taken once publishing() is false.
            settle(100, [&] { return !state.publishing(); }, 20000);
            shoot(QStringLiteral("publish-failed"));
            delete dialog;
        }
    }
    return failures ? 1 : 0;
}

int renderBoard(const QString &folder)
{
    reduced_motion::setForTesting(true);
    studio_motion::setReduced(true);
    StudioTextPainter::registerFonts();
    QDir().mkpath(folder);
    int failures = 0;
    const QList<std::pair<QString, QSize>> sizes{{QStringLiteral("940x620"), QSize(940, 620)}, {QStringLiteral("1280x820"), QSize(1280, 820)}};
    for (const auto &[sizeName, size] : sizes) {
        for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            Live live;
            QWidget host;
            AppTheme::pinBrightness(&host, brightness);
            host.resize(size);
            host.show();
            StudioComposerController &c = *live.online;
            const auto shoot = [&](const QString &name) {
                // Waits for the placement cards as well as the art, for up to 15 seconds. Pictures
                // without cards, such as the picker's, depend on the art alone.
                settle(300, [&] {
                    if (!artLoaded(&host))
                        return false;
                    for (StudioPlacementCard *card : host.findChildren<StudioPlacementCard *>())
                        if (card->art() == StudioPlacementCard::Art::pending)
                            return false;
                    return true;
                }, 15000);
                const QString file = QDir(folder).filePath(QStringLiteral("board-%1-%2-%3.png")
                                                               .arg(name, sizeName,
                                                                    brightness == Brightness::Dark ? QStringLiteral("dark")
                                                                                                   : QStringLiteral("light")));
                if (!host.grab().save(file)) {
                    qWarning().noquote() << "Could not write" << file;
                    ++failures;
                }
            };
            // Every image placement, with the text on: feed, story and display mock-ups.
            live.open(QStringLiteral("succeeded"), StudioMode::image);
            // togglePlacement() would deselect a placement that is already chosen, so only missing
            // ones are toggled. Placements selected beforehand stay, including any without image
            // support.
            for (const StudioPlacement &p : StudioCatalog::placements())
                if (p.image && !c.selected().contains(p.id))
                    c.togglePlacement(p);
            c.update([](StudioComposerController &s) { s.copyOn = true; });
            if (c.layer().isEmpty())
                c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Summer in a bottle")}); });
            StudioPlacementBoard *board = studioShowPlacementBoard(&host, c, QStringLiteral("acme & Co. 2"));
            shoot(QStringLiteral("image"));
            board->setPlatform(AdPlatform::google);
            shoot(QStringLiteral("google"));
            // Each board is deleted before the next is opened. Otherwise the old one would remain
            // under host, and its cards would still be found by the wait in shoot.
            delete board;
            // A video run: every card plays the video itself.
            live.open(QStringLiteral("succeeded"), StudioMode::video);
            board = studioShowPlacementBoard(&host, c, QString());
            shoot(QStringLiteral("video"));
            delete board;
            // Nothing finished.
            live.open(QStringLiteral("failed"));
            board = studioShowPlacementBoard(&host, c, QString());
            shoot(QStringLiteral("empty"));
            delete board;
            // Campaign creation's studio picker, for a Meta image, with a creative picked.
            StudioCreativeLibrary library(*live.ws.service, [] { return std::optional<QString>(QStringLiteral("o1")); });
            auto *picker = new StudioPickerDialog(&host, library.pickerOptions(QStringLiteral("o1"), QStringLiteral("p1"), AdPlatform::meta, false));
            picker->openOn();
            // The grid reports "spinner" while it loads; any other state, an empty grid included,
            // ends the wait.
            settle(100, [&] { return picker->gridState() != QStringLiteral("spinner"); });
            shoot(QStringLiteral("picker"));
            // first() must not be called on an empty list. With no tiles nothing is selected, and
            // "picker-picked" shows the same state as "picker".
            if (!picker->tiles().isEmpty())
                picker->select(picker->tiles().first().run, picker->tiles().first().output);
            shoot(QStringLiteral("picker-picked"));
            delete picker;
        }
    }
    return failures ? 1 : 0;
}

} // namespace stage_gallery
