/*
 * Checks how a finished studio run becomes a campaign creative, and how a stored creative is saved
 * to disk, against a local server held in one shared workspace. Most of the server-backed cases
 * store a run, read it back as a StudioJob, hand it to buildStudioPick and check the file, the
 * source record or the error sentence that comes back. The workspace origin, the HTTP client
 * factory and the fetch timeout are process-wide settings, so the cases that change one set it
 * back afterwards. The remaining cases feed plain values to the naming, ratio and error-sentence
 * functions and need no stored run.
 */
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"

#include "tests/features/studio/hosted_studio_runs.h"

#include "src/core/net/safe_url.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/services/studio_creative_source.h"
#include "src/features/studio/widgets/studio_download.h"

#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

// saveFailureSentences_data() passes this struct through a QTest column, and QTest stores column
// values by their meta type. The macro has to stand outside the anonymous namespace below.
Q_DECLARE_METATYPE(StudioSaveTarget)

namespace {

// Holds one of two results: a pick with an empty error, or no pick and the service's own message.
// Tests check the pick first and print the error if it is absent.
struct Outcome {
    std::optional<StudioCreativePick> pick;
    QString error;
};
} // namespace

// QTest runs the private slots in the order they are declared, initTestCase() first and
// cleanupTestCase() last. A slot ending in _data fills the table for the slot of the same name,
// which then runs once per row. The helpers further down are not slots, so QTest doesn't run them
// as tests.
class TestStudioCreativeSource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileNames_data();
    void fileNames();
    void ratiosPerPlatform_data();
    void ratiosPerPlatform();
    void seededLibraryClearsEachPlatform_data();
    void seededLibraryClearsEachPlatform();
    void cleanImage();
    void burnedInImageReusesTheStoredComposite();
    void videoKeepsItsOwnFrame();
    void downloadFailures_data();
    void downloadFailures();
    void eachPickMakesItsOwnClient();
    void saveToFile_data();
    void saveToFile();
    void saveFailureSentences_data();
    void saveFailureSentences();

private:
    // Reads the document anew on each call. A StudioJob held in a variable doesn't show what a
    // later pick stored, so tests call this again to see a new composite.
    StudioJob job(const QString &id) const
    {
        return StudioJob::fromMap(id, m_ws->serverDb->doc(QStringLiteral("studio_jobs/") + id).getNow().data());
    }
    // Waits for the pick and turns a StudioServiceException into an Outcome; other exceptions pass
    // through to the test. Without an explicit output the run's first one is used. The argument of
    // value_or is evaluated even when an output is given, so the run must have at least one output
    // either way.
    Outcome pick(const StudioJob &run, const StudioTextLayer &layer, StudioRatio ratio, bool withCopy,
                 std::optional<StudioJobOutput> output = std::nullopt)
    {
        try {
            return {awaitTask(buildStudioPick(run, layer, output.value_or(run.outputs.first()), ratio, *m_ws->service, withCopy)), {}};
        } catch (const StudioServiceException &e) {
            return {std::nullopt, e.message()};
        }
    }
    static StudioTextLayer sale()
    {
        StudioTextLayer layer;
        // The spaces around the text are deliberate: the burn-in test expects "Summer sale"
        // without them, both in the source record and in the stored composite.
        layer.headline = s("  Summer sale ");
        return layer;
    }
    std::unique_ptr<StudioWorkspace> m_ws;
};

void TestStudioCreativeSource::initTestCase()
{
    m_ws = std::make_unique<StudioWorkspace>();
    // The origin is known only once the workspace has its server, so this comes second. Picks
    // download from that server; an address on a different host is refused, as the "address
    // elsewhere" row checks.
    safe_url::setWorkspaceOrigin(QUrl(m_ws->server->origin()));
}

void TestStudioCreativeSource::cleanupTestCase()
{
    // Puts the process-wide settings back before the workspace goes, so none of them outlives the
    // server it was set up for. This also covers a test that stopped at a failed check before its
    // own reset.
    setStudioHttpClient({});
    setStudioCreativeFetchTimeout(kStudioCreativeFetchTimeout);
    safe_url::setWorkspaceOrigin(QUrl());
    m_ws.reset();
}

void TestStudioCreativeSource::fileNames_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("expected");
    // The index counts from 0 while the name counts from 1, and the ratio's colon becomes an x, so
    // index 1 with 16:9 gives v2-16x9. The dot in 1.91:1 stays. The explicit qint64 is needed
    // because QTest checks each value against its column's type, and a plain 0 is an int.
    QTest::newRow("first, 9:16 with copy") << qint64(0) << s("9:16") << true << false << s("studio-abc-v1-9x16-copy.jpg");
    QTest::newRow("first, 1.91:1 clean") << qint64(0) << s("1.91:1") << false << false << s("studio-abc-v1-1.91x1.jpg");
    QTest::newRow("second video, 16:9") << qint64(1) << s("16:9") << false << true << s("studio-abc-v2-16x9.mp4");
}

void TestStudioCreativeSource::fileNames()
{
    QFETCH(qint64, index);
    QFETCH(QString, ratio);
    QFETCH(bool, copy);
    QFETCH(bool, video);
    QFETCH(QString, expected);
    QCOMPARE(studioCreativeFileName(s("abc"), index, ratio, copy, video), expected);
}

void TestStudioCreativeSource::ratiosPerPlatform_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QStringList>("expected");
    // Order is part of the expectation, since the lists are compared element by element.
    // seededLibraryClearsEachPlatform() walks the same list and takes the first ratio that fits,
    // so a reordering changes which cut is made there.
    QTest::newRow("meta") << AdPlatform::meta << QStringList{s("4:5"), s("1:1"), s("9:16"), s("1.91:1")};
    QTest::newRow("google") << AdPlatform::google << QStringList{s("1.91:1"), s("1:1")};
    QTest::newRow("tiktok") << AdPlatform::tiktok << QStringList{s("9:16")};
    QTest::newRow("pinterest") << AdPlatform::pinterest << QStringList{s("2:3"), s("1:1"), s("9:16")};
    QTest::newRow("linkedin") << AdPlatform::linkedin << QStringList{s("1:1"), s("1.91:1")};
    // A platform with no ratios gives an empty list, not an error.
    QTest::newRow("shopify") << AdPlatform::shopify << QStringList{};
}

void TestStudioCreativeSource::ratiosPerPlatform()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const StudioRatio r : studioRatiosFor(platform))
        got << aspectLabel(r);
    QCOMPARE(got, expected);
    // Stated apart from the table, so the rule still holds if someone adds 16:9 to a row's
    // expected list.
    QVERIFY(!got.contains(s("16:9")));
}

void TestStudioCreativeSource::seededLibraryClearsEachPlatform_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("master");
    // Four platforms with two image masters each, plus the four video rows below, make 12 rows.
    for (const AdPlatform p : {AdPlatform::meta, AdPlatform::google, AdPlatform::pinterest, AdPlatform::linkedin}) {
        QTest::addRow("%s, 1:1 image", qPrintable(toWire(p))) << p << s("image") << s("1:1");
        QTest::addRow("%s, 4:5 edit", qPrintable(toWire(p))) << p << s("edit") << s("4:5");
    }
    // Google takes no video file; TikTok takes nothing else.
    for (const AdPlatform p : {AdPlatform::meta, AdPlatform::tiktok, AdPlatform::pinterest, AdPlatform::linkedin})
        QTest::addRow("%s, 9:16 video", qPrintable(toWire(p))) << p << s("video") << s("9:16");
}

void TestStudioCreativeSource::seededLibraryClearsEachPlatform()
{
    // What the seeding tool writes is published as the wizard publishes it: the platform's first
    // ratio this server can cut, the file checked against the platform's floors.
    QFETCH(AdPlatform, platform);
    QFETCH(QString, mode);
    QFETCH(QString, master);
    // The function runs once per row, but the library is written only on the first and its ids are
    // kept for the rest. Every row therefore picks from the same runs.
    static QStringList ids;
    if (ids.isEmpty()) {
        QFile clip(s(":/studio/vertical_clip.mp4"));
        QVERIFY(clip.open(QIODevice::ReadOnly));
        ids = hosted_studio::writeLibraryRuns(*m_ws->serverDb, m_ws->dir.filePath(s("files")), m_ws->server->origin(), s("o1"),
                                              s("p1"), 7, QDateTime::currentDateTime(), clip.readAll());
    }
    std::optional<StudioJob> run;
    for (const QString &id : std::as_const(ids)) {
        // Mode and ratio are optional, so both are tested before they are read. The loop doesn't
        // stop at a match: if several runs fit the row, the last one in the list is used.
        const StudioJob candidate = job(id);
        if (candidate.status == s("succeeded") && candidate.mode && toWire(*candidate.mode) == mode && candidate.ratio
            && aspectLabel(*candidate.ratio) == master)
            run = candidate;
    }
    QVERIFY(run);
    // The master's own ratio is the fallback when each of the platform's ratios would need
    // extending. For the video rows the choice doesn't alter the file, because a video goes out in
    // its master ratio, as videoKeepsItsOwnFrame() checks.
    StudioRatio ratio = *run->ratio;
    for (const StudioRatio r : studioRatiosFor(platform))
        if (StudioCatalog::adaptMethod(*run->ratio, r, StudioMode::image) != AdaptMethod::extend) {
            ratio = r;
            break;
        }
    const Outcome out = pick(*run, StudioTextLayer{}, ratio, false);
    QVERIFY2(out.pick, qPrintable(out.error));
    const PickedCreative &file = out.pick->file;
    // The check uses the size, duration, format and dimensions reported by the pick itself, so a
    // wrong value there fails here just as an unsuitable file does.
    const CreativeValidation fits = CreativeSpecs::validateAsset(file.bytes.size(), file.durationMs, file.format, file.height,
                                                                 file.mimeType, s("awareness"), platform, file.width);
    QVERIFY2(fits.ok(), qPrintable(fits.errors.join(u'\n')));
}

void TestStudioCreativeSource::cleanImage()
{
    const QString id = m_ws->addRun(s("p1"), s("o1"), {1080, 1080});
    const StudioJob run = job(id);
    // Asked to burn in with nothing to burn: the clean cut goes.
    const Outcome out = pick(run, StudioTextLayer{}, StudioRatio::portrait, true);
    QVERIFY2(out.pick, qPrintable(out.error));
    const PickedCreative &file = out.pick->file;
    QCOMPARE(file.fileName, QStringLiteral("studio-%1-v1-4x5.jpg").arg(id));
    QCOMPARE(file.mimeType, s("image/jpeg"));
    QCOMPARE(file.format, s("image"));
    // The 4:5 cut of a 1080 × 1080 master keeps the full height and narrows the width: 1080 × 4 /
    // 5 = 864.
    QCOMPARE(file.width, 864);
    QCOMPARE(file.height, 1080);
    QVERIFY(!file.durationMs);
    // Decoding the bytes proves that the reported width and height describe the real picture.
    QImage decoded;
    QVERIFY(decoded.loadFromData(file.bytes));
    QCOMPARE(decoded.size(), QSize(864, 1080));
    QCOMPARE(out.pick->source.jobId, id);
    QCOMPARE(out.pick->source.index, 0);
    QCOMPARE(out.pick->source.ratio, s("4:5"));
    // The source records what was done, not what was asked: copy was requested, but with an empty
    // layer none was burned in. The file name above lacks "-copy" for the same reason.
    QVERIFY(!out.pick->source.withCopy);
    QVERIFY(out.pick->source.headline.isEmpty());
}

// Makes three picks of one run: the first renders and stores a composite, the second has the same
// text and must reuse it, the third has new text and must replace it.
void TestStudioCreativeSource::burnedInImageReusesTheStoredComposite()
{
    const QString id = m_ws->addRun(s("p1"), s("o1"), {1080, 1080});
    const Outcome first = pick(job(id), sale(), StudioRatio::square, true);
    QVERIFY2(first.pick, qPrintable(first.error));
    QCOMPARE(first.pick->file.fileName, QStringLiteral("studio-%1-v1-1x1-copy.jpg").arg(id));
    QCOMPARE(first.pick->file.mimeType, s("image/jpeg"));
    QVERIFY(first.pick->source.withCopy);
    QCOMPARE(first.pick->source.headline, s("Summer sale"));
    // The composite was saved to the run's document during the pick, so the run is read again
    // before looking for it.
    const StudioJob saved = job(id);
    const StudioCompositeEntry stored = saved.outputs.first().composites.value(s("1:1"));
    // sale() builds a new layer here, so the keys agree only if they come from the layer's content
    // and ratio and not from the particular object.
    QCOMPARE(stored.key, sale().keyFor(StudioRatio::square));
    QCOMPARE(stored.headline, s("Summer sale"));

    // The same layer again: the stored composite is downloaded, nothing new is saved.
    const Outcome again = pick(saved, sale(), StudioRatio::square, true);
    QVERIFY2(again.pick, qPrintable(again.error));
    QCOMPARE(again.pick->file.bytes, first.pick->file.bytes);
    // Equal bytes alone could come from rendering the same text twice. The unchanged address shows
    // that no second composite was stored.
    QCOMPARE(job(id).outputs.first().composites.value(s("1:1")).url, stored.url);

    // Another text: a new composite replaces it.
    StudioTextLayer other = sale();
    other.headline = s("Winter sale");
    const Outcome changed = pick(job(id), other, StudioRatio::square, true);
    QVERIFY2(changed.pick, qPrintable(changed.error));
    // Composites are held by ratio label, so the new text takes over the "1:1" entry and the
    // address there changes.
    QVERIFY(job(id).outputs.first().composites.value(s("1:1")).url != stored.url);
    QCOMPARE(changed.pick->source.headline, s("Winter sale"));
}

void TestStudioCreativeSource::videoKeepsItsOwnFrame()
{
    // These 4096 bytes are not a playable video. The pick has to pass them through without
    // decoding, and the comparison below expects exactly the same bytes.
    const QString url = server::FileStore::urlFor(m_ws->server->origin(), m_ws->server->files()->put(QByteArray(4096, 'v')));
    const cloud::DocumentReference ref = m_ws->serverDb->collection(s("studio_jobs")).doc();
    ref.setNow({{s("orgId"), s("o1")},
                {s("projectId"), s("p1")},
                {s("status"), s("succeeded")},
                {s("mode"), s("video")},
                {s("aspectRatio"), s("9:16")},
                {s("duration"), 8},
                {s("outputs"), QVariantList{QVariantMap{{s("index"), 0}, {s("status"), s("succeeded")}, {s("url"), url},
                                                        {s("contentType"), s("video/mp4")}, {s("width"), 720}, {s("height"), 1280}}}}});
    // Asked for a square with copy: the video goes in its 9:16 master, untouched and clean.
    const Outcome out = pick(job(ref.id()), sale(), StudioRatio::square, true);
    QVERIFY2(out.pick, qPrintable(out.error));
    QCOMPARE(out.pick->file.fileName, QStringLiteral("studio-%1-v1-9x16.mp4").arg(ref.id()));
    QCOMPARE(out.pick->file.format, s("video"));
    QCOMPARE(out.pick->file.mimeType, s("video/mp4"));
    // The run stores a duration of 8 seconds and the file reports milliseconds: 8 × 1000 = 8000.
    QCOMPARE(out.pick->file.durationMs, 8000);
    QCOMPARE(out.pick->file.bytes, QByteArray(4096, 'v'));
    QCOMPARE(out.pick->source.ratio, s("9:16"));
    QVERIFY(!out.pick->source.withCopy);
    QVERIFY(out.pick->source.headline.isEmpty());
    // Another frame for a video still needs the hosted service.
    QString refused;
    // If no exception comes, refused stays empty and the check after the block fails, so a silent
    // success is caught as well.
    try {
        awaitTask(m_ws->service->prepareCreative(0, ref.id(), s("1:1")));
    } catch (const StudioServiceException &e) {
        refused = e.message();
    }
    QVERIFY2(refused.startsWith(s("Cutting a video to another ratio")), qPrintable(refused));
}

void TestStudioCreativeSource::downloadFailures_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("logged"); // the fetch's own words, kept for the log only
    // The logged text is matched only from its start. The server's port differs from run to run,
    // so the expected address stops right after the colon.
    QTest::newRow("missing file") << s("404") << s("Couldn’t fetch the creative (404).")
                                  << s("The server answered 404 for http://127.0.0.1:");
    QTest::newRow("stalled host") << s("stall") << s("The creative took too long to download. Try again in a moment.")
                                  << s("The download took too long: http://127.0.0.1:");
    QTest::newRow("address elsewhere") << s("elsewhere") << s("Couldn’t fetch the creative: Brisko doesn’t download from its address.")
                                       << s("This address cannot be downloaded: http://192.168.1.20/creative.jpg");
    QTest::newRow("host gone") << s("gone") << s("Couldn’t fetch the creative. Check your connection and try again.")
                               << s("The download failed: ");
}

// The composite placed in the output has the same key as the layer being picked, so the pick
// downloads it instead of rendering a new one. The altered output is handed straight to pick() and
// the stored run stays as it was.
void TestStudioCreativeSource::downloadFailures()
{
    QFETCH(QString, which);
    QFETCH(QString, sentence);
    QFETCH(QString, logged);
    const QString id = m_ws->addRun(s("p1"), s("o1"), {1080, 1080});
    StudioJob run = job(id);
    StudioJobOutput output = run.outputs.first();
    // The download goes to a stored composite of the same layer, which points where the row says.
    QString address = m_ws->server->origin() + s("/files/ffffffffffffffffffffffffffffffff");
    // In the stall and gone rows only the workspace origin is moved to this server's port; the
    // composite's address is left alone. Those rows expect a timeout and a refused connection
    // instead of a 404, so they depend on the fetch following the workspace origin.
    QTcpServer silent;
    if (which == s("stall")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
        // The server accepts connections but never replies, so only the timeout can end the fetch.
        // 300 ms keeps the row short.
        setStudioCreativeFetchTimeout(std::chrono::milliseconds(300));
    } else if (which == s("elsewhere")) {
        address = s("http://192.168.1.20/creative.jpg");
    } else if (which == s("gone")) {
        // A workspace origin whose port nobody listens on any more: the connection is refused.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // The port must be read before close(), because a server that isn't listening reports port
        // 0.
        safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
        silent.close();
    }
    output.composites.insert(s("1:1"), StudioCompositeEntry{s("Summer sale"), sale().keyFor(StudioRatio::square), address});
    // Has to be set up before the pick that logs the warning. QTest also fails the row if the
    // message never arrives, so this checks the log text too. The expected words are escaped
    // because addresses contain dots.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[studio\\] the creative could not be downloaded: ")
                                                          + QRegularExpression::escape(logged)));
    const Outcome out = pick(run, sale(), StudioRatio::square, true, output);
    // Restored before the checks: a failed check returns from the function at once and would leave
    // the following rows with the wrong origin and a 300 ms limit.
    safe_url::setWorkspaceOrigin(QUrl(m_ws->server->origin()));
    setStudioCreativeFetchTimeout(kStudioCreativeFetchTimeout);
    QVERIFY(!out.pick);
    QCOMPARE(out.error, sentence);
}

// Counts calls to the client factory over two picks, one clean and one with text. A total of 2
// means that neither a shared client nor an extra one was made.
void TestStudioCreativeSource::eachPickMakesItsOwnClient()
{
    int made = 0;
    setStudioHttpClient([&made] {
        ++made;
        return std::make_unique<QNetworkAccessManager>();
    });
    const QString id = m_ws->addRun(s("p1"), s("o1"), {1080, 1080});
    QVERIFY(pick(job(id), StudioTextLayer{}, StudioRatio::square, false).pick);
    QVERIFY(pick(job(id), sale(), StudioRatio::square, true).pick);
    // The factory refers to the local counter, so it must be removed before this function returns.
    setStudioHttpClient({});
    QCOMPARE(made, 2);
}

void TestStudioCreativeSource::saveToFile_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("logged"); // the file's or the fetch's own words, for the log only
    // The logged column holds regular expressions here, unlike in downloadFailures_data(), so that
    // .* can stand for the temporary folder's path. The saved row leaves it empty and no warning
    // is expected.
    QTest::newRow("saved") << s("saved") << s("Saved creative.jpg") << QString();
    QTest::newRow("folder gone") << s("folder gone") << s("Couldn’t save the file: its folder no longer exists. Choose another folder.")
                                 << s("^\\[studio\\] saving the download failed: .*/gone/creative.jpg");
    QTest::newRow("a folder by that name") << s("a folder") << s("Couldn’t save the file: a folder has that name. Choose another name.")
                                           << s("^\\[studio\\] saving the download failed: .*/taken.jpg");
    QTest::newRow("file no longer stored") << s("missing") << s("Couldn’t download the creative: its file is no longer stored. Generate it again to download it.")
                                           << s("^\\[studio\\] download failed: The server answered 404 for http://127.0.0.1:");
}

// A stored creative downloaded through the save dialog: written where the user picked, or a
// sentence saying what to do; the file's and the fetch's own words go to the log only.
void TestStudioCreativeSource::saveToFile()
{
    QFETCH(QString, which);
    QFETCH(QString, notice);
    QFETCH(QString, logged);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Made for every row, though only "a folder" aims at it. Being a directory, it isn't counted
    // by the file listing at the end. The folder "gone" is never created, which is what its row
    // relies on.
    QVERIFY(QDir(folder.path()).mkdir(s("taken.jpg")));
    const QString id = m_ws->addRun(s("p1"), s("o1"), {1080, 1080});
    QString address = job(id).outputs.first().url.value();
    if (which == s("missing"))
        address = m_ws->server->origin() + s("/files/ffffffffffffffffffffffffffffffff");
    const QString path = which == s("folder gone") ? folder.filePath(s("gone/creative.jpg"))
                         : which == s("a folder") ? folder.filePath(s("taken.jpg"))
                                                  : folder.filePath(s("creative.jpg"));
    QWidget window;
    window.show();
    QStringList notices;
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    // The callback collects the notices, so the test can compare the wording and see that there
    // was exactly one.
    studioDownload(&window, address, s("creative.jpg"), [&notices](QWidget *, const QString &text, int) { notices << text; });
    QFileDialog *dialog = nullptr;
    // The dialog is looked up by object name and polled for, since it need not exist yet when
    // studioDownload() returns.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<QFileDialog *>(s("studio-download-dialog"))), 60000);
    dialog->selectFile(path);
    // QFileDialog makes done() protected while QDialog has it public, hence the cast. The call is
    // virtual and still reaches the file dialog's own version.
    static_cast<QDialog *>(dialog)->done(QDialog::Accepted); // as the dialog's Save button does, without its questions
    QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{notice}, 60000);
    QFile saved(folder.filePath(s("creative.jpg")));
    QCOMPARE(saved.exists(), which == s("saved"));
    if (saved.exists()) {
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file must decode to the full 1080 × 1080 of the run, which shows that the
        // download is neither cut short nor resized.
        QCOMPARE(QImage::fromData(saved.readAll()).size(), QSize(1080, 1080));
    }
    // Nothing half-written is left beside the target.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), which == s("saved") ? 1 : 0);
}

void TestStudioCreativeSource::saveFailureSentences_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<StudioSaveTarget>("target");
    QTest::addColumn<QString>("sentence");
    const QString noFolder = s("Couldn’t save the file: Brisko may not write to that folder. Choose another folder.");
    const QString disk = s("Couldn’t save the file. Make room on the disk or choose another folder, then try again.");
    // A refused open in a folder that can't be written to and a plain permissions error lead to
    // the same advice.
    QTest::newRow("read-only folder") << int(QFileDevice::OpenError) << StudioSaveTarget{.folderWritable = false} << noFolder;
    QTest::newRow("permissions") << int(QFileDevice::PermissionsError) << StudioSaveTarget{} << noFolder;
    // One error code, two sentences: a write error on a read-only file asks for another name or
    // folder, while the same error with a default target is put down to disk space.
    QTest::newRow("read-only file") << int(QFileDevice::WriteError) << StudioSaveTarget{.readOnly = true}
                                    << s("Couldn’t save the file: the file there is read-only. Choose another name or folder.");
    QTest::newRow("disk full") << int(QFileDevice::WriteError) << StudioSaveTarget{} << disk;
    QTest::newRow("out of resources") << int(QFileDevice::ResourceError) << StudioSaveTarget{} << disk;
    QTest::newRow("rename refused") << int(QFileDevice::RenameError) << StudioSaveTarget{}
                                    << s("Couldn’t save the file under that name. Choose another name or folder.");
}

// The cases the save above cannot make happen as root or on a disk with room.
void TestStudioCreativeSource::saveFailureSentences()
{
    QFETCH(int, error);
    QFETCH(StudioSaveTarget, target);
    QFETCH(QString, sentence);
    // The error travels through the table as an int and is turned back into Qt's enum here.
    QCOMPARE(studioSaveFailure(QFileDevice::FileError(error), target), sentence);
}

// The test shows a real window and file dialog, so it needs the application object this macro
// creates. The Q_OBJECT class is defined in a source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestStudioCreativeSource)
#include "test_studio_creative_source.moc"
