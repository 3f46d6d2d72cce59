/*
 * Renders text layers and logos over pictures and checks the resulting JPEG pixel by pixel, or the
 * sentence the error gives. Pictures are put into a local workspace server, and the renderer
 * fetches them from there by URL like any other download. That works only while the server's
 * address is set as the workspace origin, a process-wide setting made before the first test and
 * cleared after the last; a test that changes it has to put it back. The last test covers a render
 * that outlives the object that started it.
 */
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/net/safe_url.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/render/studio_text_painter.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {

// The outcome of a render: the JPEG decoded, or the error's sentence.
struct Rendered {
    // Null when the render failed, and also when the returned bytes do not decode as a JPEG. Tests
    // therefore check the size or pixels as well as the error.
    QImage image;
    QString error;
};

// Blocks until the coroutine has finished. Only StudioRenderError becomes a sentence; another
// exception leaves the function and fails the test, so an unexpected kind of error is not mistaken
// for a handled one.
Rendered renderNow(const StudioCompositeRenderer &renderer, const StudioTextLayer &layer, std::optional<QString> logo,
                   StudioRatio ratio, const QString &image, QNetworkAccessManager *client = nullptr)
{
    try {
        const QByteArray jpeg = awaitTask(renderer.render(layer, logo, ratio, image, client));
        QImage decoded;
        decoded.loadFromData(jpeg, "JPEG");
        return {decoded, {}};
    } catch (const StudioRenderError &e) {
        return {{}, e.message()};
    }
}

bool closeTo(QColor a, QColor b, int tolerance = 12)
{
    // JPEG is lossy, so even a flat colour comes back slightly changed. The tolerance applies to
    // each channel by itself: with 12, a red of 32 accepts 20 to 44.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Starts a render and reports to itself only while it exists, the way a composer does.
int g_ownerResults = 0;

class RenderOwner : public QObject {
public:
    // The returned task is dropped, and a dropped QCoro task runs on to its end by itself.
    // Renderer and URL are passed by value so the coroutine owns them once the owner is gone;
    // `ended` points into the test and must stay valid until it is set.
    void start(StudioCompositeRenderer renderer, QString url, bool *ended) { run(renderer, std::move(url), ended); }

private:
    QCoro::Task<> run(StudioCompositeRenderer renderer, QString url, bool *ended)
    {
        // Taken before the first suspension, while `this` is certainly alive. After the await only
        // the local pointer may be asked.
        QPointer<RenderOwner> self(this);
        try {
            StudioTextLayer layer;
            layer.headline = QStringLiteral("Sale");
            co_await renderer.render(layer, std::nullopt, StudioRatio::square, url);
        } catch (const StudioRenderError &) {
        }
        *ended = true;
        // A failed render arrives here too, so the count stands for finished renders and not for
        // good ones. `ended` is set before this check so that the test hears of the end even
        // without an owner.
        if (!self)
            co_return;
        ++g_ownerResults;
    }
};
} // namespace

class TestStudioRenderer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void logoRect_data();
    void logoRect();
    void composite();
    void failures_data();
    void failures();
    void slowImageTimesOut();
    void logoThatCannotBeHadIsLeftOut();
    void ownerDestroyedMidRender();

private:
    // Returns an address on the workspace server, so the renderer has to download the bytes and
    // runs its real fetch and limits.
    QString store(const QByteArray &bytes)
    {
        return server::FileStore::urlFor(m_ws->server->origin(), m_ws->server->files()->put(bytes));
    }
    std::unique_ptr<StudioWorkspace> m_ws;
};

void TestStudioRenderer::initTestCase()
{
    m_ws = std::make_unique<StudioWorkspace>();
    safe_url::setWorkspaceOrigin(QUrl(m_ws->server->origin()));
}

void TestStudioRenderer::cleanupTestCase()
{
    // Cleared before the server goes, so the setting does not keep naming an origin that no longer
    // answers.
    safe_url::setWorkspaceOrigin(QUrl());
    m_ws.reset();
}

void TestStudioRenderer::logoRect_data()
{
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<QSizeF>("logo");
    QTest::addColumn<QRectF>("expected");
    // The right edge is 901.8 + 135 = 1036.8, which leaves 43.2 to the canvas edge, the same as at
    // the top. The wide logo ends there too, 864 + 172.8 = 1036.8, and keeps its 5:1 shape: 172.8
    // / 5 = 34.56.
    QTest::newRow("square logo on 4:5") << QSizeF(1080, 1350) << QSizeF(500, 500) << QRectF(901.8, 43.2, 135, 135);
    QTest::newRow("wide logo on 1:1") << QSizeF(1080, 1080) << QSizeF(1000, 200) << QRectF(864, 43.2, 172.8, 34.56);
}

void TestStudioRenderer::logoRect()
{
    QFETCH(QSizeF, canvas);
    QFETCH(QSizeF, logo);
    QFETCH(QRectF, expected);
    const QRectF got = StudioCompositeRenderer::logoRect(canvas, logo);
    QVERIFY2(qAbs(got.x() - expected.x()) < 1e-9 && qAbs(got.y() - expected.y()) < 1e-9
                 && qAbs(got.width() - expected.width()) < 1e-9 && qAbs(got.height() - expected.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TestStudioRenderer::composite()
{
    const QColor background(0x20, 0x60, 0xA0);
    QImage plain(1080, 1350, QImage::Format_RGB32);
    plain.fill(background);
    const QString image = store(StudioWorkspace::encode(plain, "JPEG"));
    QImage logoImage(500, 500, QImage::Format_ARGB32);
    logoImage.fill(QColor(0xFF, 0xD4, 0x00));
    const QString logo = store(StudioWorkspace::encode(logoImage, "PNG"));

    StudioTextLayer layer;
    layer.headline = s("Summer sale");
    layer.sub = s("Today only");
    layer.badge = s("New");
    const Rendered out = renderNow(StudioCompositeRenderer(), layer, logo, StudioRatio::portrait, image);
    QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
    QCOMPARE(out.image.size(), QSize(1080, 1350));
    // On this canvas a square logo covers x 901.8 to 1036.8 and y 43.2 to 178.2, so (969, 110) is
    // close to its centre and x = 880 is about 22 pixels outside.
    QVERIFY(closeTo(out.image.pixelColor(969, 110), QColor(0xFF, 0xD4, 0x00))); // inside the logo
    QVERIFY(closeTo(out.image.pixelColor(880, 110), background));               // left of it
    QVERIFY(closeTo(out.image.pixelColor(540, 1300), background));              // below the text
    // The text block is painted where the painter puts it.
    const QRectF block = *StudioTextPainter(layer, StudioRatio::portrait, QSizeF(1080, 1350)).block();
    // Samples every third pixel of the block in both directions and counts those clearly off the
    // flat background. The wider tolerance of 30 keeps JPEG noise around the letters from counting
    // as text.
    int changed = 0;
    for (int y = int(block.top()); y < int(block.bottom()); y += 3)
        for (int x = int(block.left()); x < int(block.right()); x += 3)
            changed += closeTo(out.image.pixelColor(x, y), background, 30) ? 0 : 1;
    QVERIFY(changed > 200);

    // An empty layer still gives the image, with the logo.
    const Rendered empty = renderNow(StudioCompositeRenderer(), StudioTextLayer{}, logo, StudioRatio::portrait, image);
    QCOMPARE(empty.image.size(), QSize(1080, 1350));
    QVERIFY(closeTo(empty.image.pixelColor(540, 300), background));
    QVERIFY(closeTo(empty.image.pixelColor(969, 110), QColor(0xFF, 0xD4, 0x00)));
}

void TestStudioRenderer::failures_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("sentence"); // the start of the error
    QTest::newRow("image 404") << "404" << "Couldn’t download the image (404).";
    QTest::newRow("over the byte cap") << "big" << "The download is larger than";
    QTest::newRow("over the pixel cap") << "pixels" << "The image is too large";
    QTest::newRow("not an image") << "text" << "The image cannot be read";
    QTest::newRow("another loopback server") << "loopback" << "Couldn’t download the image.";
    QTest::newRow("plain http on the LAN") << "lan" << "Couldn’t download the image.";
}

void TestStudioRenderer::failures()
{
    QFETCH(QString, which);
    QFETCH(QString, sentence);
    StudioCompositeRenderer::Limits limits;
    // Limits small enough for small inputs to break them: 300,000 bytes against 200,000, and
    // 2000×1500 = 3,000,000 pixels against 2,000,000. The oversized picture must itself stay under
    // the byte cap, or its row would meet the other error first.
    limits.maxBytes = 200'000;
    limits.maxPixels = 2'000'000;
    QString url;
    if (which == s("404"))
        url = m_ws->server->origin() + s("/files/0123456789abcdef0123456789abcdef");
    else if (which == s("big"))
        url = store(QByteArray(300'000, 'x'));
    else if (which == s("pixels"))
        url = store(StudioWorkspace::jpeg({2000, 1500}));
    else if (which == s("text"))
        url = store("not an image at all");
    else if (which == s("loopback"))
        url = s("http://127.0.0.1:1/render.png");
    else
        url = s("http://192.168.1.20/render.png");
    const Rendered out = renderNow(StudioCompositeRenderer(limits), StudioTextLayer{}, std::nullopt, StudioRatio::square, url);
    QVERIFY(out.image.isNull());
    QVERIFY2(out.error.startsWith(sentence), qPrintable(out.error));
}

void TestStudioRenderer::slowImageTimesOut()
{
    // A workspace origin that takes connections and never answers.
    QTcpServer silent;
    // Port 0 lets the system choose a free port.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Without this the address would be refused before a connection is made, and the timeout would
    // never be reached.
    safe_url::setWorkspaceOrigin(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    StudioCompositeRenderer::Limits limits;
    limits.timeout = std::chrono::milliseconds(300);
    // The user reads a sentence; the log keeps the fetch's own words with the address.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be downloaded: The download took too long: http://127")));
    const Rendered out = renderNow(StudioCompositeRenderer(limits), StudioTextLayer{}, std::nullopt, StudioRatio::square,
                                   QStringLiteral("http://127.0.0.1:%1/files/0123456789abcdef0123456789abcdef").arg(silent.serverPort()));
    // Put back before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the later tests with the silent server as their origin.
    safe_url::setWorkspaceOrigin(QUrl(m_ws->server->origin()));
    QCOMPARE(out.error, s("The image took too long to download. Try again in a moment."));
}

void TestStudioRenderer::logoThatCannotBeHadIsLeftOut()
{
    const QColor background(0x30, 0x30, 0x30);
    QImage plain(1080, 1080, QImage::Format_RGB32);
    plain.fill(background);
    const QString image = store(StudioWorkspace::encode(plain, "JPEG"));
    // Three ways to lose a logo: an id the server does not have, an address that is refused, and
    // bytes that are no picture. None of them may fail the render, unlike the same faults in the
    // main image.
    const QStringList logos{m_ws->server->origin() + s("/files/ffffffffffffffffffffffffffffffff"), s("http://10.1.2.3/logo.png"),
                            store("not a picture")};
    for (const QString &logo : logos) {
        const Rendered out = renderNow(StudioCompositeRenderer(), StudioTextLayer{}, logo, StudioRatio::square, image);
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        // Near the top right corner, where a logo would have been painted.
        QVERIFY(closeTo(out.image.pixelColor(950, 80), background));
    }
}

void TestStudioRenderer::ownerDestroyedMidRender()
{
    const QString image = store(StudioWorkspace::jpeg({1080, 1080}));
    bool ended = false;
    auto *owner = new RenderOwner;
    owner->start(StudioCompositeRenderer(), image, &ended);
    delete owner; // the render goes on; nothing reaches the owner
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 60000));
    // The counter is not set back between the two halves, so the expected values are running
    // totals: 0 after the deleted owner, 1 after the one that stays.
    QCOMPARE(g_ownerResults, 0);
    // The same render for an owner that stays reports once.
    RenderOwner kept;
    bool keptEnded = false;
    kept.start(StudioCompositeRenderer(), image, &keptEnded);
    QVERIFY(QTest::qWaitFor([&] { return keptEnded; }, 60000));
    QCOMPARE(g_ownerResults, 1);
}

QTEST_MAIN(TestStudioRenderer)
#include "test_studio_renderer.moc"
