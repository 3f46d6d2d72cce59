// The campaign manager's memory in a process of its own: a workspace seeded by the seeding tool
// with 10 000 and with 50 000 ads, the real campaign manager page opened on it at the Ads level,
// and the process's resident memory once every ad is painted and the page has settled. The growth
// from the smaller account to the larger, per 1 000 ads, is what each ad costs the program.
// Beside it, the page's open (made to every ad painted) and the longest hold of the window's
// thread meanwhile, then one campaign renamed in the store: the time to the repainted rows that
// carry the new name and the longest hold meanwhile.
//
//   bench_campaign_memory [--runs N] [--ads 10000,50000] [--against OTHER] [--seed brisko_seed]
//                         [--workspaces FOLDER] [--cold]
//
// The page opens in a window already on screen, as when the manager is opened from another
// section of the running program: the program's typefaces are registered (as at its start), the
// window shows a page of the kit's text and an icon first (its backing store made, the faces and
// the icon map loaded), and the manager's page replaces it. --cold opens the page in a window that
// is shown only with it, so its figures include the window's own first showing and the process's
// first text.
//
// Each figure is measured in a fresh process (this program run with --open), so nothing of one
// account stays in the other's figure. --against names a second build of this benchmark (another
// tree's code) run alternately with this one on the same workspaces: a baseline of the same minute.
// The seeding tool is looked for beside this program unless --seed names it.
//
// BENCH_TURNS=1 prints, for the child's open, every handling of an event on the window's thread
// that took over 3 ms (when, how long, what received it), and how long the page's making took
// before the first turn: where a long hold comes from.

#include "bench/bench_support.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/brisko_button.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/ai_usage_counters.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

#include <malloc.h>

namespace {

// The handlings of events on the window's thread that took over 3 ms, while `on` (BENCH_TURNS).
struct TurnLog {
    struct Turn {
        double startMs, ms, cpuMs;
        QByteArray what;
    };
    bool on = false;
    int depth = 0;
    QElapsedTimer clock;
    std::vector<Turn> turns;
};

TurnLog &turnLog()
{
    static TurnLog log;
    return log;
}

class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        TurnLog &log = turnLog();
        if (!log.on || log.depth > 0)
            return QApplication::notify(receiver, event);
        // What received it is named before: a single-shot timer is gone once it has fired.
        QByteArray what = QByteArray(receiver->metaObject()->className()) + ' ' + receiver->objectName().toUtf8() + " event "
            + QByteArray::number(int(event->type()));
        if (const QObject *parent = receiver->parent())
            what += QByteArray(" in ") + parent->metaObject()->className() + ' ' + parent->objectName().toUtf8();
        const double from = log.clock.nsecsElapsed() / 1e6;
        const double cpuFrom = bench::threadCpuMs();
        ++log.depth;
        const bool done = QApplication::notify(receiver, event);
        --log.depth;
        const double ms = log.clock.nsecsElapsed() / 1e6 - from;
        if (ms > 3)
            log.turns.push_back({from, ms, bench::threadCpuMs() - cpuFrom, what});
        return done;
    }
};

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The child: opens the workspace as the program does, the page at the Ads level, and prints what
// the process holds once every ad is painted (at least `ads` rows) and the page has settled.
int openPage(const QString &folder, const QString &projectId, int ads, bool cold)
{
    const qint64 atStart = statusKiB("VmRSS");
    std::unique_ptr<cloud::Firestore> db =
        cloud::openEmbeddedWorkspace(QDir(folder).filePath(QStringLiteral("db")), server::workspaceOpenOptions());
    cloud::EmbeddedAuth auth{folder};
    // The functions go to this machine, as the program's do to its workspace's server; none
    // answers here, so the figures fail to load at once.
    HttpFunctionsPlatform functions;
    functions.setRegion(QStringLiteral("http://127.0.0.1:9"));
    FirebaseServices fb{auth, *db, functions};
    CampaignService campaigns(fb);
    CampaignMetricsService metrics(fb);
    CampaignActionService actions(fb);
    IntegrationService integrations(fb, auth);
    CampaignManagerContext context{
        .services = {campaigns, metrics, actions, integrations,
                     [](AdPlatform, QString, QString) -> QCoro::Task<CampaignSyncResult> { co_return CampaignSyncResult{}; },
                     {}}};
    // The program's typefaces, registered as at its start.
    BundledFonts::registerAll(AppPaths::dataDir());
    QWidget window;
    window.resize(1280, 820);
    // The section the manager is opened from: a page of the kit's text and an icon, on screen.
    auto *before = new QWidget(&window);
    before->resize(window.size());
    auto *title = new QLabel(QStringLiteral("Home"), before);
    title->move(24, 24);
    auto *button = new BriskoButton(before, QStringLiteral("New campaign"), ButtonVariant::Primary);
    button->setIconName(QStringLiteral("plus"));
    button->move(24, 64);
    if (!cold) {
        window.show();
        bench::spinUntil([&] { return window.isVisible() && before->isVisible(); });
        window.repaint();
    }
    spinFor(200);
    const qint64 beforePage = statusKiB("VmRSS");

    QElapsedTimer clock;
    clock.start();
    TurnLog &turns = turnLog();
    turns.on = qEnvironmentVariableIsSet("BENCH_TURNS");
    turns.clock.start();
    bench::HoldWatch holds;
    holds.start();
    delete before;
    auto *page = new CampaignManagerPage(context, projectId, QStringLiteral("Acme"), &window);
    page->resize(window.size());
    page->controller().chooseLevel(CampaignEntityLevel::ads);
    if (cold)
        window.show();
    else
        page->show();
    const double madeMs = clock.nsecsElapsed() / 1e6;
    // The thread sleeps between events, as the program's does (the hold watch's ticks wake it):
    // a loop spinning here would take a core from the workers that read the account.
    while (page->table()->shownCount() < ads) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (clock.elapsed() > 600'000) {
            std::fprintf(stderr, "only %d of %d ads shown after 10 minutes\n", page->table()->shownCount(), ads);
            return 3;
        }
    }
    window.repaint();
    const double paintedMs = clock.nsecsElapsed() / 1e6;
    holds.stop();
    if (turns.on) {
        turns.on = false;
        std::fprintf(stderr, "page made and shown: %.1f ms; longest hold %.1f ms: own CPU %.1f, waiting for a processor %.1f\n", madeMs,
                     holds.longest, holds.longestCpu, holds.longestQueued);
        for (const TurnLog::Turn &turn : turns.turns)
            std::fprintf(stderr, "at %7.1f ms: %6.1f ms (own CPU %5.1f)  %s\n", turn.startMs, turn.ms, turn.cpuMs, turn.what.constData());
    }
    const double openedAt = double(clock.msecsSinceReference()) / 1e3 + paintedMs / 1e3; // monotonic s
    // What the streams still finish, and what they let go of on workers, settles meanwhile.
    spinFor(1500);
    QThreadPool::globalInstance()->waitForDone();
    releasePool().waitForDone();
    spinFor(300);
    const qint64 settled = statusKiB("VmRSS");
    const qint64 anon = statusKiB("RssAnon");
    const qint64 file = statusKiB("RssFile");
    const struct mallinfo2 heap = mallinfo2();
    malloc_trim(0);
    const qint64 trimmed = statusKiB("VmRSS");
    // One campaign renamed in the store (as a sync writes it): the time from the write to the table
    // repainted with rows that carry the new name, and the longest hold of the thread meanwhile.
    const QList<Campaign> campaignList = page->controller().streams().campaigns;
    const QString renamedId = campaignList.value(campaignList.size() / 2).id;
    // A name no run gave it before (the workspace keeps what each run wrote).
    const QString newName = QStringLiteral("Renamed %1").arg(QDateTime::currentMSecsSinceEpoch());
    const quint64 generation = page->controller().rowsGeneration();
    bench::HoldWatch renameHolds;
    renameHolds.start();
    QElapsedTimer renameClock;
    renameClock.start();
    const auto monotonicS = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double renameFrom = monotonicS();
    fb.campaigns(projectId).doc(renamedId).setNow({{QStringLiteral("name"), newName}}, cloud::SetOptions::mergeAll());
    const auto renamedShown = [&] {
        if (page->controller().rowsGeneration() == generation)
            return false;
        for (const CampaignRowView &row : page->controller().view().rows) {
            if (row.campaign()->id == renamedId)
                return row.campaign()->name == newName;
        }
        return false;
    };
    while (!renamedShown() && renameClock.elapsed() <= 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    page->refreshNow();
    window.repaint();
    const double renameMs = renameClock.nsecsElapsed() / 1e6;
    renameHolds.stop();
    // Under a profiler (perf record -k CLOCK_MONOTONIC): the open's and the rename's spans, for
    // perf report --time.
    if (qEnvironmentVariableIsSet("BENCH_PROFILE"))
        std::fprintf(stderr, "open: %.6f,%.6f\nlongest hold: %.6f,%.6f\nrename: %.6f,%.6f\n", openedAt - paintedMs / 1e3, openedAt,
                     holds.longestEndS - holds.longest / 1e3, holds.longestEndS, renameFrom, monotonicS());

    std::printf("hold_ms=%.1f hold_cpu_ms=%.1f rename_ms=%.1f rename_hold_ms=%.1f rename_hold_cpu_ms=%.1f ", holds.longest,
                holds.longestCpu, renameMs, renameHolds.longest, renameHolds.longestCpu);
    std::printf("shown=%d painted_ms=%.0f start_kib=%lld before_page_kib=%lld settled_kib=%lld trimmed_kib=%lld "
                "heap_in_use_kib=%lld hwm_kib=%lld anon_kib=%lld file_kib=%lld\n",
                page->table()->shownCount(), paintedMs, (long long)atStart, (long long)beforePage, (long long)settled,
                (long long)trimmed, (long long)((heap.uordblks + heap.hblkhd) / 1024), (long long)statusKiB("VmHWM"), (long long)anon, (long long)file);
    std::fflush(stdout);
    // The figures are out; tearing the page down is not measured. Under a heap profiler the
    // process ends through exit(), so the profiler writes what is still held.
    if (qEnvironmentVariableIsSet("BENCH_PROFILE"))
        std::exit(0);
    if (const int holdS = qEnvironmentVariableIntValue("BENCH_HOLD_S"); holdS > 0)
        spinFor(holdS * 1000); // the process stays as it is, to be looked at from outside
    std::_Exit(0);
}

struct Figures {
    double settled = 0, trimmed = 0, heap = 0, page = 0, painted = 0, anon = 0, file = 0;
    double hold = 0, holdCpu = 0, rename = 0, renameHold = 0;
};

std::optional<Figures> runChild(const QString &program, const QString &folder, int ads, bool cold)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--open"), folder, QStringLiteral("--project"), QStringLiteral("p"),
                          QStringLiteral("--expect"), QString::number(ads)};
    if (cold)
        arguments << QStringLiteral("--cold");
    child.start(program, arguments);
    if (!child.waitForFinished(900'000) || child.exitCode() != 0)
        return std::nullopt;
    QMap<QString, double> v;
    for (const QByteArray &part : child.readAllStandardOutput().trimmed().split(' ')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0)
            v.insert(QString::fromLatin1(part.left(eq)), part.mid(eq + 1).toDouble());
    }
    Figures f;
    f.settled = v.value(QStringLiteral("settled_kib")) / 1024.0;
    f.trimmed = v.value(QStringLiteral("trimmed_kib")) / 1024.0;
    f.heap = v.value(QStringLiteral("heap_in_use_kib")) / 1024.0;
    f.page = (v.value(QStringLiteral("settled_kib")) - v.value(QStringLiteral("before_page_kib"))) / 1024.0;
    f.painted = v.value(QStringLiteral("painted_ms"));
    f.anon = v.value(QStringLiteral("anon_kib")) / 1024.0;
    f.file = v.value(QStringLiteral("file_kib")) / 1024.0;
    f.hold = v.value(QStringLiteral("hold_ms"));
    f.holdCpu = v.value(QStringLiteral("hold_cpu_ms"));
    f.rename = v.value(QStringLiteral("rename_ms"));
    f.renameHold = v.value(QStringLiteral("rename_hold_ms"));
    return f;
}

// A workspace with project "p" and `ads` ads: campaigns of 4 ad sets of 25 ads, as the seeding tool
// writes them (with their figures).
bool seedWorkspace(const QString &seedTool, const QString &folder, int ads)
{
    {
        std::unique_ptr<cloud::Firestore> db =
            cloud::openEmbeddedWorkspace(QDir(folder).filePath(QStringLiteral("db")), server::workspaceOpenOptions());
        db->doc(QStringLiteral("projects/p")).setNow({{QStringLiteral("name"), QStringLiteral("Acme")}});
    }
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seed.start(seedTool, {QStringLiteral("--workspace"), folder, QStringLiteral("--project"), QStringLiteral("p"),
                          QStringLiteral("--campaigns"), QString::number(ads / 100), QStringLiteral("--ad-sets"),
                          QStringLiteral("4"), QStringLiteral("--ads"), QStringLiteral("25")});
    if (!seed.waitForFinished(900'000) || seed.exitCode() != 0)
        return false;
    QFile done(QDir(folder).filePath(QStringLiteral("seeded")));
    return done.open(QIODevice::WriteOnly);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, const QString &otherwise) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : otherwise;
    };
    if (args.contains(QStringLiteral("--open")))
        return openPage(option(QStringLiteral("--open"), {}), option(QStringLiteral("--project"), QStringLiteral("p")),
                        option(QStringLiteral("--expect"), QStringLiteral("1")).toInt(), args.contains(QStringLiteral("--cold")));

    const int runs = option(QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    QList<int> sizes;
    for (const QString &n : option(QStringLiteral("--ads"), QStringLiteral("10000,50000")).split(u','))
        sizes << n.toInt();
    const QString seedTool = option(QStringLiteral("--seed"), QDir(app.applicationDirPath()).filePath(QStringLiteral("brisko_seed")));
    QStringList programs{app.applicationFilePath()};
    if (args.contains(QStringLiteral("--against")))
        programs << option(QStringLiteral("--against"), {});

    // --workspaces keeps the seeded workspaces in a folder of one's own (to profile a child on
    // them, say); one seeded there before is used again.
    QTemporaryDir temporary;
    const QDir dir(option(QStringLiteral("--workspaces"), temporary.path()));
    QList<QString> folders;
    for (int ads : std::as_const(sizes)) {
        const QString folder = dir.filePath(QStringLiteral("ws%1").arg(ads));
        if (QFile::exists(QDir(folder).filePath(QStringLiteral("seeded")))) {
            folders << folder;
            continue;
        }
        if (!seedWorkspace(seedTool, folder, ads)) {
            std::fprintf(stderr, "seeding %d ads with %s failed\n", ads, qPrintable(seedTool));
            return 2;
        }
        folders << folder;
    }
    // results[program][size] = one figure per run; the programs alternate within each run.
    std::vector<std::vector<std::vector<Figures>>> results(size_t(programs.size()), std::vector<std::vector<Figures>>(size_t(sizes.size())));
    for (int r = 0; r < runs; ++r) {
        for (qsizetype s = 0; s < sizes.size(); ++s) {
            for (qsizetype p = 0; p < programs.size(); ++p) {
                const std::optional<Figures> f = runChild(programs[p], folders[s], sizes[s], args.contains(QStringLiteral("--cold")));
                if (!f) {
                    std::fprintf(stderr, "%s failed on %d ads\n", qPrintable(programs[p]), sizes[s]);
                    return 3;
                }
                results[size_t(p)][size_t(s)].push_back(*f);
                std::printf("run %d  %-8s %6d ads  resident %7.1f MiB (anonymous %7.1f, files %5.1f)  trimmed %7.1f MiB  heap in use %7.1f MiB  page's own %7.1f MiB  painted %5.0f ms  longest hold %5.1f ms (own CPU %5.1f)  renamed %5.1f ms (hold %5.1f)\n",
                            r + 1, p == 0 ? "this" : "against", sizes[s], f->settled, f->anon, f->file, f->trimmed, f->heap, f->page, f->painted,
                            f->hold, f->holdCpu, f->rename, f->renameHold);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nmedians of %d runs; growth per 1 000 ads from %d to %d ads\n", runs, sizes.front(), sizes.back());
    const double per = (sizes.back() - sizes.front()) / 1000.0;
    for (qsizetype p = 0; p < programs.size(); ++p) {
        const auto pick = [&](qsizetype s, double Figures::*field) {
            std::vector<double> v;
            for (const Figures &f : results[size_t(p)][size_t(s)])
                v.push_back(f.*field);
            return median(v);
        };
        std::printf("%-8s", p == 0 ? "this" : "against");
        for (qsizetype s = 0; s < sizes.size(); ++s)
            std::printf("  %d ads: resident %.1f MiB (anonymous %.1f, files %.1f; trimmed %.1f, heap %.1f)", sizes[s],
                        pick(s, &Figures::settled), pick(s, &Figures::anon), pick(s, &Figures::file), pick(s, &Figures::trimmed),
                        pick(s, &Figures::heap));
        for (qsizetype s = 0; s < sizes.size(); ++s)
            std::printf("\n          %d ads: painted %.0f ms, longest hold %.1f ms (own CPU %.1f); one campaign renamed %.1f ms, hold %.1f ms",
                        sizes[s], pick(s, &Figures::painted), pick(s, &Figures::hold), pick(s, &Figures::holdCpu), pick(s, &Figures::rename),
                        pick(s, &Figures::renameHold));
        const qsizetype last = sizes.size() - 1;
        std::printf("\n          growth per 1 000 ads: resident %.2f MiB (anonymous %.2f, files %.2f), trimmed %.2f MiB, heap in use %.2f MiB\n",
                    (pick(last, &Figures::settled) - pick(0, &Figures::settled)) / per,
                    (pick(last, &Figures::anon) - pick(0, &Figures::anon)) / per,
                    (pick(last, &Figures::file) - pick(0, &Figures::file)) / per,
                    (pick(last, &Figures::trimmed) - pick(0, &Figures::trimmed)) / per,
                    (pick(last, &Figures::heap) - pick(0, &Figures::heap)) / per);
    }
    return 0;
}
