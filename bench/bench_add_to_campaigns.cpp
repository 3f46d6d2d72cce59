// Adding studio creatives to campaigns: the wizard's Where step over 500 synchronised campaigns
// (from opening the dialog to its painted list, beside 12 campaigns; a search keystroke to the
// repainted list, beside a repaint alone; removing one of 18 picks, beside a repaint alone), and
// publishing one creative to the ten ad sets of one
// Meta account against the hosted fixture: a 20 MiB video beside a 1 MiB image, with the process's
// resident memory at its peak and after the dialog closed, and the longest stretch the UI thread
// could not run. Then the video previews: a change on the Ad step of a video creative, and three
// videos published to three ad sets, each beside the same with images, by the UI thread's
// longest stall.
#include "bench/bench_support.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/studio/studio_workspace.h"

#include "server/file_store.h"
#include "server/functions/workspace_functions.h"
#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/core/platform/process_memory.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/campaigns/models/campaign_vocab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

const QString kProject = QStringLiteral("p1");

void paint(QWidget &widget, QImage &target)
{
    if (target.size() != widget.size())
        target = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

void type(QWidget *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// What the event loop does before it paints: the dialog follows its state a turn later.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Runs the event loop until `done` holds or a minute has passed; false on the time-out.
template <typename Done>
bool spinFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The peak resident memory (VmHWM) in MB, and its reset to the current size.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Bytes that do not compress, after an MP4's first box: only the size matters to publishing.
QByteArray videoBytes(qint64 size)
{
    QByteArray bytes("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom", 24);
    bytes.reserve(size);
    quint32 seed = 7;
    while (bytes.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

// A square JPEG of noise of about `size` bytes.
QByteArray noisyJpeg(qint64 size)
{
    QImage image(1080, 1080, QImage::Format_RGB32);
    quint32 seed = 3;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = qRgb(int(seed >> 24), (x + y) & 0xFF, int(seed >> 16) & 0x7F);
        }
    }
    for (int quality = 95; quality > 10; quality -= 5) {
        const QByteArray bytes = StudioWorkspace::encode(image, "JPEG");
        if (bytes.size() <= size)
            return bytes;
        image = image.scaled(image.size() * 0.9);
    }
    return StudioWorkspace::encode(image, "JPEG");
}

// The studio workspace, with the local server taking request bodies as large as the hosted
// service does (a 20 MiB video travels as 27 MB of Base64) and the hosted campaign functions.
struct PublishFixture : StudioWorkspace {
    HostedCampaigns hosted{*serverDb, kProject};
    CampaignService campaigns{*fb};
    CreativeService creatives{*fb};
    QWidget host;

    explicit PublishFixture(bool largeBodies = false)
    {
        if (largeBodies) {
            server::RequestLimits limits;
            limits.maxBodyBytes = 40 * 1024 * 1024;
            limits.maxBufferedBytes = 96 * 1024 * 1024;
            server = std::make_unique<server::WorkspaceServer>(*auth, *appCheck, limits);
            server->setFirestore(serverDb.get());
            server::registerWorkspaceFunctions(server->registry());
            server->setFileFolder(dir.filePath(QStringLiteral("files")));
            fixture.install(server->registry());
            functions.setRegion(server->start());
        }
        hosted.playOn(server->registry());
        safe_url::setWorkspaceOrigin(QUrl(server->origin()));
        host.resize(1280, 820);
        host.show();
    }
    ~PublishFixture() { safe_url::setWorkspaceOrigin(QUrl()); }

    AddToCampaignsServices services()
    {
        AddToCampaignsServices out;
        out.studio = service.get();
        out.campaigns = &campaigns;
        out.creatives = &creatives;
        out.projectId = kProject;
        out.cta = QStringLiteral("Shop now");
        return out;
    }

    // A finished run whose one output is the stored file.
    StudioAdCreative run(const QByteArray &bytes, bool video)
    {
        const QString url = server::FileStore::urlFor(server->origin(), server->files()->put(bytes));
        const cloud::DocumentReference ref = serverDb->collection(QStringLiteral("studio_jobs")).doc();
        QVariantMap job{{QStringLiteral("orgId"), QStringLiteral("o1")},
                        {QStringLiteral("projectId"), kProject},
                        {QStringLiteral("status"), QStringLiteral("succeeded")},
                        {QStringLiteral("mode"), video ? QStringLiteral("video") : QStringLiteral("image")},
                        {QStringLiteral("aspectRatio"), video ? QStringLiteral("9:16") : QStringLiteral("1:1")},
                        {QStringLiteral("prompt"), QStringLiteral("Linen shirt on a sunny terrace with lemons")},
                        {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()},
                        {QStringLiteral("outputs"),
                         QVariantList{QVariantMap{{QStringLiteral("index"), 0},
                                                  {QStringLiteral("status"), QStringLiteral("succeeded")},
                                                  {QStringLiteral("url"), url},
                                                  {QStringLiteral("contentType"), video ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg")}}}}};
        if (video)
            job.insert(QStringLiteral("duration"), 10);
        ref.setNow(job);
        StudioAdCreative c;
        c.job = StudioJob::fromMap(ref.id(), serverDb->doc(QStringLiteral("studio_jobs/") + ref.id()).getNow().data());
        c.output = c.job.outputs.first();
        return c;
    }

    AddToCampaignsDialog *open(const StudioAdCreative &creative)
    {
        auto *dialog = new AddToCampaignsDialog(&host, services(), {creative});
        dialog->open();
        return dialog;
    }
};

// ---- The Where step.

// From opening the wizard to its painted list: the campaigns read from the workspace, the list
// laid out and the window painted with the dialog (state.range(0) campaigns over five platforms,
// three ad sets each, and a Google Search and a LinkedIn lead-generation campaign hidden).
void BM_WhereStepOpenToPaintedList(benchmark::State &state)
{
    const int count = int(state.range(0));
    PublishFixture f;
    f.hosted.syncSample(count, 3, 1);
    f.hosted.syncSearchAndLeadGeneration();
    const StudioAdCreative creative = f.run(StudioWorkspace::jpeg({1080, 1080}), false);
    QImage target;
    qsizetype shown = 0;
    for (auto _ : state) {
        AddToCampaignsDialog *dialog = f.open(creative);
        AddToCampaignsWhereStep *where = dialog->whereStep();
        bench::spinUntil([&] { return !where->list()->shown().isEmpty() || !where->note().isEmpty(); });
        settle();
        paint(f.host, target);
        shown = where->list()->shown().size();
        state.PauseTiming();
        delete dialog;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (shown < count * 3 / 5)
        state.SkipWithError("the list does not show the campaigns that fit");
    state.counters["campaigns_shown"] = double(shown);
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_WhereStepOpenToPaintedList)->Arg(12)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(10);

// Over 500 campaigns with "s" in the search: a keystroke that adds or removes a "p" to the
// repainted Where step (range 1), beside the same step repainted without one (range 0).
void BM_WhereSearchKeystroke(benchmark::State &state)
{
    const bool typing = state.range(0) == 1;
    PublishFixture f;
    f.hosted.syncSample(500, 3, 1);
    f.hosted.syncSearchAndLeadGeneration();
    AddToCampaignsDialog *dialog = f.open(f.run(StudioWorkspace::jpeg({1080, 1080}), false));
    AddToCampaignsWhereStep *where = dialog->whereStep();
    bench::spinUntil([&] { return !where->list()->shown().isEmpty(); });
    QLineEdit *search = where->search();
    search->setFocus();
    type(search, Qt::Key_S, QStringLiteral("s"));
    settle();
    const qsizetype withS = where->list()->shown().size();
    QImage target;
    qsizetype withSp = 0;
    int i = 0;
    for (auto _ : state) {
        if (typing) {
            if (++i % 2)
                type(search, Qt::Key_P, QStringLiteral("p"));
            else
                type(search, Qt::Key_Backspace, {});
            settle();
            if (i == 1)
                withSp = where->list()->shown().size();
        }
        paint(*where, target);
    }
    if (typing && (withSp == 0 || withSp >= withS))
        state.SkipWithError("the keystroke did not narrow the list");
    state.counters["shown_s"] = double(withS);
    state.counters["shown_sp"] = double(withSp);
    delete dialog;
}
BENCHMARK(BM_WhereSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Eighteen ad sets picked over three campaigns among 500, the selection panel scrolled to its
// end: one pick removed (the panel and the list brought up to date) to the repainted Where step
// (range 1), beside the same step repainted alone (range 0). The pick comes back between rounds,
// untimed.
void BM_WherePickRemoval(benchmark::State &state)
{
    const bool removing = state.range(0) == 1;
    PublishFixture f;
    f.hosted.syncSample(500, 6, 1);
    AddToCampaignsDialog *dialog = f.open(f.run(StudioWorkspace::jpeg({1080, 1080}), false));
    AddToCampaignsState &wizard = dialog->state();
    AddToCampaignsWhereStep *where = dialog->whereStep();
    bench::spinUntil([&] { return !where->list()->shown().isEmpty(); });
    int picked = 0;
    for (const Campaign &c : wizard.shownCampaigns()) {
        if (c.platform != AdPlatform::meta || picked == 3)
            continue;
        wizard.toggleCampaign(c, true);
        ++picked;
    }
    bench::spinUntil([&] { return wizard.targets().size() == 18; });
    settle();
    QScrollBar *picksBar = where->picksArea()->verticalScrollBar();
    picksBar->setValue(picksBar->maximum());
    QImage target;
    for (auto _ : state) {
        if (removing) {
            const AddToCampaignsTarget pick = wizard.targets().at(9);
            wizard.removeTarget(pick.key());
            settle();
            paint(*where, target);
            state.PauseTiming();
            wizard.toggleAdGroup(pick.campaign, pick.adGroup);
            settle();
            state.ResumeTiming();
        } else {
            paint(*where, target);
        }
    }
    if (wizard.targets().size() != 18)
        state.SkipWithError("the picks did not come back");
    delete dialog;
}
BENCHMARK(BM_WherePickRemoval)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Publishing.

// One creative published to the ten ad sets of one Meta campaign in one account (one file
// prepared, one upload, ten paused ads) through the dialog, which then closes. range(0): 0 a
// 1 MiB image, 1 a 20 MiB video. Counters: the resident memory's growth at its peak during the
// run and after the dialog closed (over the resident size before it opened), and the longest
// the UI thread was held while the run went on.
void BM_PublishToTenAdSets(benchmark::State &state)
{
    const bool video = state.range(0) == 1;
    PublishFixture f(true);
    HostedCampaigns::Campaign c;
    c.externalId = QStringLiteral("900");
    c.name = QStringLiteral("Summer sale");
    for (int i = 0; i < 10; ++i)
        c.adSets << HostedCampaigns::AdSet{QStringLiteral("90%1").arg(i), QStringLiteral("Set %1").arg(i + 1), QStringLiteral("active"), {}, {}, {}};
    f.hosted.sync(c);
    const StudioAdCreative creative = video ? f.run(videoBytes(20 * 1024 * 1024), true) : f.run(noisyJpeg(1024 * 1024), false);

    double peakGrowth = 0;
    double afterGrowth = 0;
    double stall = 0;
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::processEvents();
        const double before = bench::residentMb();
        resetPeakResident();
        QPointer<AddToCampaignsDialog> dialog = f.open(creative);
        AddToCampaignsState &s = dialog->state();
        s.loadCampaigns();
        if (!spinFor([&] { return s.campaignsState() != AddToCampaignsState::Load::pending; })) {
            state.SkipWithError("the campaigns did not load");
            break;
        }
        s.toggleCampaign(s.allCampaigns().first(), true);
        if (!spinFor([&] { return s.targets().size() == 10; })) {
            state.SkipWithError("the ad sets were not picked");
            break;
        }
        s.toAdStep();
        if (!spinFor([&] {
                const auto setup = s.setups().find(AdPlatform::meta);
                return setup != s.setups().end() && setup->second.chosen.contains(QStringLiteral("act_1"))
                       && setup->second.chosen.at(QStringLiteral("act_1"));
            })) {
            state.SkipWithError("the page was not chosen");
            break;
        }
        s.link = QStringLiteral("https://shop.example.com/linen");
        settle();
        state.ResumeTiming();

        bench::StallWatch probe;
        s.publish(false);
        if (s.error()) {
            state.SkipWithError(qPrintable(*s.error()));
            break;
        }
        if (!spinFor([&] { return !s.publishing(); })) {
            state.SkipWithError("the run did not end");
            break;
        }
        stall = std::max(stall, probe.stopMs());

        state.PauseTiming();
        peakGrowth = std::max(peakGrowth, peakResidentMb() - before);
        if (s.headlineText() != QStringLiteral("All 10 ads created, paused")) {
            for (const QString &key : s.keys())
                if (const auto *p = s.progressOf(key); p && p->error)
                    failure = *p->error;
            failure = s.headlineText() + QStringLiteral(": ") + failure;
        }
        dialog->requestClose();
        // The dialog deletes itself later: as the event loop would, outside any nested loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dialog) {
            state.SkipWithError("the dialog did not close");
            break;
        }
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        f.hosted.forgetLastUpload();
        afterGrowth = bench::residentMb() - before;
        state.ResumeTiming();
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
    }
    state.counters["peak_growth_mb"] = peakGrowth;
    state.counters["after_close_mb"] = afterGrowth;
    state.counters["ui_stall_ms"] = stall;
    state.counters["uploads"] = double(f.hosted.calls().count(QStringLiteral("uploadAdCreative")));
    state.counters["ads"] = double(f.hosted.calls().count(QStringLiteral("publishAdFromManager")));
}
BENCHMARK(BM_PublishToTenAdSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Video previews.

// A short clip that plays (the test clip, H.264).
QByteArray playableClip()
{
    QFile clip(QStringLiteral(":/studio/loop_clip.mp4"));
    return clip.open(QIODevice::ReadOnly) ? clip.readAll() : QByteArray();
}

// Runs the event loop for a while, as the window would between two of the user's changes.
void runFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The Ad step of one creative picked into three Meta ad sets, its page chosen: each change (the
// call to action switched back and forth) and the half second after it. range(0): 0 an image,
// 1 a video whose preview plays. ui_stall_ms is the longest the UI thread was held.
void BM_AdStepChange(benchmark::State &state)
{
    const bool video = state.range(0) == 1;
    PublishFixture f;
    HostedCampaigns::Campaign c;
    c.externalId = QStringLiteral("900");
    c.name = QStringLiteral("Summer sale");
    for (int i = 0; i < 3; ++i)
        c.adSets << HostedCampaigns::AdSet{QStringLiteral("90%1").arg(i), QStringLiteral("Set %1").arg(i + 1), QStringLiteral("active"), {}, {}, {}};
    f.hosted.sync(c);
    const StudioAdCreative creative = video ? f.run(playableClip(), true) : f.run(StudioWorkspace::jpeg({1080, 1080}), false);
    QPointer<AddToCampaignsDialog> dialog = f.open(creative);
    AddToCampaignsState &s = dialog->state();
    s.loadCampaigns();
    if (!spinFor([&] { return s.campaignsState() != AddToCampaignsState::Load::pending; })) {
        state.SkipWithError("the campaigns did not load");
        return;
    }
    s.toggleCampaign(s.allCampaigns().first(), true);
    spinFor([&] { return s.targets().size() == 3; });
    s.toAdStep();
    if (!spinFor([&] {
            const auto setup = s.setups().find(AdPlatform::meta);
            return setup != s.setups().end() && setup->second.chosen.contains(QStringLiteral("act_1"))
                   && setup->second.chosen.at(QStringLiteral("act_1"));
        })) {
        state.SkipWithError("the page was not chosen");
        return;
    }
    if (video && !spinFor([&] {
            for (StudioVideoPlayer *player : dialog->adStep()->findChildren<StudioVideoPlayer *>())
                if (player->controller() && !player->controller()->frame().isNull())
                    return true;
            return false;
        })) {
        state.SkipWithError("the preview did not play");
        return;
    }
    runFor(300);
    const QList<CreativeCta> &ctas = CreativeCta::forPlatform(AdPlatform::meta);
    double stall = 0;
    int i = 0;
    for (auto _ : state) {
        bench::StallWatch probe;
        s.setCta(AdPlatform::meta, ctas.at(++i % 2).key);
        runFor(500);
        stall = std::max(stall, probe.stopMs());
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["players"] = double(dialog->findChildren<StudioVideoPlayer *>().size());
    delete dialog.data();
    runFor(200);
}
BENCHMARK(BM_AdStepChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);

// Three creatives published to the three ad sets of one Meta campaign (nine paused ads) through
// the dialog, from Publish to the dialog closed and gone: range(0) 0 three images, 1 three videos
// whose previews play in the header and the Publish list. ui_stall_ms is the longest the UI
// thread was held.
void BM_PublishThreeToThreeAdSets(benchmark::State &state)
{
    const bool video = state.range(0) == 1;
    PublishFixture f(true);
    HostedCampaigns::Campaign c;
    c.externalId = QStringLiteral("900");
    c.name = QStringLiteral("Summer sale");
    for (int i = 0; i < 3; ++i)
        c.adSets << HostedCampaigns::AdSet{QStringLiteral("90%1").arg(i), QStringLiteral("Set %1").arg(i + 1), QStringLiteral("active"), {}, {}, {}};
    f.hosted.sync(c);
    QList<StudioAdCreative> creatives;
    for (int i = 0; i < 3; ++i)
        creatives << (video ? f.run(playableClip(), true) : f.run(StudioWorkspace::jpeg({1080, 1080}), false));
    double stall = 0;
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<AddToCampaignsDialog> dialog = new AddToCampaignsDialog(&f.host, f.services(), creatives);
        dialog->open();
        AddToCampaignsState &s = dialog->state();
        s.loadCampaigns();
        spinFor([&] { return s.campaignsState() != AddToCampaignsState::Load::pending; });
        s.toggleCampaign(s.allCampaigns().first(), true);
        spinFor([&] { return s.targets().size() == 3; });
        s.toAdStep();
        if (!spinFor([&] {
                const auto setup = s.setups().find(AdPlatform::meta);
                return setup != s.setups().end() && setup->second.chosen.contains(QStringLiteral("act_1"))
                       && setup->second.chosen.at(QStringLiteral("act_1"));
            })) {
            state.SkipWithError("the page was not chosen");
            break;
        }
        s.link = QStringLiteral("https://shop.example.com/linen");
        runFor(500);
        state.ResumeTiming();

        bench::StallWatch probe;
        s.publish(false);
        if (s.error()) {
            state.SkipWithError(qPrintable(*s.error()));
            break;
        }
        if (!spinFor([&] { return !s.publishing(); })) {
            state.SkipWithError("the run did not end");
            break;
        }
        runFor(300);
        if (s.headlineText() != QStringLiteral("All 9 ads created, paused"))
            failure = s.headlineText();
        dialog->requestClose();
        // No event loop runs a benchmark: what deleteLater() left is sent here, as the window's
        // loop sends it, and the teardown counts in the stall.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runFor(500);
        stall = std::max(stall, probe.stopMs());
        if (dialog) {
            state.SkipWithError("the dialog did not close");
            break;
        }
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
    }
    state.counters["ui_stall_ms"] = stall;
}
BENCHMARK(BM_PublishThreeToThreeAdSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    process_memory::returnLargeBlocksToSystem(); // as the program starts
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
