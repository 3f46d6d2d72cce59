/*
 * Calls the studio's server functions and its file route over HTTP and checks what comes back,
 * what the database holds and which files remain. Requests go through the StudioService client,
 * through callables by name when an error code matters, or as raw HTTP for files. One workspace
 * with its server, accounts and data serves the whole run, while a hosted fixture plays the
 * generating service. The fixture and the member's sign-in are renewed before each test, but
 * documents and files stay. Tests therefore create their own runs or compare counts from before
 * and after a call.
 */
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"
#include "tests/server/raw_http.h"

#include "server/function_error.h"

#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

using Map = QVariantMap;
using List = QVariantList;

namespace {

// The code of the failure of a callable (empty when it succeeded).
QString codeOf(HttpFunctionsPlatform &functions, const QString &name, const Map &data, QString *message = nullptr)
{
    // Only a ServerFunctionError becomes a code; other exceptions pass through and fail the test.
    // The message is written only on failure, so a caller's string stays untouched when the call
    // succeeds.
    try {
        awaitTask(functions.httpsCallable(name).call(data));
    } catch (const ServerFunctionError &e) {
        if (message)
            *message = e.message();
        return e.code();
    }
    return {};
}

// The raw requests go to the server's port directly and need only the path of an address.
QString pathOf(const QString &url) { return QUrl(url).path(); }

// Bytes that differ along their length, so a slice sent out of place or twice shows.
QByteArray counting(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 7 * i alone repeats every 256 bytes, so slices of a round size would look alike. The i / 251
    // term shifts the pattern: byte 0 is 0, byte 256 is 1, and byte 65536 is 5, where 7 * i alone
    // would give 0 for all three.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}
} // namespace

// QTest calls initTestCase once at the start, init before each test and each data row, and
// cleanupTestCase once at the end. The remaining slots are tests, or the rows for the test they
// are named after.
class TestStudioFunctions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void scenario();
    void uploadStoresTheFileAsSent_data();
    void uploadStoresTheFileAsSent();
    void rights_data();
    void rights();
    void refusedInput_data();
    void refusedInput();
    void hostedOnly_data();
    void hostedOnly();
    void fileRoute();
    void fileRanges_data();
    void fileRanges();
    void fileReaderHangsUp();
    void fixtureOutcomes();
    void sharedFiles_data();
    void sharedFiles();

private:
    // Valid only between initTestCase and cleanupTestCase, as the workspace does not exist outside
    // them.
    StudioService &service() { return *m_ws->service; }
    std::unique_ptr<StudioWorkspace> m_ws;
};

// One workspace for all: signing up three accounts is the slow part.
void TestStudioFunctions::initTestCase()
{
    m_ws = std::make_unique<StudioWorkspace>();
}

// Undoes what an earlier test left behind: fixtureOutcomes changes the outcome, hostedOnly
// replaces registered functions, and rights can leave an outsider, or nobody, signed in. A fresh
// fixture is assigned first and then installed over whatever the registry holds.
void TestStudioFunctions::init()
{
    m_ws->fixture = StudioHostedFixture{};
    m_ws->fixture.install(m_ws->server->registry());
    m_ws->signInAs(s("member@example.com"));
}

void TestStudioFunctions::cleanupTestCase()
{
    m_ws.reset();
}

// Follows one run from its start to its deletion through a single watch. The steps build on each
// other: later ones use the run, the files and the framing made by earlier ones, so their order
// matters.
void TestStudioFunctions::scenario()
{
    StudioService &studio = service();
    // A logo and a reference, a brand kit with the logo.
    const StudioAsset logo = awaitTask(studio.uploadAsset(StudioWorkspace::png({400, 200}), s("logo.png"), s("logo"), s("p1")));
    QCOMPARE(logo.kind, s("logo"));
    QCOMPARE(*logo.width, 400);
    QVERIFY(logo.createdAt);
    // The address has to be one of this server's file store, as only those carry a token.
    QVERIFY(server::FileStore::tokenOf(logo.url));
    // Qt writes WebP through an image plugin. Checking the bytes here names a missing plugin as
    // the cause, instead of a puzzling upload error further down.
    const QByteArray webp = StudioWorkspace::encode(StudioWorkspace::picture({300, 300}), "WEBP");
    QVERIFY2(!webp.isEmpty(), "the WebP image plugin is missing");
    const StudioAsset reference = awaitTask(studio.uploadAsset(webp, s("mug.webp"), s("reference"), s("p1")));
    QCOMPARE(reference.label, s("mug.webp"));
    // The first colour is given in lower case and comes back in upper case.
    const StudioBrandKit kit = awaitTask(studio.saveBrandKit({s("#2f4a3a"), s("#F2E8D5")}, logo.id, s("p1")));
    QCOMPARE(kit.colours, (QStringList{s("#2F4A3A"), s("#F2E8D5")}));
    QCOMPARE(kit.logo->url, logo.url);

    // The hosted fixture writes a run; the stream follows it to its end.
    StudioRunRequest request;
    request.modelId = s("sd45");
    request.prompt = s("A mug on a table");
    request.headline = s("Sale");
    request.layer = Map{{s("headline"), s("Sale")}};
    request.referenceAssetIds = {reference.id};
    const QString runId = awaitTask(studio.startGeneration(s("p1"), request));
    // Two levels of absence: the outer optional is empty until the watch first reports, the inner
    // one when the run's document does not exist. The check after deleteRun depends on that
    // difference. Declared before the registration, so that it is destroyed after it, since the
    // callback writes here.
    std::optional<std::optional<StudioJob>> job;
    const cloud::ListenerRegistration reg = studio.watchJob(
        runId, [&](const std::optional<StudioJob> &j) { job = j; }, [](const cloud::Error &) {});
    // The running state has to be seen before refresh is called, because the output is expected to
    // land with the refresh. The wait ends as soon as the condition holds; the minute is only its
    // limit.
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->running(); }, 60000));
    QCOMPARE((*job)->brief.value(s("copy")).toMap().value(s("headline")), QVariant(s("Sale")));
    awaitTask(studio.refresh(runId));
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->landed() == 1; }, 60000));
    // A copy, so the output's address is still at hand after the run is deleted and the watch
    // reports nothing.
    const StudioJobOutput output = (*job)->outputs.first();

    // A composite: the stream carries its address and key.
    const QString url = awaitTask(studio.saveComposite(runId, 0, StudioWorkspace::jpeg({1080, 1080}), s("Sale"), s("key-1")));
    // The reply to the call and the watch's update arrive separately, so the new address is waited
    // for and not read at once.
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->outputs.first().compositeUrl == url; }, 60000));
    QCOMPARE((*job)->outputs.first().compositeKey(), s("key-1"));
    // A second save of the master replaces the first, whose file goes.
    const QString second = awaitTask(studio.saveComposite(runId, 0, StudioWorkspace::jpeg({1080, 1080}), s("Sale"), s("key-2")));
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->outputs.first().compositeKey() == s("key-2"); }, 60000));
    // The second save used another key for the same output and ratio, and the file behind the
    // first address has to be gone.
    QCOMPARE(test_support::sendRaw(m_ws->server->port(), "GET " + pathOf(url).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 404);

    // A 4:5 cut of the square output, around its centre.
    const StudioPrepared cut = awaitTask(studio.prepareCreative(0, runId, s("4:5")));
    // At the full height of 1080, a 4:5 cut is 1080 * 4 / 5 = 864 wide.
    QCOMPARE(*cut.width, 864);
    QCOMPARE(*cut.height, 1080);
    QVERIFY(!cut.framed);
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->outputs.first().renditions.contains(s("4:5")); }, 60000));
    const StudioPrepared framed = awaitTask(studio.prepareCreative(0, runId, s("4:5"), StudioFocus{0.9, 0.5}));
    QVERIFY(framed.framed);
    QCOMPARE(framed.focus, (StudioFocus{0.9, 0.5}));
    // Asked again without a framing (the placement board, publishing), the framed cut is kept.
    const StudioPrepared again = awaitTask(studio.prepareCreative(0, runId, s("4:5")));
    // The same address means that the framed cut was returned and no new one took its place.
    QCOMPARE(again.url, framed.url);
    QVERIFY(again.framed);
    QCOMPARE(again.focus, (StudioFocus{0.9, 0.5}));
    // A reset goes back to the centre.
    const StudioPrepared reset = awaitTask(studio.prepareCreative(0, runId, s("4:5"), std::nullopt, true));
    // The call before this one passed no focus either. Only the reset flag tells "keep the
    // framing" from "drop it".
    QVERIFY(!reset.framed);
    QVERIFY(!reset.focus);
    // The reset cut has an address of its own, which is why the deletion check below uses this one
    // and not the framed one.
    QVERIFY(reset.url != framed.url);

    // Usage is recorded on the output.
    StudioUsageReport usage;
    usage.runId = runId;
    usage.platform = s("meta");
    usage.campaignName = s("Spring");
    usage.adSetId = s("as");
    usage.adName = s("Ad");
    awaitTask(studio.recordUsage(usage));
    QVERIFY(QTest::qWaitFor([&] { return job && *job && (*job)->adsUsedIn() == 1; }, 60000));

    // Deleting the run removes it with its files.
    const QStringList addresses{output.url.value(), second, reset.url};
    // The addresses had to be gathered first, as the watch has no run to read them from once the
    // document is gone.
    awaitTask(studio.deleteRun(runId));
    QVERIFY(QTest::qWaitFor([&] { return job && !*job; }, 60000));
    for (const QString &address : addresses)
        QCOMPARE(test_support::sendRaw(m_ws->server->port(), "GET " + pathOf(address).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 404);
    // The uploads are the project's, not the run's: they stay.
    QCOMPARE(test_support::sendRaw(m_ws->server->port(), "GET " + pathOf(logo.url).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 200);
}

// An upload is stored byte for byte as the file was, whether its request is written here (a small
// file) or on a worker (one large enough that its Base64 is written straight into the request), and
// its file is written by the server's worker.
void TestStudioFunctions::uploadStoresTheFileAsSent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("small PNG") << StudioWorkspace::png({400, 200}) << QSize(400, 200);
    // Noise does not compress: a JPEG of a megabyte and more.
    QImage noise(1600, 1200, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so the size check below does not pass or
    // fail by chance.
    QRandomGenerator random(82);
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
        // The format has four bytes per pixel, which is why a row can be written as QRgb values.
        // It expects the top byte to be 0xFF, so that is forced over the random bits.
        for (int x = 0; x < noise.width(); ++x)
            row[x] = random.generate() | 0xFF000000u;
    }
    const QByteArray large = StudioWorkspace::encode(noise, "JPEG");
    // Makes sure that the row really has the size it is meant to test. If this fails, the function
    // returns before the row is added.
    QVERIFY(large.size() > 1024 * 1024);
    QTest::newRow("large JPEG") << large << QSize(1600, 1200);
}

void TestStudioFunctions::uploadStoresTheFileAsSent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const StudioAsset asset = awaitTask(service().uploadAsset(bytes, s("logo"), s("logo"), s("p1")));
    const std::optional<QString> token = server::FileStore::tokenOf(asset.url);
    QVERIFY(token);
    // Read straight from the store by token, so the file route plays no part. A missing file reads
    // as empty bytes and fails the comparison.
    QCOMPARE(m_ws->server->files()->read(*token).value_or(QByteArray()), bytes);
    // The request names no dimensions: the size has to come from the stored picture. A missing
    // width or height counts as 0 and fails.
    QCOMPARE(QSize(asset.width.value_or(0), asset.height.value_or(0)), size);
    QCOMPARE(asset.label, s("logo"));
}

void TestStudioFunctions::rights_data()
{
    QTest::addColumn<QString>("who");      // the signed-in account's e-mail, empty: signed out
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("project");  // whose run or project the call names
    QTest::addColumn<QString>("code");     // empty: allowed
    // Each function gets the same five callers, which makes 35 rows. Owner and member are allowed,
    // an outsider and the member of another organisation are denied, and a signed-out caller is
    // told to authenticate.
    const QStringList functions{s("uploadStudioAsset"), s("saveStudioBrandKit"), s("saveStudioComposite"),
                                s("prepareStudioCreative"), s("recordStudioUsage"), s("deleteStudioRun"), s("importStudioAsset")};
    for (const QString &f : functions) {
        // addRow takes a printf-style format and needs a char pointer, so these bytes have to live
        // until the last row of this function is added.
        const QByteArray name = f.toLatin1();
        QTest::addRow("%s owner", name.constData()) << "owner@example.com" << f << "p1" << "";
        QTest::addRow("%s member", name.constData()) << "member@example.com" << f << "p1" << "";
        QTest::addRow("%s outsider", name.constData()) << "outsider@example.com" << f << "p1" << "permission-denied";
        QTest::addRow("%s signed out", name.constData()) << "" << f << "p1" << "unauthenticated";
        QTest::addRow("%s other organisation's", name.constData()) << "member@example.com" << f << "p2" << "permission-denied";
    }
}

void TestStudioFunctions::rights()
{
    QFETCH(QString, who);
    QFETCH(QString, function);
    QFETCH(QString, project);
    QFETCH(QString, code);
    const QString org = project == s("p1") ? s("o1") : s("o2");
    // The run is written directly to the database for whichever project the row names. A denied
    // call is thus refused for its caller and not because the run is missing.
    const QString runId = m_ws->addRun(project, org);
    // The import needs an address it can read without the internet, so a picture is put into this
    // server's own store.
    const QString stored = server::FileStore::urlFor(m_ws->server->origin(), m_ws->server->files()->put(StudioWorkspace::png({64, 64})));
    // One map holds the arguments of all seven functions. The allowed rows expect success, so a
    // function has to accept keys that it does not use.
    const Map data{
        {s("projectId"), project}, {s("jobId"), runId}, {s("index"), 0}, {s("kind"), s("reference")},
        {s("dataBase64"), QString::fromLatin1(StudioWorkspace::png({64, 64}).toBase64())}, {s("fileName"), s("a.png")},
        {s("colours"), List{s("#112233")}}, {s("imageBase64"), QString::fromLatin1(StudioWorkspace::jpeg({64, 64}).toBase64())},
        {s("headline"), s("Sale")}, {s("layerKey"), s("k")}, {s("ratio"), s("4:5")}, {s("platform"), s("meta")},
        {s("adSetId"), s("as")}, {s("adName"), s("Ad")}, {s("url"), stored}, {s("source"), s("library")}, {s("label"), s("x")},
    };
    if (who.isEmpty())
        m_ws->signOut();
    else
        m_ws->signInAs(who);
    const auto count = [this](const char *collection) { return int(m_ws->serverDb->collection(s(collection)).getNow().size()); };
    // Counted after addRun, so the run made for this row is not taken for a change. For a refused
    // deletion, the same count afterwards shows that the run is still there.
    const int runsBefore = count("studio_jobs");
    const int assetsBefore = count("studio_assets");
    // Allowed rows may already have saved a kit in the shared workspace. The state before the call
    // is the reference, not an assumed absence.
    const bool kitBefore = m_ws->serverDb->doc(s("studio_brand_kits/") + project).getNow().exists();
    QCOMPARE(codeOf(m_ws->functions, function, data), code);
    if (!code.isEmpty()) { // a refused call changed nothing
        QCOMPARE(count("studio_jobs"), runsBefore);
        QCOMPARE(count("studio_assets"), assetsBefore);
        QCOMPARE(m_ws->serverDb->doc(s("studio_brand_kits/") + project).getNow().exists(), kitBefore);
        // The run was made just above, so composites on its first output could come only from the
        // refused call.
        QVERIFY(!m_ws->serverDb->doc(s("studio_jobs/") + runId).getNow().get(s("outputs")).toList().first().toMap().contains(s("composites")));
    }
}

void TestStudioFunctions::refusedInput_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("code");
    const QString png = QString::fromLatin1(StudioWorkspace::png({32, 32}).toBase64());
    const Map upload{{s("projectId"), s("p1")}, {s("kind"), s("logo")}, {s("fileName"), s("a.png")}};
    // Takes the map by value, so the shared base stays as it is. Inserting replaces an existing
    // key, which lets a row turn a valid kind or project into a bad one.
    const auto with = [](Map m, const char *key, const QVariant &value) {
        m.insert(s(key), value);
        return m;
    };
    // Four Base64 characters hold three bytes: 9786716 / 4 * 3 = 7340037, which is five bytes over
    // 7 * 1024 * 1024 = 7340032.
    QTest::newRow("upload: over 7 MB") << "uploadStudioAsset" << with(upload, "dataBase64", QString(9786716, QLatin1Char('A'))) << "invalid-argument";
    QTest::newRow("upload: not Base64") << "uploadStudioAsset" << with(upload, "dataBase64", s("%%%")) << "invalid-argument";
    QTest::newRow("upload: not an image") << "uploadStudioAsset" << with(upload, "dataBase64", s("aGVsbG8=")) << "invalid-argument";
    QTest::newRow("upload: GIF") << "uploadStudioAsset" << with(upload, "dataBase64", s("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")) << "invalid-argument";
    QTest::newRow("upload: kind") << "uploadStudioAsset" << with(with(upload, "dataBase64", png), "kind", s("banner")) << "invalid-argument";
    // An id with a slash is refused for its form, as invalid-argument. The well-formed but unknown
    // p9 in the last upload row gives not-found instead.
    QTest::newRow("upload: project path") << "uploadStudioAsset" << with(with(upload, "dataBase64", png), "projectId", s("p1/x")) << "invalid-argument";
    QTest::newRow("upload: missing project") << "uploadStudioAsset" << with(with(upload, "dataBase64", png), "projectId", s("p9")) << "not-found";
    const Map kit{{s("projectId"), s("p1")}};
    QTest::newRow("kit: seven colours") << "saveStudioBrandKit" << with(kit, "colours", List(7, s("#000000"))) << "invalid-argument";
    QTest::newRow("kit: short colour") << "saveStudioBrandKit" << with(kit, "colours", List{s("#FFF")}) << "invalid-argument";
    QTest::newRow("kit: unknown logo") << "saveStudioBrandKit" << with(kit, "logoAssetId", s("nope")) << "invalid-argument";
    // The maps from here on name no project, so refusedInput adds the id of a fresh run. The run
    // therefore exists, and not-found is about output 5.
    QTest::newRow("composite: no such output") << "saveStudioComposite" << Map{{s("index"), 5}} << "not-found";
    QTest::newRow("composite: PNG") << "saveStudioComposite" << Map{{s("index"), 0}, {s("imageBase64"), png}} << "invalid-argument";
    QTest::newRow("composite: unknown ratio") << "saveStudioComposite" << Map{{s("index"), 0}, {s("ratio"), s("3:1")}} << "invalid-argument";
    QTest::newRow("usage: platform") << "recordStudioUsage" << Map{{s("index"), 0}, {s("platform"), s("snapchat")}} << "invalid-argument";
    // The index has to be a number: the text "0" is refused and not converted.
    QTest::newRow("cut: index text") << "prepareStudioCreative" << Map{{s("index"), s("0")}, {s("ratio"), s("4:5")}} << "invalid-argument";
}

void TestStudioFunctions::refusedInput()
{
    QFETCH(QString, function);
    QFETCH(Map, data);
    QFETCH(QString, code);
    // Rows with a projectId act on a project and need no run.
    if (!data.contains(s("projectId")))
        data.insert(s("jobId"), m_ws->addRun(s("p1"), s("o1")));
    // The row itself names an asset that does not exist. This extra call names a real asset of the
    // same project but of the wrong kind, and has to fail with the same code.
    if (function == s("saveStudioBrandKit") && data.contains(s("logoAssetId"))) {
        // A reference of the project is no logo either.
        const StudioAsset reference = awaitTask(service().uploadAsset(StudioWorkspace::png({8, 8}), s("r.png"), s("reference"), s("p1")));
        QCOMPARE(codeOf(m_ws->functions, function, {{s("projectId"), s("p1")}, {s("logoAssetId"), reference.id}}), code);
    }
    QCOMPARE(codeOf(m_ws->functions, function, data), code);
}

void TestStudioFunctions::hostedOnly_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("generation") << "startStudioGeneration" << Map{{s("projectId"), s("p1")}}
                                << "Generating images and videos needs the hosted Brisko service, which this local workspace does not reach.";
    QTest::newRow("refresh") << "refreshStudioGeneration" << Map{{s("jobId"), s("r")}}
                             << "Generating images and videos needs the hosted Brisko service, which this local workspace does not reach.";
    QTest::newRow("shopify") << "getShopifyProducts" << Map{{s("projectId"), s("p1")}}
                             << "Reading Shopify products needs the hosted Brisko service, which this local workspace does not reach.";
    QTest::newRow("import from the internet")
        << "importStudioAsset"
        << Map{{s("projectId"), s("p1")}, {s("kind"), s("reference")}, {s("url"), s("https://cdn.example.com/a.png")}, {s("source"), s("shopify")}}
        << "Importing images from the internet needs the hosted Brisko service, which this local workspace does not reach.";
    // Being a loopback address is not enough. The import takes addresses of this server's own file
    // store, as the allowed rows in rights do, and treats others as the internet.
    QTest::newRow("another loopback address")
        << "importStudioAsset"
        << Map{{s("projectId"), s("p1")}, {s("kind"), s("reference")}, {s("url"), s("http://127.0.0.1:9/admin")}, {s("source"), s("library")}}
        << "Importing images from the internet needs the hosted Brisko service, which this local workspace does not reach.";
    QTest::newRow("extend") << "prepareStudioCreative" << Map{{s("index"), 0}, {s("ratio"), s("9:16")}}
                            << "Extending an image to another ratio needs the hosted Brisko service, which this local workspace does not reach.";
}

void TestStudioFunctions::hostedOnly()
{
    QFETCH(QString, function);
    QFETCH(Map, data);
    QFETCH(QString, sentence);
    // Without the fixture: the workspace's own functions.
    server::registerWorkspaceFunctions(m_ws->server->registry());
    // Only the cut gets a real run. The refresh row keeps its made-up job id and still expects the
    // hosted-service sentence, not a complaint about the run.
    if (function == s("prepareStudioCreative"))
        data.insert(s("jobId"), m_ws->addRun(s("p1"), s("o1")));
    const int assetsBefore = int(m_ws->serverDb->collection(s("studio_assets")).getNow().size());
    QString message;
    // The callable fails with a code and a sentence, and both are checked, since the code alone
    // does not tell one missing feature from another.
    QCOMPARE(codeOf(m_ws->functions, function, data, &message), s("failed-precondition"));
    QCOMPARE(message, sentence);
    // A refused import must not leave an asset document behind.
    QCOMPARE(int(m_ws->serverDb->collection(s("studio_assets")).getNow().size()), assetsBefore);
}

void TestStudioFunctions::fileRoute()
{
    const QString token = m_ws->server->files()->put(StudioWorkspace::png({16, 16}));
    const quint16 port = m_ws->server->port();
    const QByteArray path = QByteArray(server::FileStore::kPathPrefix) + token.toLatin1();
    // The Host header is a parameter because the route checks it: loopback names pass with or
    // without a port, while a foreign name gets 403 even for a valid path.
    const auto request = [&](const QByteArray &method, const QByteArray &target, const QByteArray &host) {
        return test_support::sendRaw(port, method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    };
    const test_support::RawResponse ok = request("GET", path, "127.0.0.1:" + QByteArray::number(port));
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(ok.content, StudioWorkspace::png({16, 16}));
    const test_support::RawResponse head = request("HEAD", path, "localhost");
    QCOMPARE(head.status, 200);
    // HEAD reports the length that GET would send, but sends no body.
    QCOMPARE(head.header("Content-Length").toLongLong(), ok.content.size());
    QVERIFY(head.content.isEmpty());
    QCOMPARE(request("GET", path, "brisko.example.com").status, 403);                 // the Host check
    // The next three targets are a well-formed token that no file has, a path that climbs out of
    // the store, and a real token in upper case. The answer is the same 404 for each, so tokens
    // are matched exactly.
    QCOMPARE(request("GET", "/files/0123456789abcdef0123456789abcdef", "127.0.0.1").status, 404);
    QCOMPARE(request("GET", "/files/../db/CURRENT", "127.0.0.1").status, 404);
    QCOMPARE(request("GET", "/files/" + token.toUpper().toLatin1(), "127.0.0.1").status, 404);
    QCOMPARE(request("POST", path, "127.0.0.1").status, 405);
    // The same address worked above, so the 404 that follows comes from the removal.
    QVERIFY(m_ws->server->files()->remove(token));
    QCOMPARE(request("GET", path, "127.0.0.1").status, 404);
    // Addresses of this store on any loopback port carry a token; nothing else does.
    QCOMPARE(server::FileStore::tokenOf(s("http://localhost:1234") + QString::fromLatin1(path)), std::optional<QString>(token));
    // Three near misses, each wrong in one way: https instead of http, a host that is not
    // loopback, and a query after the token.
    QVERIFY(!server::FileStore::tokenOf(s("https://127.0.0.1/files/") + token));
    QVERIFY(!server::FileStore::tokenOf(s("http://10.0.0.1/files/") + token));
    QVERIFY(!server::FileStore::tokenOf(s("http://127.0.0.1/files/") + token + s("?x=1")));
}

void TestStudioFunctions::fileRanges_data()
{
    // A negative first counts from the end of the file, as the size of the small picture is not
    // known here. fileRanges turns it into an offset.
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");  // -1: to the end
    QTest::addColumn<int>("size");    // 0: a small picture; otherwise a file of that many bytes
    QTest::newRow("none: the whole file") << QByteArray() << 200 << 0 << -1 << 0;
    QTest::newRow("the first bytes") << QByteArray("bytes=0-3") << 206 << 0 << 4 << 0;
    QTest::newRow("from an offset to the end") << QByteArray("bytes=10-") << 206 << 10 << -1 << 0;
    QTest::newRow("the last bytes") << QByteArray("bytes=-4") << 206 << -4 << 4 << 0;
    QTest::newRow("an end past the file is cut") << QByteArray("bytes=5-99999999") << 206 << 5 << -1 << 0;
    // A start past the end cannot be served and gives 416, unlike an end past the file, which is
    // only cut short.
    QTest::newRow("from past the end") << QByteArray("bytes=99999999-") << 416 << 0 << 0 << 0;
    // A header that is not one usable byte range is treated as if it were absent: this and the
    // next three rows get the whole file with 200, not an error.
    QTest::newRow("several ranges: the whole file") << QByteArray("bytes=0-1,4-5") << 200 << 0 << -1 << 0;
    QTest::newRow("another unit: the whole file") << QByteArray("items=0-3") << 200 << 0 << -1 << 0;
    QTest::newRow("backwards: the whole file") << QByteArray("bytes=9-3") << 200 << 0 << -1 << 0;
    QTest::newRow("not a number: the whole file") << QByteArray("bytes=a-3") << 200 << 0 << -1 << 0;
    // Larger than many of the slices a stored file is sent in.
    constexpr int large = 3 * 1024 * 1024 + 5;
    QTest::newRow("large: the whole file") << QByteArray() << 200 << 0 << -1 << large;
    // Both ends of a range are included, so its length is 200000 - 65530 + 1 = 134471.
    QTest::newRow("large: across slices") << QByteArray("bytes=65530-200000") << 206 << 65530 << 134471 << large;
    QTest::newRow("large: the last bytes") << QByteArray("bytes=-100000") << 206 << -100000 << 100000 << large;
    // The file has 3 * 1048576 + 5 = 3145733 bytes and its last offset is 3145732, so this start
    // is the first one that cannot be served.
    QTest::newRow("large: from past the end") << QByteArray("bytes=3145733-") << 416 << 0 << 0 << large;
}

void TestStudioFunctions::fileRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, length);
    QFETCH(int, size);
    const QByteArray file = size == 0 ? StudioWorkspace::png({16, 16}) : counting(size);
    const QString token = m_ws->server->files()->put(file);
    const QByteArray path = QByteArray(server::FileStore::kPathPrefix) + token.toLatin1();
    // With no range the header line is left out altogether, not sent empty.
    const QByteArray header = range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n";
    const test_support::RawResponse answer =
        test_support::sendRaw(m_ws->server->port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header + "\r\n");
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Accept-Ranges"), QByteArray("bytes"));
    const qsizetype stored = file.size();
    // No part of the file is sent, but Content-Range still gives the full size, with a star in
    // place of the range. The row's first and length do not apply.
    if (status == 416) {
        QCOMPARE(answer.header("Content-Range"), "bytes */" + QByteArray::number(stored));
        QCOMPARE(answer.header("Content-Length"), QByteArray("0"));
        QVERIFY(answer.content.isEmpty());
        return;
    }
    // For the last 100000 bytes of the large file this gives 3145733 - 100000 = 3045733.
    const qsizetype from = first < 0 ? stored + first : first;
    // A length of -1 takes everything up to the end, which also covers the range whose end lies
    // past the file.
    const QByteArray expected = file.mid(from, length < 0 ? -1 : length);
    QCOMPARE(answer.header("Content-Length").toLongLong(), expected.size());
    QCOMPARE(answer.content.size(), expected.size());
    QVERIFY(answer.content == expected);
    // The last position in Content-Range is included, hence the minus one: four bytes from offset
    // 0 read as "bytes 0-3/" and the size. A whole-file answer must not carry the header.
    if (status == 206)
        QCOMPARE(answer.header("Content-Range"), "bytes " + QByteArray::number(from) + '-'
                                                     + QByteArray::number(from + expected.size() - 1) + '/' + QByteArray::number(stored));
    else
        QVERIFY(answer.header("Content-Range").isEmpty());
}

// A player that hangs up in the middle of a large file costs the server nothing: the file is no
// longer sent, and the next reader gets all of it.
void TestStudioFunctions::fileReaderHangsUp()
{
    const QByteArray file = counting(8 * 1024 * 1024);
    const QByteArray path = QByteArray(server::FileStore::kPathPrefix) + m_ws->server->files()->put(file).toLatin1();
    const QByteArray get = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    {
        // The inner block ends the reader's life before the second request is made.
        QTcpSocket reader;
        reader.setReadBufferSize(64 * 1024); // takes little, so the server has most of the file still to send
        reader.connectToHost(QHostAddress::LocalHost, m_ws->server->port());
        QVERIFY(reader.waitForConnected(5000));
        reader.write(get);
        // This wait runs the event loop, which the socket needs in order to send the request and
        // take in the answer.
        QTRY_VERIFY(reader.bytesAvailable() > 0);
        // Twelve bytes are exactly the protocol, a space and the status code, so the file has
        // started to arrive when the reader leaves.
        QVERIFY(reader.read(12).startsWith("HTTP/1.1 200"));
        // abort closes the connection at once and drops what is still buffered, as a player that
        // goes away would.
        reader.abort();
    }
    const test_support::RawResponse again = test_support::sendRaw(m_ws->server->port(), get);
    QCOMPARE(again.status, 200);
    QVERIFY(again.content == file);
}

void TestStudioFunctions::fixtureOutcomes()
{
    StudioRunRequest request;
    // Two outputs are needed for a partial run: one lands and the other does not.
    request.variants = 2;
    for (const auto outcome : {StudioHostedFixture::Outcome::partial, StudioHostedFixture::Outcome::blocked}) {
        // The fixture is already installed by init. The change still takes effect, so the
        // installed functions read the outcome when they are called.
        m_ws->fixture.outcome = outcome;
        const QString runId = awaitTask(service().startGeneration(s("p1"), request));
        awaitTask(service().refresh(runId));
        // The refresh has been awaited, so the document is read directly from the server's
        // database and no watch is needed.
        const StudioJob job = StudioJob::fromMap(runId, m_ws->serverDb->doc(s("studio_jobs/") + runId).getNow().data());
        QCOMPARE(job.status, outcome == StudioHostedFixture::Outcome::partial ? s("partial") : s("blocked"));
        QCOMPARE(job.landed(), outcome == StudioHostedFixture::Outcome::partial ? 1 : 0);
        QCOMPARE(job.outputs.size(), 2);
    }
    // Runs are written only for members of the project's organisation.
    m_ws->signInAs(s("outsider@example.com"));
    QCOMPARE(codeOf(m_ws->functions, s("startStudioGeneration"), {{s("projectId"), s("p1")}}), s("permission-denied"));
}

// A stored file that another run still names outlives the run that goes (or stops naming it),
// whichever organisation the other run belongs to.
void TestStudioFunctions::sharedFiles_data()
{
    QTest::addColumn<QString>("sharer"); // the project of another run naming the files; empty: none does
    QTest::addColumn<bool>("kept");
    QTest::newRow("shared within the organisation") << "p1" << true;
    QTest::newRow("shared with another organisation") << "p2" << true;
    QTest::newRow("not shared") << "" << false;
}

void TestStudioFunctions::sharedFiles()
{
    QFETCH(QString, sharer);
    QFETCH(bool, kept);
    // The address must belong to this store: tokenOf is dereferenced without a check.
    const auto stored = [this](const QString &url) { return m_ws->server->files()->read(*server::FileStore::tokenOf(url)).has_value(); };
    const QString runId = m_ws->addRun(s("p1"), s("o1"));
    const QString output =
        m_ws->serverDb->doc(s("studio_jobs/") + runId).getNow().get(s("outputs")).toList().first().toMap().value(s("url")).toString();
    const QString composite = awaitTask(service().saveComposite(runId, 0, StudioWorkspace::jpeg({64, 64}), s("Sale"), s("key-1")));
    // The other run is made to name both files by writing its document directly, its output with
    // the first run's address and its composite with the first run's composite.
    if (!sharer.isEmpty()) {
        const QString other = m_ws->addRun(sharer, sharer == s("p1") ? s("o1") : s("o2"));
        m_ws->serverDb->doc(s("studio_jobs/") + other)
            .updateNow({{s("outputs"), List{Map{{s("index"), 0}, {s("status"), s("succeeded")}, {s("url"), output},
                                                {s("composite"), Map{{s("url"), composite}}}}}}});
    }
    // A second composite replaces the first; then the run goes.
    awaitTask(service().saveComposite(runId, 0, StudioWorkspace::jpeg({64, 64}), s("Sale"), s("key-2")));
    // The second save ended the first run's own use of this file. It stays only if the other run
    // still names it.
    QCOMPARE(stored(composite), kept);
    awaitTask(service().deleteRun(runId));
    QVERIFY(!m_ws->serverDb->doc(s("studio_jobs/") + runId).getNow().exists());
    // The run's document is gone in every row; what differs is whether its output file went with
    // it.
    QCOMPARE(stored(output), kept);
}

QTEST_MAIN(TestStudioFunctions)
#include "test_studio_functions.moc"
