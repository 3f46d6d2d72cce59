/*
 * Checks URL launching, URL fetching and image decoding by calling the `safe_url` functions
 * directly and by fetching from a small HTTP server on 127.0.0.1. The policy and decode tests are
 * tables in which a `_data` slot supplies rows to the slot of the same name. Network tests create
 * a server fixture, usually register its address as the workspace origin, choose its answers by
 * path, then wait for a coroutine and compare both the result and the list of paths requested. The
 * origin and the launcher are shared by the whole process, so they are reset after each test.
 */
#include "src/core/net/safe_url.h"

#include "tests/loopback_http_server.h"

#include <QBuffer>
#include <QCoroTask>
#include <QHostAddress>
#include <QImage>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A loopback server answering every path through `answer`; a path in `held` is never answered.
class LoopbackFixture {
public:
    // Tests fill this by position, so field order matters: `{302, {}, "/ok"}` is a redirect with
    // an empty body, and a fourth value of true holds the request. A new field belongs at the end.
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;
        // When true the request gets no answer at all, and the other fields are ignored.
        bool hold = false;
        QByteArray coding = {}; // Content-Encoding of the body as sent
    };

    // The handler captures `this`, so a fixture must stay where it was built. It reads `answer` at
    // each request, which lets a test set or replace it after construction.
    LoopbackFixture()
    {
        m_server.answer = [this](const LoopbackHttpServer::Request &request) -> std::optional<LoopbackHttpServer::Response> {
            // Recorded before the answer is chosen, so a held request is still visible to a test
            // waiting for it to arrive.
            paths.push_back(request.url.path());
            const Answer a = answer ? answer(request.url.path()) : Answer{};
            if (a.hold)
                return std::nullopt;
            // `coding` is tested before `location`, so an answer with both set is sent without its
            // Location header.
            if (!a.coding.isEmpty())
                return LoopbackHttpServer::Response{a.status, "application/octet-stream", a.body, {{"Content-Encoding", a.coding}}};
            if (a.location.isEmpty())
                return LoopbackHttpServer::Response{a.status, "application/octet-stream", a.body};
            return LoopbackHttpServer::Response{a.status, "text/plain", a.body, {{"Location", a.location}}};
        };
        m_port = m_server.listen();
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QUrl url(const QString &path) const { return QUrl(origin() + path); }

    // Left unset, every path gets status 200 with an empty body.
    std::function<Answer(const QString &)> answer;
    // Request paths in order of arrival, growing over the fixture's life; a test that counts one
    // fetch clears it first.
    QStringList paths;

private:
    LoopbackHttpServer m_server;
    quint16 m_port = 0;
};

// Runs a nested event loop until the task ends, so network events are still processed while the
// test function blocks here.
template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Lets a test start a fetch and poll `out` instead of blocking on it. `client` and `out` are
// references held across the suspension, so both must outlive the task; `url` and `limits` are
// copied into the coroutine.
QCoro::Task<> fetchImageInto(QNetworkAccessManager &client, QUrl url, safe_url::FetchLimits limits,
                             std::optional<safe_url::ImageFetchResult> &out)
{
    out = co_await safe_url::fetchImage(client, std::move(url), limits);
}

// Bytes that differ along their length, so a slice out of place shows.
QByteArray counting(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The term `i * 7` alone repeats every 256 bytes; adding `i / 251` shifts each later stretch.
    // Byte 0 is 0 while byte 256 is (1792 + 1) & 0xFF = 1, so swapped blocks do not compare equal.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestSafeUrl : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and after each data row, also when one fails.
    // Without it an origin set by one test would let a later one fetch from loopback.
    void cleanup()
    {
        safe_url::setWorkspaceOrigin(QUrl());
        safe_url::setLauncherForTesting({});
    }

    // `web` is the expected verdict for the default launch kind, `webOrMail` for the wider one.
    // The two differ only for a mailto URL that has an address.
    void launchPolicy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("webOrMail");
        QTest::newRow("https") << "https://brisko.app/download" << true << true;
        QTest::newRow("https upper-case scheme") << "HTTPS://brisko.app" << true << true;
        QTest::newRow("http") << "http://brisko.app" << false << false;
        QTest::newRow("https without host") << "https:///path" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("custom scheme") << "ms-settings:privacy" << false << false;
        QTest::newRow("mailto") << "mailto:support@brisko.app" << false << true;
        QTest::newRow("mailto without address") << "mailto:" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void launchPolicy()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QFETCH(bool, webOrMail);
        const QUrl url(address);
        QCOMPARE(safe_url::canLaunch(url), web);
        QCOMPARE(safe_url::canLaunch(url, safe_url::LaunchKind::WebOrMail), webOrMail);

        // The recorder replaces the real launcher and always reports success, so the result of
        // `launch` reflects the policy alone. A refused URL must also leave the list empty, which
        // shows it was stopped before the launcher.
        QList<QUrl> opened;
        safe_url::setLauncherForTesting([&](const QUrl &u) { opened.append(u); return true; });
        QCOMPARE(safe_url::launch(url, safe_url::LaunchKind::WebOrMail), webOrMail);
        QCOMPARE(opened.size(), webOrMail ? 1 : 0);
    }

    // The https URL passes the policy, so the false result can only come from the launcher.
    void launchReportsSystemFailure()
    {
        safe_url::setLauncherForTesting([](const QUrl &) { return false; });
        QVERIFY(!safe_url::launch(QUrl(QStringLiteral("https://brisko.app"))));
    }

    void fetchPolicy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://cdn.example.com/a.png" << true;
        QTest::newRow("workspace origin") << "http://127.0.0.1:4100/files/x" << true;
        QTest::newRow("other loopback port") << "http://127.0.0.1:4101/files/x" << false;
        QTest::newRow("localhost by name") << "http://localhost:4100/files/x" << false;
        QTest::newRow("https to a loopback address") << "https://127.0.0.1:4100/x" << true;
        QTest::newRow("lan over http") << "http://192.168.1.10/x" << false;
        // Host and port match the origin here, so the user info alone causes the refusal.
        QTest::newRow("user info on loopback") << "http://me@127.0.0.1:4100/x" << false;
        QTest::newRow("file") << "file:///tmp/x.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
    }

    void fetchPolicy()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:4100")));
        QCOMPARE(safe_url::canFetch(QUrl(address)), allowed);
    }

    // An http loopback address with a stored-file path moves to the current origin, keeping its
    // path. Rows that miss one condition (token, path, query, host or scheme) must come back
    // unchanged.
    void storedFilesFollowTheOrigin_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mapped");
        const QString file = QStringLiteral("/files/0123456789abcdef0123456789abcdef");
        const QString here = QStringLiteral("http://127.0.0.1:4100") + file;
        QTest::newRow("an earlier port") << QStringLiteral("http://127.0.0.1:39001") + file << here;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:39001") + file << here;
        QTest::newRow("the origin itself") << here << here;
        QTest::newRow("not a token") << "http://127.0.0.1:39001/files/x" << "http://127.0.0.1:39001/files/x";
        QTest::newRow("another path") << "http://127.0.0.1:39001/admin" << "http://127.0.0.1:39001/admin";
        QTest::newRow("with a query") << QStringLiteral("http://127.0.0.1:39001") + file + QStringLiteral("?a=1")
                                      << QStringLiteral("http://127.0.0.1:39001") + file + QStringLiteral("?a=1");
        QTest::newRow("a LAN host") << QStringLiteral("http://192.168.1.10:39001") + file << QStringLiteral("http://192.168.1.10:39001") + file;
        QTest::newRow("https stays") << QStringLiteral("https://127.0.0.1:39001") + file << QStringLiteral("https://127.0.0.1:39001") + file;
    }

    void storedFilesFollowTheOrigin()
    {
        QFETCH(QString, address);
        QFETCH(QString, mapped);
        safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:4100")));
        QCOMPARE(safe_url::workspaceFileAddress(QUrl(address)), QUrl(mapped));
        // Only what lands on the origin (or is https) is fetched.
        const QUrl target(mapped);
        // `canFetch` gets the unmapped address, so it has to apply the mapping itself. The
        // localhost row on port 39001 is allowed because it maps to 4100; the LAN row keeps 39001
        // over http and is refused.
        QCOMPARE(safe_url::canFetch(QUrl(address)), target.scheme() == QLatin1String("https") || target.port() == 4100);
    }

    void storedFileFetchedAfterARestart()
    {
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [](const QString &) -> LoopbackFixture::Answer { return {200, "bytes", {}}; };
        QNetworkAccessManager client;
        // Only the port differs from what the fixture would serve, so the body and the recorded
        // path can arrive only if `fetch` rewrites the address first.
        const QUrl old(QStringLiteral("http://127.0.0.1:1/files/0123456789abcdef0123456789abcdef"));
        const safe_url::FetchResult result = await(safe_url::fetch(client, old));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body, QByteArray("bytes"));
        QCOMPARE(server.paths, QStringList{QStringLiteral("/files/0123456789abcdef0123456789abcdef")});
    }

    // Depends on no origin being set, which `cleanup` ensures after the tests that run earlier.
    void loopbackRefusedWithoutWorkspace()
    {
        QVERIFY(!safe_url::canFetch(QUrl(QStringLiteral("http://127.0.0.1:4100/x"))));
    }

    void fetchAnswers()
    {
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [&](const QString &path) -> LoopbackFixture::Answer {
            if (path == QLatin1String("/ok"))
                return {200, "hello", {}};
            if (path == QLatin1String("/missing"))
                return {404, "no such file", {}};
            if (path == QLatin1String("/big"))
                return {200, QByteArray(2048, 'x'), {}};
            // A relative Location resolves against the requested URL and so stays on the workspace
            // origin.
            if (path == QLatin1String("/hop"))
                return {302, {}, "/ok"};
            if (path == QLatin1String("/away"))
                return {302, {}, "http://127.0.0.1:1/ok"};
            if (path == QLatin1String("/loop"))
                return {302, {}, "/loop"};
            return {500, {}, {}};
        };
        QNetworkAccessManager client;
        safe_url::FetchLimits limits;
        // Half the size of the 2048-byte `/big` body, and well above the other bodies.
        limits.maxBytes = 1024;

        auto ok = await(safe_url::fetch(client, server.url(QStringLiteral("/ok")), limits));
        QVERIFY2(ok.ok(), qPrintable(ok.error));
        QCOMPARE(ok.body, QByteArray("hello"));
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.failure, safe_url::FetchFailure::None);

        auto missing = await(safe_url::fetch(client, server.url(QStringLiteral("/missing")), limits));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.failure, safe_url::FetchFailure::Status);

        auto big = await(safe_url::fetch(client, server.url(QStringLiteral("/big")), limits));
        QVERIFY(!big.ok());
        // An oversized body is dropped whole; no truncated part is handed back.
        QVERIFY(big.body.isEmpty());
        QCOMPARE(big.failure, safe_url::FetchFailure::TooLarge);

        auto hop = await(safe_url::fetch(client, server.url(QStringLiteral("/hop")), limits));
        QVERIFY2(hop.ok(), qPrintable(hop.error));
        QCOMPARE(hop.body, QByteArray("hello"));

        server.paths.clear();
        auto away = await(safe_url::fetch(client, server.url(QStringLiteral("/away")), limits));
        QVERIFY(!away.ok());
        QCOMPARE(server.paths, QStringList{QStringLiteral("/away")});
        // A request to port 1 would not appear in `server.paths`, so the failure kind is what
        // separates a refused redirect from a failed connection.
        QCOMPARE(away.failure, safe_url::FetchFailure::Refused);

        server.paths.clear();
        auto loop = await(safe_url::fetch(client, server.url(QStringLiteral("/loop")), limits));
        QVERIFY(!loop.ok());
        // The first request plus five followed redirects; the sixth 302 is not followed and is
        // reported as a status failure.
        QCOMPARE(server.paths.size(), 6);
        QCOMPARE(loop.failure, safe_url::FetchFailure::Status);
    }

    // A body that arrives over many reads is whole and in order: one of its declared length, and
    // one that decodes to more than its declared length.
    void fetchAssemblesLargeBodies_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("as sent") << QByteArray();
        QTest::newRow("deflated") << QByteArray("deflate");
    }

    void fetchAssemblesLargeBodies()
    {
        QFETCH(QByteArray, coding);
        // 3,145,745 bytes: the extra 17 keep the length off a round block size, so a mishandled
        // last piece changes the result.
        const QByteArray file = counting(3 * 1024 * 1024 + 17);
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [&](const QString &) {
            // `qCompress` puts a 4-byte length before the zlib stream. HTTP deflate expects the
            // bare stream, so `mid(4)` removes that prefix.
            LoopbackFixture::Answer a{200, coding.isEmpty() ? file : qCompress(file).mid(4), {}};
            a.coding = coding;
            return a;
        };
        QNetworkAccessManager client;
        const safe_url::FetchResult result = await(safe_url::fetch(client, server.url(QStringLiteral("/large"))));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.body.size(), file.size());
        QVERIFY(result.body == file);
    }

    // The empty path list shows that the refusal comes before anything reaches the server.
    void fetchRefusesBeforeAnyRequest()
    {
        LoopbackFixture server; // not the workspace origin
        QNetworkAccessManager client;
        auto refused = await(safe_url::fetch(client, server.url(QStringLiteral("/ok"))));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.failure, safe_url::FetchFailure::Refused);
        QVERIFY(server.paths.isEmpty());
    }

    void fetchTimesOut()
    {
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [](const QString &) { return LoopbackFixture::Answer{200, {}, {}, true}; };
        QNetworkAccessManager client;
        safe_url::FetchLimits limits;
        limits.timeout = std::chrono::milliseconds(300);
        auto held = await(safe_url::fetch(client, server.url(QStringLiteral("/slow")), limits));
        QVERIFY(!held.ok());
        // No response head arrived, so there is no HTTP status to report.
        QCOMPARE(held.status, 0);
        QCOMPARE(held.failure, safe_url::FetchFailure::TimedOut);
    }

    void clientGoneMidFetch()
    {
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [](const QString &) { return LoopbackFixture::Answer{200, {}, {}, true}; };
        // Held by pointer so that the test can destroy the client while its request is still open.
        auto client = std::make_unique<QNetworkAccessManager>();
        bool done = false;
        safe_url::FetchResult result;
        // The coroutine reaches its captures through the lambda object, so the lambda must be a
        // named local that outlives the running task, not a temporary.
        auto task = [&]() -> QCoro::Task<> {
            auto fetching = safe_url::fetch(*client, server.url(QStringLiteral("/held")));
            result = co_await std::move(fetching);
            done = true;
        };
        auto running = task();
        // The task runs up to its first suspension when called; this waits until the request has
        // reached the server, so the client is destroyed in mid-fetch and not before it.
        QTRY_VERIFY(!server.paths.isEmpty());
        client.reset();
        // The fetch must still resume and end with an error once its client is gone; if it stayed
        // suspended, `done` would never be set.
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(!result.ok());
    }

    void images()
    {
        LoopbackFixture server;
        safe_url::setWorkspaceOrigin(QUrl(server.origin()));
        server.answer = [](const QString &path) -> LoopbackFixture::Answer {
            if (path == QLatin1String("/small.png"))
                return {200, pngOf(40, 30), {}};
            if (path == QLatin1String("/wide.png"))
                return {200, pngOf(400, 300), {}};
            return {200, "not an image", {}};
        };
        QNetworkAccessManager client;
        safe_url::FetchLimits limits;
        // 40 × 30 is 1,200 pixels and passes; 400 × 300 is 120,000 and is refused.
        limits.maxPixels = 10'000;

        auto small = await(safe_url::fetchImage(client, server.url(QStringLiteral("/small.png")), limits));
        QVERIFY2(small.ok(), qPrintable(small.error));
        QCOMPARE(small.image.size(), QSize(40, 30));

        auto wide = await(safe_url::fetchImage(client, server.url(QStringLiteral("/wide.png")), limits));
        QVERIFY(!wide.ok());
        QVERIFY(wide.image.isNull());

        auto junk = await(safe_url::fetchImage(client, server.url(QStringLiteral("/junk")), limits));
        QVERIFY(!junk.ok());

        // Decoded to cover a tile's box.
        limits.maxPixels = 200'000;
        // Covering 40 × 40 from 400 × 300 needs the larger factor, 40 / 300, which gives 53 × 40.
        // The cap counts source pixels, so it had to rise above 120,000 first.
        limits.coverBox = QSize(40, 40);
        auto tile = await(safe_url::fetchImage(client, server.url(QStringLiteral("/wide.png")), limits));
        QVERIFY2(tile.ok(), qPrintable(tile.error));
        QCOMPARE(tile.image.size(), QSize(53, 40));

        // A picture decodes beside Qt's shared pool, never queued behind it: the painter borrows
        // that pool for large fills and waits for the parts.
        QThreadPool &shared = *QThreadPool::globalInstance();
        QSemaphore held;
        const int threads = shared.maxThreadCount();
        // Occupies every thread of the shared pool with a blocked job, so a decode queued there
        // could not start until the release below.
        for (int i = 0; i < threads; ++i)
            shared.start([&held] { held.acquire(); });
        std::optional<safe_url::ImageFetchResult> whileBusy;
        QCoro::Task<> fetching = fetchImageInto(client, server.url(QStringLiteral("/small.png")), limits, whileBusy);
        // Stored and checked later, because a failing check returns at once and would leave the
        // pool threads blocked on a semaphore that is going out of scope.
        const bool arrived = QTest::qWaitFor([&] { return whileBusy.has_value(); }, 5000);
        held.release(threads);
        shared.waitForDone();
        // A decode that had been queued can finish now, before `client` and `whileBusy`, which the
        // coroutine refers to, are destroyed.
        QTRY_VERIFY(whileBusy.has_value());
        QVERIFY(arrived);
        QVERIFY2(whileBusy->ok(), qPrintable(whileBusy->error));
    }

    void decodeToCoverABox_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QSize>("expected"); // invalid: refused
        QTest::newRow("no box: full size") << QByteArray("PNG") << QSize(400, 300) << QSize() << qint64(1'000'000) << QSize(400, 300);
        QTest::newRow("png covers the box") << QByteArray("PNG") << QSize(400, 300) << QSize(40, 40) << qint64(1'000'000) << QSize(53, 40);
        // The factors are 192 / 3000 = 0.064 and 192 / 2000 = 0.096; the larger one makes both
        // sides reach the box, giving 288 × 192.
        QTest::newRow("jpeg covers the box") << QByteArray("JPEG") << QSize(3000, 2000) << QSize(192, 192) << qint64(40'000'000)
                                             << QSize(288, 192);
        QTest::newRow("tall jpeg") << QByteArray("JPEG") << QSize(1000, 4000) << QSize(100, 100) << qint64(40'000'000) << QSize(100, 400);
        QTest::newRow("never enlarged") << QByteArray("PNG") << QSize(30, 20) << QSize(140, 140) << qint64(1'000'000) << QSize(30, 20);
        // Covering the box would take a factor of 1.4, so the picture keeps its own size and stays
        // narrower than the box.
        QTest::newRow("box wider than a narrow picture") << QByteArray("PNG") << QSize(100, 300) << QSize(140, 140) << qint64(1'000'000)
                                                         << QSize(100, 300);
        // The source has 6,000,000 pixels against a cap of 1,000,000. The small box does not help,
        // although the result would be just 60 × 40.
        QTest::newRow("over the cap is refused before decoding") << QByteArray("JPEG") << QSize(3000, 2000) << QSize(40, 40)
                                                                 << qint64(1'000'000) << QSize();
    }

    void decodeToCoverABox()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, natural);
        QFETCH(QSize, box);
        QFETCH(qint64, maxPixels);
        QFETCH(QSize, expected);
        QImage picture(natural, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, format.constData()));

        const safe_url::ImageFetchResult decoded = safe_url::decodeImage(bytes, maxPixels, box);
        // A default `QSize` is invalid, which is how a row says that decoding must fail.
        if (!expected.isValid()) {
            QVERIFY(!decoded.ok());
            QVERIFY(decoded.image.isNull());
            return;
        }
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.image.size(), expected);
        // The size alone would also match a blank image, so the centre pixel is checked too. The
        // limits are loose around the fill of red 200 and green 40 because JPEG is lossy.
        const QColor centre = decoded.image.pixelColor(expected.width() / 2, expected.height() / 2);
        QVERIFY2(centre.red() > 170 && centre.green() < 80, qPrintable(centre.name()));
    }
};

// Supplies `main` with a Qt application object, which event loops and networking need. The test
// class is declared in a .cpp file, so its moc output is included below.
QTEST_MAIN(TestSafeUrl)
#include "test_safe_url.moc"
