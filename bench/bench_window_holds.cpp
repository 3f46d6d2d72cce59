// How long the window's thread is held at once by what a user does in the whole program (the
// application root over a local workspace, 1280×820): the first openings of a session (the
// reports page and what it prepares while it is read, the studio's first making, the brand
// kit's, the file dialog of its "Upload logo" and its closing), a section change (Ctrl+1…6) with
// its page fade, narrowing the window below 768 px and widening it back, the first and second
// save dialog of a session after "Share PDF" and its closing, and a logo near the 7 MB limit uploaded in the
// brand kit. Each
// benchmark also reports the longest hold of the same process left idle for as long, just before
// (idle_hold_ms): the machine's own noise, the baseline of the same minute.
//
// max_hold_ms is the longest gap between two ticks of a precise 1 ms timer on the window's thread
// (bench::HoldWatch), from the action to the end of what it sets off (animations included).
#include "bench/bench_support.h"
#include "tests/app/shell/acme_workspace.h"
#include "tests/features/reports/hosted_reports.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/section_host.h"
#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/screens/studio_panel_parts.h"
#include "src/features/studio/widgets/studio_asset_dialogs.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/prepared_file_dialog.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using bench::HoldWatch;

// Runs the event loop for `ms` milliseconds. Objects let go of with deleteLater() are deleted
// as the program's own loop deletes them (a loop turned from outside any exec() would not).
void runFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The longest hold of the thread while `act` runs and the event loop then runs for `ms`, with
// the thread's own processor time within it (the rest it waited, mostly for a processor on a
// loaded machine).
struct Hold {
    double wall = 0;
    double cpu = 0;
    double queued = 0; // waiting for a processor (the rest of wall - cpu: asleep, e.g. on a lock)
};

template <typename Act>
Hold holdOf(Act act, int ms)
{
    HoldWatch watch;
    watch.start();
    act();
    runFor(ms);
    watch.stop();
    return {watch.longest, watch.longestCpu, watch.longestQueued};
}

// Says what the program shows, when a wait gives up.
std::function<void()> whyNot;

// Runs the event loop until `done` holds; a wait past a minute ends the run, naming it.
template <typename Done>
void waitFor(Done done, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "gave up waiting for %s\n", what);
            if (whyNot)
                whyNot();
            std::exit(2);
        }
    }
}

Hold idleHold(int ms)
{
    return holdOf([] {}, ms);
}

Hold longer(Hold a, Hold b)
{
    return a.wall >= b.wall ? a : b;
}

// The program over Ana's workspace ("Acme Agency", client "Northwind") with a full monthly
// review and forty knowledge cards, signed in and settled on the client's home.
struct Program {
    AcmeWorkspace acme;
    std::unique_ptr<BriskoApp> root;
    ShellController *shell = nullptr;

    Program()
    {
        HostedReports reports(*acme.ws.serverDb);
        HostedReports::Sample review;
        review.type = QStringLiteral("monthly");
        review.fullReview = true;
        review.entities = 25;
        review.platformCount = 7;
        review.pendingActions = 6;
        reports.write(acme.northwind.id, acme.user.uid, review);
        root = std::make_unique<BriskoApp>(*acme.ws.auth, *acme.ws.db, acme.ws.functions);
        root->resize(1280, 820);
        root->show();
        root->start();
        waitFor([this] { return body() && body()->scope().projects().size() == 1; }, "the shell");
        shell = &root->services().get<ShellController>();
        shell->selectProject(acme.northwind.id, ShellSection::home);
        runFor(1500);
        whyNot = [this] {
            ShellBody *b = body();
            std::fprintf(stderr, "body %p phone %p", static_cast<void *>(b), appShell() ? static_cast<void *>(appShell()->phone()) : nullptr);
            if (b) {
                QWidget *screen = b->sectionHost()->screen();
                std::fprintf(stderr, " section %s, screen %s visible %d, body visible %d, size %dx%d\n", qPrintable(toWire(shell->section())),
                             screen ? qPrintable(screen->objectName()) : "none", screen ? int(screen->isVisible()) : -1, int(b->isVisible()),
                             b->width(), b->height());
                for (QWidget *w : b->findChildren<QWidget *>(QStringLiteral("section-reports")))
                    std::fprintf(stderr, "  reports page %p visible %d\n", static_cast<void *>(w), int(w->isVisible()));
            }
        };
    }
    AppShell *appShell() const { return root->gate() ? root->gate()->shell() : nullptr; }
    ShellBody *body() const { return appShell() ? appShell()->body() : nullptr; }
    QWidget *page(ShellSection section) const
    {
        ShellBody *b = body();
        QWidget *p = b ? b->sectionHost()->screen() : nullptr;
        return p && p->objectName() == QStringLiteral("section-") + toWire(section) && p->isVisible() ? p : nullptr;
    }
    // What Ctrl+1…6 does.
    void goTo(ShellSection section)
    {
        shell->goTo(section);
        body()->sectionHost()->enterPage();
    }
};

Program &program()
{
    static Program *p = new Program; // lives to the end of the process, as the window does
    return *p;
}

void report(benchmark::State &state, const char *name, const std::vector<Hold> &holds, Hold idle, const std::string &prefix = {})
{
    std::vector<double> walls, cpus;
    for (const Hold &h : holds) {
        walls.push_back(h.wall);
        cpus.push_back(h.cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    state.counters[prefix + "max_hold_ms"] = walls.empty() ? 0 : walls.back();
    state.counters[prefix + "median_hold_ms"] = walls.empty() ? 0 : walls[walls.size() / 2];
    state.counters[prefix + "max_hold_cpu_ms"] = cpus.empty() ? 0 : cpus.back();
    state.counters[prefix + "idle_hold_ms"] = idle.wall;
    std::fprintf(stderr, "%s holds, wall/own ms:", name);
    for (const Hold &h : holds)
        std::fprintf(stderr, " %.1f/%.1f", h.wall, h.cpu);
    std::fprintf(stderr, "; idle %.1f/%.1f\n", idle.wall, idle.cpu);
}

const ShellSection kSections[] = {ShellSection::home,      ShellSection::campaigns, ShellSection::studio,
                                  ShellSection::reports,   ShellSection::knowledge, ShellSection::connections};

// Every gap between ticks of a 1 ms timer while the event loop runs for `ms`: how the frames
// after an action held the thread, one by one.
std::vector<double> gapsFor(int ms)
{
    std::vector<double> gaps;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QElapsedTimer since;
    QObject::connect(&ticks, &QTimer::timeout, [&] { gaps.push_back(since.nsecsElapsed() / 1e6); since.restart(); });
    since.start();
    ticks.start();
    runFor(ms);
    ticks.stop();
    gaps.push_back(since.nsecsElapsed() / 1e6);
    return gaps;
}

// The file dialog on screen, if any (one made ahead waits hidden in the window).
QFileDialog *shownFileDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// The first time in a session (so run it in a process of its own: --benchmark_filter=First):
// the reports page opened from the client's home and read for 4 s (what it prepares meanwhile
// included: reports_), the studio's first making and its first 2 s (studio_), the brand kit's
// first opening (brandkit_), "Upload logo" in it to the file dialog on screen (dialog_) and that
// dialog cancelled (close_). Each counter is the longest hold from the action to the end of its
// watch.
void BM_FirstOpenings(benchmark::State &state)
{
    Program &p = program();
    Hold reports, studio, kit, dialog, close;
    const Hold idle = idleHold(800);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        reports = holdOf([&] { p.goTo(ShellSection::reports); }, 4000);
        studio = holdOf([&] { p.goTo(ShellSection::studio); }, 2000);
        QWidget *page = nullptr;
        waitFor([&] { return (page = p.page(ShellSection::studio)) != nullptr; }, "the studio");
        StudioTap *button = nullptr;
        waitFor([&] {
            for (StudioTap *tap : page->findChildren<StudioTap *>(QStringLiteral("studio-brand-kit"))) {
                if (tap->isVisible() && tap->isActive())
                    button = tap;
            }
            return button != nullptr;
        }, "the brand kit button");
        StudioBrandKitDialog *brandKit = nullptr;
        kit = holdOf([&] {
            button->activate();
            waitFor([&] { return (brandKit = p.root->findChild<StudioBrandKitDialog *>()) && brandKit->isVisible(); }, "the brand kit");
        }, 800);
        QFileDialog *chooser = nullptr;
        dialog = holdOf([&] {
            brandKit->uploadLogo();
            waitFor([&] { return (chooser = shownFileDialog()) != nullptr; }, "the file dialog");
        }, 400);
        close = holdOf([&] { chooser->reject(); }, 800);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        brandKit->finish();
        runFor(500);
    }
    state.counters["reports_max_hold_ms"] = reports.wall;
    state.counters["studio_max_hold_ms"] = studio.wall;
    state.counters["brandkit_max_hold_ms"] = kit.wall;
    state.counters["dialog_max_hold_ms"] = dialog.wall;
    state.counters["close_max_hold_ms"] = close.wall;
    state.counters["idle_hold_ms"] = idle.wall;
    std::fprintf(stderr, "first openings, wall/own/queued ms: reports %.1f/%.1f/%.1f studio %.1f/%.1f/%.1f brand kit %.1f/%.1f/%.1f dialog %.1f/%.1f/%.1f close %.1f/%.1f/%.1f; idle %.1f\n",
                 reports.wall, reports.cpu, reports.queued, studio.wall, studio.cpu, studio.queued, kit.wall, kit.cpu, kit.queued,
                 dialog.wall, dialog.cpu, dialog.queued, close.wall, close.cpu, close.queued, idle.wall);
}
BENCHMARK(BM_FirstOpenings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Ctrl+1…6 through the six sections twice (the second round meets pages whose code, fonts and
// data were met before), each change followed by 600 ms of the event loop (the fade takes 250):
// the change's own turn (the page made; turn_ counters) apart from the frames after it (its first
// paint and the fade: the longest, and the time held in all gaps over 4 ms).
void BM_SectionChange(benchmark::State &state)
{
    Program &p = program();
    std::vector<Hold> turns, frames;
    std::vector<double> heldMs;
    std::vector<int> framesOver16;
    Hold idle;
    int next = 1;
    for (auto _ : state) {
        idle = longer(idle, idleHold(600));
        const ShellSection section = kSections[next++ % 6];
        QElapsedTimer timer;
        timer.start();
        const double cpu = bench::threadCpuMs();
        p.goTo(section); // the change's own turn: the new page made
        turns.push_back({timer.nsecsElapsed() / 1e6, bench::threadCpuMs() - cpu});
        // Then its frames: the page's first paint and the fade's steps.
        const std::vector<double> gaps = gapsFor(600);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        double longest = 0, held = 0;
        int over16 = 0;
        for (double gap : gaps) {
            longest = std::max(longest, gap);
            held += gap > 4 ? gap : 0;
            over16 += gap > 16 ? 1 : 0;
        }
        frames.push_back({longest, 0});
        heldMs.push_back(held);
        framesOver16.push_back(over16);
    }
    p.goTo(ShellSection::home);
    runFor(600);
    report(state, "section change, its turn", turns, idle, "turn_");
    report(state, "section change, the frames after", frames, idle);
    std::fprintf(stderr, "section change, held in gaps over 4 ms / gaps over 16 ms:");
    for (size_t i = 0; i < heldMs.size(); ++i)
        std::fprintf(stderr, " %.0f/%d", heldMs[i], framesOver16[i]);
    std::fprintf(stderr, "\n");
    std::sort(heldMs.begin(), heldMs.end());
    state.counters["frames_held_median_ms"] = heldMs[heldMs.size() / 2];
}
BENCHMARK(BM_SectionChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// The pointer resting over the window at `pos`, as after a click there: the program then meets
// what a person's pointer brings (enter and leave as widgets show and hide under it, hover).
void pointAt(QWidget *window, QPoint pos)
{
    const QPoint global = window->mapToGlobal(pos);
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->windowHandle(), &move);
}

// The window narrowed from 1280 to 700 px and widened back, twice on each of the six sections'
// pages, the pointer resting on the client rail as after choosing a client; the two crossings'
// holds apart (narrow_max_hold_ms, max_hold_ms for widening).
void BM_WidthCrossing(benchmark::State &state)
{
    Program &p = program();
    std::vector<Hold> widen, narrow;
    Hold idle;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.goTo(kSections[next++ % 6]);
        pointAt(p.root.get(), QPoint(65, 400));
        runFor(600);
        idle = longer(idle, idleHold(800));
        state.ResumeTiming();
        narrow.push_back(holdOf([&] { p.root->resize(700, 820); }, 800));
        QElapsedTimer timer;
        timer.start();
        widen.push_back(holdOf([&] { p.root->resize(1280, 820); }, 800));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    p.goTo(ShellSection::home);
    runFor(600);
    report(state, "narrowing", narrow, idle, "narrow_");
    report(state, "widening", widen, idle);
}
BENCHMARK(BM_WidthCrossing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// "Share PDF" in the report's share dialog, to the system's save dialog on screen and painted
// (then cancelled): the first of the process, then the next ones. The reports page is left
// idle for 1.5 s first, as a user reading it would.
void BM_SaveDialog(benchmark::State &state)
{
    Program &p = program();
    p.goTo(ShellSection::reports);
    ReportView *view = nullptr;
    waitFor([&] {
        QWidget *page = p.page(ShellSection::reports);
        return page && (view = page->findChild<ReportView *>()) && view->isVisible();
    }, "the report view");
    const Hold idle = idleHold(1500);
    std::vector<Hold> holds;
    for (auto _ : state) {
        view->exportPdf();
        ReportExportDialog *dialog = nullptr;
        waitFor([&] { return (dialog = p.root->findChild<ReportExportDialog *>()) && dialog->isVisible(); }, "the share dialog");
        runFor(300);
        QElapsedTimer timer;
        timer.start();
        QFileDialog *chooser = nullptr;
        holds.push_back(holdOf([&] {
            dialog->exportPdf(true);
            waitFor([&] { return (chooser = shownFileDialog()) != nullptr; }, "the save dialog");
        }, 100));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        chooser->reject();
        waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !p.root->findChild<ReportExportDialog *>() && !shownFileDialog();
        }, "the dialogs gone");
        runFor(500);
    }
    state.counters["first_hold_ms"] = holds.front().wall;
    report(state, "save dialog", holds, idle);
}
BENCHMARK(BM_SaveDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The file dialog closed: "Share PDF" in the report's share dialog to the system's save dialog
// on screen and painted, then that dialog cancelled; the hold from the cancel to 800 ms after
// it (the dialog going, the window repainted under it). The first close of the process, then the
// next ones (first_hold_ms is the first). The dialog made ahead is ready before each opening.
void BM_DialogClose(benchmark::State &state)
{
    Program &p = program();
    p.goTo(ShellSection::reports);
    ReportView *view = nullptr;
    waitFor([&] {
        QWidget *page = p.page(ShellSection::reports);
        return page && (view = page->findChild<ReportView *>()) && view->isVisible();
    }, "the report view");
    waitFor([] { return prepared_file_dialog::isReady(); }, "the file dialog made ahead");
    const Hold idle = idleHold(1500);
    std::vector<Hold> holds;
    for (auto _ : state) {
        waitFor([] { return prepared_file_dialog::isReady(); }, "the file dialog made ahead");
        view->exportPdf();
        ReportExportDialog *dialog = nullptr;
        waitFor([&] { return (dialog = p.root->findChild<ReportExportDialog *>()) && dialog->isVisible(); }, "the share dialog");
        runFor(300);
        dialog->exportPdf(true);
        QFileDialog *chooser = nullptr;
        waitFor([&] { return (chooser = shownFileDialog()) != nullptr; }, "the save dialog");
        runFor(400);
        QElapsedTimer timer;
        timer.start();
        holds.push_back(holdOf([&] { chooser->reject(); }, 800));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !p.root->findChild<ReportExportDialog *>() && !shownFileDialog();
        }, "the dialogs gone");
        runFor(300);
    }
    state.counters["first_hold_ms"] = holds.front().wall;
    report(state, "file dialog closed", holds, idle);
}
BENCHMARK(BM_DialogClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// A logo uploaded in the brand kit dialog of the studio, from "Upload logo" (the file chosen at
// once) to the logo shown in the dialog and painted: range(0) 1 is a 6.9 MB JPEG of 5200×3900,
// 0 a 1000×750 one beside it.
void BM_BrandKitLogo(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    StudioWorkspace ws;
    safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.jpg"));
    {
        const QImage photo = bench::noisyPhoto(large ? QSize(5200, 3900) : QSize(1000, 750));
        int quality = 95;
        QByteArray bytes;
        do {
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            photo.save(&buffer, "JPEG", quality);
            quality -= 3;
        } while (bytes.size() > 7000000 && quality > 10);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        state.counters["file_mb"] = double(bytes.size()) / 1e6;
    }
    QWidget window;
    window.resize(1280, 820);
    Project project;
    project.id = QStringLiteral("p1");
    project.organisationId = QStringLiteral("o1");
    project.name = QStringLiteral("Shop");
    const StudioNoticeHost notice = [](QWidget *, const QString &, int) {};
    auto *page = new StudioComposerPage(project, ws.service.get(), studioPanelParts(nullptr, notice), notice, &window);
    page->resize(window.size());
    window.show();
    runFor(1000);
    const Hold idle = idleHold(800);
    std::vector<Hold> holds;
    for (auto _ : state) {
        StudioAssetCalls calls = StudioAssetCalls::of(*page->controller().backend());
        calls.chooseFile = [path](QWidget *, QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
        StudioBrandKitDialog *dialog = studioEditBrandKit(page, page->controller(), calls, notice);
        runFor(400);
        QElapsedTimer timer;
        timer.start();
        holds.push_back(holdOf([&] {
            dialog->uploadLogo();
            waitFor([&] {
                auto *image = dialog->findChild<StudioRemoteImage *>();
                return dialog->logo() && image && image->hasImage();
            }, "the logo");
        }, 300));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete dialog;
        thumbnail_loader::clear();
        runFor(300);
    }
    delete page;
    safe_url::setWorkspaceOrigin(QUrl());
    report(state, large ? "logo 6.9 MB" : "logo small", holds, idle);
}
BENCHMARK(BM_BrandKitLogo)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
