// Campaign creation: opening the sheet to its first painted frame (beside the window painted
// without it), a keystroke in an ad set's name to the repainted header and rail with 20 ad sets,
// a 500-row targeting answer to the painted panel (beside a QListWidget of the same rows),
// preparing a 22 MB video for upload (the longest stretch the UI thread could not run, and the
// time), and a 24-megapixel JPEG from the file chooser to its painted preview.
#include "bench/bench_support.h"
#include "tests/features/campaigns/campaign_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"

#include "src/core/async/release_on_worker.h"
#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/core/platform/process_memory.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/screens/create_campaign_parts.h"
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/features/campaigns/screens/creative_composer.h"
#include "src/features/campaigns/screens/targeting_picker.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void paint(QWidget &widget, QImage &target)
{
    if (target.size() != widget.size())
        target = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

// A key typed into a field the way the keyboard delivers it.
void type(QWidget *field, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// Noise over gradients, so the JPEG costs what a photograph costs to decode.
QByteArray photoJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28);
            row[x] = qRgb(200 + (n & 0x1F), (y * 120 / size.height() + n) & 0xFF, (x * 120 / size.width() + n) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct SheetFixture : CampaignWorkspace {
    HostedCampaigns hosted{*serverDb, QStringLiteral("p1")};
    CampaignActionService actions{*fb};
    CreativeService creatives{*fb};
    IntegrationService integrations{*fb, *auth};
    QWidget host;

    SheetFixture()
    {
        hosted.playOn(server->registry());
        host.resize(1280, 820);
        host.show();
    }

    CreateCampaignWizard *open()
    {
        CreateCampaignServices services{actions, creatives, integrations};
        services.notice = [](QWidget *, const QString &, int) {};
        auto *wizard = new CreateCampaignWizard(&host, services, QStringLiteral("p1"), AdPlatform::meta);
        wizard->open();
        return wizard;
    }

    // Open with the slide finished: the sheet at its place.
    CreateCampaignWizard *openSettled()
    {
        CreateCampaignWizard *wizard = open();
        const int x = host.width() - wizardSheetWidth(host.width());
        bench::spinUntil([&] { return wizard->sheet()->x() == x; });
        return wizard;
    }
};

// The window the sheet opens over, painted without it: the baseline of the first frame.
void BM_WindowFrameWithoutSheet(benchmark::State &state)
{
    SheetFixture f;
    QImage target;
    for (auto _ : state)
        paint(f.host, target);
}
BENCHMARK(BM_WindowFrameWithoutSheet)->Unit(benchmark::kMillisecond);

// From "New campaign" to the first frame: the sheet built and opened, the window painted with
// it, and the sheet's own content painted (its first frame starts at the window's edge, so its
// content is painted too, where the slide shows it next).
void BM_OpenSheetToFirstFrame(benchmark::State &state)
{
    SheetFixture f;
    QImage window;
    QImage sheet;
    for (auto _ : state) {
        CreateCampaignWizard *wizard = f.open();
        QCoreApplication::sendPostedEvents(); // layout requests, as the event loop runs them before painting
        paint(f.host, window);
        paint(*wizard->sheet(), sheet);
        state.PauseTiming();
        delete wizard;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_OpenSheetToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke in the focused ad set's name, with 20 ad sets in the rail, to the repainted
// header and rail.
void BM_NameKeystrokeWith20AdSets(benchmark::State &state)
{
    SheetFixture f;
    CreateCampaignWizard *wizard = f.openSettled();
    while (wizard->flow().draft().adSets.size() < 20)
        wizard->flow().addAdSet();
    wizard->flow().focusAdSet(QStringLiteral("as_1"));
    QCoreApplication::processEvents();
    auto *audience = qobject_cast<AudienceEditor *>(wizard->currentEditor());
    if (!audience || wizard->rail()->items().size() < 40) {
        state.SkipWithError("the ad set's editor or the rail's rows are missing");
        return;
    }
    QLineEdit *name = audience->nameField()->lineEdit();
    name->setFocus();
    name->end(false);
    QImage header;
    QImage rail;
    int i = 0;
    for (auto _ : state) {
        if (++i % 2)
            type(name, Qt::Key_A, QStringLiteral("a"));
        else
            type(name, Qt::Key_Backspace, {});
        QCoreApplication::sendPostedEvents();
        paint(*wizard->header(), header);
        paint(*wizard->rail(), rail);
    }
    if (!wizard->header()->titleText().contains(name->text()))
        state.SkipWithError("the header does not show the typed name");
    state.counters["rail_rows"] = double(wizard->rail()->items().size());
    delete wizard;
}
BENCHMARK(BM_NameKeystrokeWith20AdSets)->Unit(benchmark::kMillisecond);

// ---- Targeting.

class Gate : public QObject {
    Q_OBJECT
signals:
    void release();
};

// Answers every search with 500 interests, each held until the benchmark releases it.
class HeldSearches : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;
    QPointer<Gate> waiting;

    static QVariantMap answer()
    {
        QVariantList rows;
        for (int i = 0; i < 500; ++i)
            rows << QVariantMap{{QStringLiteral("id"), QString::number(6'003'000 + i)},
                                {QStringLiteral("name"), QStringLiteral("Running shoes %1").arg(i)},
                                {QStringLiteral("type"), QStringLiteral("interests")},
                                {QStringLiteral("path"), QVariantList{QStringLiteral("Interests"), QStringLiteral("Sports"), QStringLiteral("Running")}},
                                {QStringLiteral("audienceSizeLower"), 1'200'000 + i * 1000},
                                {QStringLiteral("audienceSizeUpper"), 1'500'000 + i * 1000}};
        return {{QStringLiteral("results"), rows}};
    }

protected:
    QCoro::Task<QVariant> callFunction(QString, QVariantMap, std::chrono::milliseconds) override
    {
        // On the heap: the benchmark deletes it once its signal has returned.
        auto *gate = new Gate;
        waiting = gate;
        static const QVariantMap reply = answer();
        co_await qCoro(gate, &Gate::release);
        co_return reply;
    }
};

// The answer's rows in a stock list: the baseline.
void BM_TargetingRowsInQListWidget(benchmark::State &state)
{
    const QVariantList rows = HeldSearches::answer().value(QStringLiteral("results")).toList();
    QListWidget list;
    list.resize(520, 420);
    list.show();
    QImage target;
    for (auto _ : state) {
        list.clear();
        for (const QVariant &row : rows) {
            const QVariantMap m = row.toMap();
            list.addItem(m.value(QStringLiteral("name")).toString() + QStringLiteral("\nInterests · Sports › Running · 1.2M–1.5M"));
        }
        QCoreApplication::sendPostedEvents();
        paint(list, target);
    }
}
BENCHMARK(BM_TargetingRowsInQListWidget)->Unit(benchmark::kMillisecond);

// From the server's answer of 500 rows to the painted picker with its open panel.
void BM_TargetingAnswerToPaintedPanel(benchmark::State &state)
{
    CampaignWorkspace ws;
    HeldSearches actions(*ws.fb);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *picker = new TargetingPicker(actions, {.projectId = QStringLiteral("p1"), .platform = AdPlatform::meta, .selected = {}}, &host);
    column->addWidget(picker);
    column->addStretch();
    host.resize(520, 620);
    host.show();
    picker->debounceTimer()->setInterval(0);
    QImage target;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A letter typed after "run " (the field answers the user's edits only).
        QLineEdit *line = picker->searchField()->lineEdit();
        line->setText(QStringLiteral("run "));
        line->end(false);
        const QChar letter(u'a' + (++i % 26));
        type(line, Qt::Key_A + (letter.unicode() - u'a'), QString(letter));
        bench::spinUntil([&] { return !actions.waiting.isNull(); });
        state.ResumeTiming();
        Gate *gate = actions.waiting;
        actions.waiting = nullptr;
        emit gate->release();
        gate->deleteLater();
        bench::spinUntil([&] { return !picker->isSearching(); });
        QCoreApplication::sendPostedEvents();
        paint(host, target);
    }
    if (picker->results().size() != 500)
        state.SkipWithError("the answer did not show");
}
BENCHMARK(BM_TargetingAnswerToPaintedPanel)->Unit(benchmark::kMillisecond);

// ---- Files.

struct FileFixture {
    QTemporaryDir dir;
    QString path;

    FileFixture(const QString &name, const QByteArray &bytes) : path(dir.filePath(name))
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
};

// The file chooser answering with `path` (its coroutine takes what it needs by value).
CreativeService::FilePicker answerWith(const QString &path)
{
    return [path](QString, QStringList) {
        return [](QString chosen) -> QCoro::Task<std::optional<QString>> { co_return chosen; }(path);
    };
}

QByteArray videoBytes(qint64 size)
{
    // An MP4's first box, then bytes that do not compress; only the name and size matter here.
    QByteArray bytes("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom", 24);
    bytes.reserve(size);
    quint32 seed = 99;
    while (bytes.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        bytes.append(char(seed >> 24));
    }
    return bytes;
}

QCoro::Task<> prepareVideo(CreativeService &service, bool upload, bool *done, QString *error)
{
    try {
        std::optional<PickedCreative> file = co_await service.pick(QStringLiteral("video"), QStringLiteral("traffic"), AdPlatform::meta);
        if (!file)
            throw CreativeException(QStringLiteral("nothing picked"));
        if (upload) {
            const QVariantMap extras;
            const UploadedCreative asset = co_await service.upload(QStringLiteral("act_1"), extras, *file, QStringLiteral("Clip"),
                                                                   QStringLiteral("traffic"), AdPlatform::meta, QStringLiteral("p1"));
            benchmark::DoNotOptimize(asset.assetId);
        } else {
            QString base64 = co_await CreativeService::encodeBase64(file->bytes);
            benchmark::DoNotOptimize(base64.size());
            // As the upload does once its request is sent: the text goes on a worker.
            releaseOnWorker(std::move(base64));
        }
        // The sheet's draft keeps the file until it closes; here it ends with the round.
        releaseOnWorker(std::move(*file));
    } catch (const CreativeException &e) {
        *error = e.message();
    }
    *done = true;
}

// The video read, checked and encoded for the request (state.range(0) == 0), or also sent to
// the local server and answered (1); ui_stall_ms is the longest the UI thread was held.
void BM_PrepareVideoForUpload(benchmark::State &state)
{
    static const QByteArray bytes = videoBytes(22'000'000);
    FileFixture file(QStringLiteral("clip.mp4"), bytes);
    SheetFixture f;
    CreativeService service(*f.fb, answerWith(file.path));
    double stall = 0;
    for (auto _ : state) {
        bench::StallWatch probe;
        bool done = false;
        QString error;
        prepareVideo(service, state.range(0) == 1, &done, &error);
        bench::spinUntil([&] { return done; });
        stall = std::max(stall, probe.stopMs());
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_PrepareVideoForUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

// Answers the destinations with one Page, so the composer settles without a server.
class OnePage : public CreativeService {
public:
    using CreativeService::CreativeService;

protected:
    QCoro::Task<QVariant> callFunction(QString, QVariantMap, std::chrono::milliseconds) override
    {
        co_return QVariantMap{{QStringLiteral("pages"), QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("page-1")},
                                                                                 {QStringLiteral("name"), QStringLiteral("Acme")}}}}};
    }
};

// The preview's pixel at its centre is the photo's (red) rather than the empty tile's.
bool previewPainted(CreativeComposer &composer, QImage &target)
{
    QWidget *preview = composer.findChild<QWidget *>(QStringLiteral("creative-file-preview"));
    if (!preview)
        return false;
    for (QWidget *child : preview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->minimumSize() == QSize(48, 48) && child->maximumSize() == QSize(48, 48)) {
            paint(*child, target);
            const QColor centre = target.pixelColor(24, 24);
            return centre.red() > 180 && centre.green() < 150;
        }
    }
    return false;
}

const QByteArray &photo24mp()
{
    static const QByteArray jpeg = photoJpeg({4900, 4900});
    return jpeg;
}

// The photo decoded in full and scaled to the preview's size, on this thread: the work a
// preview took before it was decoded at about its own size.
void BM_PhotoDecodedInFull(benchmark::State &state)
{
    for (auto _ : state) {
        const safe_url::ImageFetchResult decoded = safe_url::decodeImage(photo24mp(), 40'000'000);
        const QImage preview = decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   .scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(preview.constBits());
    }
}
BENCHMARK(BM_PhotoDecodedInFull)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 24-megapixel JPEG from the file chooser's answer to its painted preview in the composer.
void BM_PhotoToPreview(benchmark::State &state)
{
    const QByteArray &jpeg = photo24mp();
    FileFixture file(QStringLiteral("photo.jpg"), jpeg);
    CampaignWorkspace ws;
    OnePage service(*ws.fb, answerWith(file.path));
    AdCreativeDraft draft;
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *composer = new CreativeComposer({.draft = [&draft] { return &draft; }, .service = &service, .projectId = QStringLiteral("p1"),
                                           .objective = QStringLiteral("traffic"), .accountId = QStringLiteral("act_1")},
                                          &host);
    column->addWidget(composer);
    host.resize(760, 900);
    host.show();
    bench::spinUntil([&] { return !composer->isLoadingDestinations(); });
    QImage thumb;
    QImage window;
    for (auto _ : state) {
        state.PauseTiming();
        composer->removeFile();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        composer->pickFile();
        bench::spinUntil([&] { return composer->mediaError() || previewPainted(*composer, thumb); });
        paint(host, window);
        if (composer->mediaError()) {
            state.SkipWithError(qPrintable(*composer->mediaError()));
            break;
        }
    }
    state.counters["jpeg_mb"] = double(jpeg.size()) / 1e6;
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_PhotoToPreview)->Unit(benchmark::kMillisecond)->Iterations(10);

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

#include "bench_campaign_creation.moc"
