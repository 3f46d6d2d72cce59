/*
 * Checks the painting helpers and the thumbnail loader by their results: computed points, stripes
 * and dashes against worked numbers, painted images by reading pixels, and loads against a small
 * HTTP server on the loopback address. Table-driven slots feed a pure function one row at a time,
 * while the painting slots draw on a blank image and look both where colour must be and where it
 * must not. The loader tests first name their server as the workspace origin, then wait for each
 * coroutine through finish(). That origin and the picture cache outlive a single slot, so
 * cleanup() resets both.
 */
#include "src/core/net/safe_url.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/dash_walker.h"
#include "src/widgets/ds/hatch_painter.h"
#include "src/widgets/ds/sparkline.h"
#include "src/widgets/ds/thumbnail_loader.h"
#include "tests/loopback_http_server.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using Points = QList<QPointF>;
// Lets the sparkline's value list be used as a column type in the data table.
Q_DECLARE_METATYPE(SparkValues)

namespace {

// Awaits a load and puts its result where a plain function can poll for it. The task is taken by
// value, so this coroutine's frame keeps it alive while it is suspended.
QCoro::Task<> store(QCoro::Task<safe_url::ImageFetchResult> task, std::optional<safe_url::ImageFetchResult> *out)
{
    *out = co_await std::move(task);
}

// Runs the event loop until the load has finished; a load that never ends reads as a failure.
safe_url::ImageFetchResult finish(QCoro::Task<safe_url::ImageFetchResult> task)
{
    // Stays empty until the load ends, which tells "not finished" apart from a finished load that
    // failed.
    std::optional<safe_url::ImageFetchResult> out;
    auto runner = store(std::move(task), &out);
    // Waits up to a minute and returns as soon as the result is there.
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 60000)) {
        safe_url::ImageFetchResult timedOut;
        timedOut.error = QStringLiteral("did not finish");
        return timedOut;
    }
    return *out;
}

// Encodes a one-colour picture as PNG in memory, to serve as a response body. The default 8 × 6 is
// not square, so swapped sides or a wrong scale would show.
QByteArray pngOf(const QColor &colour, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestDsPainters : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row. Without it, pictures cached
    // by one test could answer loads in another and upset its request counts.
    void cleanup()
    {
        safe_url::setWorkspaceOrigin(QUrl());
        thumbnail_loader::clear();
    }

    void sparkPoints_data()
    {
        // The x of a point comes from its index among all values, gaps included; fewer than two
        // present values give no points.
        QTest::addColumn<SparkValues>("values");
        QTest::addColumn<Points>("expected");
        // Box 100 × 30: y runs from 28 (lowest) to 2 (highest).
        QTest::newRow("none") << SparkValues{} << Points{};
        QTest::newRow("one") << SparkValues{5} << Points{};
        QTest::newRow("one present among gaps") << SparkValues{std::nullopt, 5, std::nullopt} << Points{};
        // Three places lie at x = 0, 50 and 100. The gap leaves 50 unused and does not pull 3
        // closer.
        QTest::newRow("gap keeps its place") << SparkValues{1, std::nullopt, 3} << Points{{0, 28}, {100, 2}};
        QTest::newRow("leading gap") << SparkValues{std::nullopt, 0, 10} << Points{{50, 28}, {100, 2}};
        // With no range to scale by, the points go to the lowest line instead of dividing by zero.
        QTest::newRow("all equal run flat at the bottom") << SparkValues{4, 4, 4} << Points{{0, 28}, {50, 28}, {100, 28}};
        QTest::newRow("not a number is a gap") << SparkValues{0, std::nan(""), 10} << Points{{0, 28}, {100, 2}};
        // The difference between these is 3.4e308, beyond what a double holds, so a plain highest
        // minus lowest would be infinite.
        QTest::newRow("the largest doubles") << SparkValues{-1.7e308, 1.7e308} << Points{{0, 28}, {100, 2}};
        QTest::newRow("the lowest double twice") << SparkValues{-1.7e308, -1.7e308} << Points{{0, 28}, {100, 28}};
    }

    void sparkPoints()
    {
        QFETCH(SparkValues, values);
        QFETCH(Points, expected);
        QCOMPARE(Points(SparklinePainter::points(values, QSizeF(100, 30))), expected);
    }

    void sparkDrawsNothingForFewerThanTwo()
    {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Two places but only one value, so there is no line to draw and the image must stay as
        // blank as it began.
        SparklinePainter::paint(p, image.size(), SparkValues{std::nullopt, 3}, Qt::black, QColor(Qt::red), 1.5);
        p.end();
        QCOMPARE(image, [] { QImage blank(40, 20, QImage::Format_ARGB32); blank.fill(Qt::transparent); return blank; }());
    }

    void sparkFillStopsUnderTheOuterPoints()
    {
        // Values only in the middle: the area begins under the first present point, not at x = 0.
        QImage image(101, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // Four places across 101 pixels lie at about 0, 34, 67 and 101, so the two present values
        // span 34 to 67. Column 5 is left of that and stays white; column 50 is inside and gets
        // the fill.
        SparklinePainter::paint(p, image.size(), SparkValues{std::nullopt, 1, 2, std::nullopt}, Qt::black,
                                QColor(Qt::red), 1);
        p.end();
        QCOMPARE(image.pixelColor(5, 28), QColor(Qt::white));
        QCOMPARE(image.pixelColor(50, 28), QColor(Qt::red));
    }

    void hatchStarts_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("first");
        QTest::addColumn<qreal>("last");
        // Starts run from minus the height up to, but not including, width plus height: -60 to
        // below 160 in steps of 10 gives 22, the last at 150.
        QTest::newRow("100 x 60 every 10") << QSizeF(100, 60) << qreal(10) << 22 << qreal(-60) << qreal(150);
        // From -40, eleven steps of 16 reach 136; the next, 152, would pass the limit of 140.
        QTest::newRow("16 apart") << QSizeF(100, 40) << qreal(16) << 12 << qreal(-40) << qreal(136);
        QTest::newRow("empty box") << QSizeF(0, 0) << qreal(10) << 0 << qreal(0) << qreal(0);
    }

    void hatchStarts()
    {
        QFETCH(QSizeF, box);
        QFETCH(qreal, spacing);
        QFETCH(int, count);
        QFETCH(qreal, first);
        QFETCH(qreal, last);
        const QList<qreal> starts = HatchPainter::stripeStarts(box, spacing);
        QCOMPARE(starts.size(), count);
        // first() and last() need a non-empty list, so an empty box is checked by its count alone.
        if (count) {
            QCOMPARE(starts.first(), first);
            QCOMPARE(starts.last(), last);
        }
    }

    void hatchFillsTheBoxOnly()
    {
        // Background everywhere, stripes inside; nothing drawn past the box.
        QImage canvas(60, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // The arguments are background, stripe colour, stripe width and spacing. The box covers
        // pixels 10 to 29 both ways, 400 in all.
        HatchPainter(QColor(Qt::blue), QColor(Qt::red), 5, 10).paint(p, QRectF(10, 10, 20, 20));
        p.end();
        QCOMPARE(canvas.pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(canvas.pixelColor(35, 20), QColor(Qt::white));
        int stripe = 0;
        int background = 0;
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 30; ++x) {
                const QColor c = canvas.pixelColor(x, y);
                // Blue and red both have no green, while the white canvas has 255, so a pixel left
                // unpainted fails here.
                QCOMPARE(c.green(), 0); // only the two colours (and their blend at the edges)
                stripe += c == QColor(Qt::red);
                // Also counts blended edge pixels that are more blue than red; the stripe count
                // takes pure red only.
                background += c.blue() > c.red();
            }
        QVERIFY(stripe > 100);
        QVERIFY(background > 20);
    }

    void largeHatchDrawnWhereClipped()
    {
        // A box past a megapixel is drawn straight: the same stripes as its picture, inside the
        // clip only (a zoomed frame paints a window's worth of a huge box).
        const HatchPainter hatch(QColor(Qt::blue), QColor(Qt::red), 5, 14);
        // 1400 × 1000 is 1.4 million pixels, past the size at which a picture is used. The
        // negative origin puts the canvas well inside the box.
        const QRectF box(-300, -200, 1400, 1000);
        // The reference: the whole hatch as a picture, with its top left corner at the box's
        // origin.
        const QImage whole = hatch.render(box.size().toSize(), 1);
        QImage canvas(200, 150, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        p.setClipRect(QRect(20, 20, 160, 110));
        hatch.paint(p, box);
        p.end();
        QCOMPARE(canvas.pixelColor(10, 10), QColor(Qt::white)); // outside the clip
        QCOMPARE(canvas.pixelColor(190, 140), QColor(Qt::white));
        int differing = 0;
        for (int y = 20; y < 130; ++y)
            for (int x = 20; x < 180; ++x) {
                const QColor drawn = canvas.pixelColor(x, y);
                // The box starts at (-300, -200), so canvas pixel (20, 20) is pixel (320, 220) of
                // the picture.
                const QColor expected = whole.pixelColor(x + 300, y + 200);
                // A difference of up to 8 per channel is let through, since the two ways of
                // drawing may round blended edges differently. A stripe out of place would differ
                // by far more.
                differing += std::abs(drawn.red() - expected.red()) > 8 || std::abs(drawn.blue() - expected.blue()) > 8;
            }
        QCOMPARE(differing, 0);
    }

    void evenHatchSpacing()
    {
        // The dashboard's hatch: stroke 8 ÷ √2, 16 apart along x.
        const HatchPainter even = HatchPainter::evenlySpaced(Qt::white, Qt::black, 8 / M_SQRT2);
        // A stroke of 8 ÷ √2 measures 8 along x on a diagonal; an equal gap makes 16.
        QVERIFY(std::abs(even.spacing() - 16) < 1e-9);
    }

    void dashes_data()
    {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<qreal>("dash");
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<QList<QPolygonF>>("expected");
        QPainterPath line(QPointF(0, 0));
        line.lineTo(20, 0);
        // A dash and a gap repeat every 8, so dashes begin at 0, 8 and 16, and the third ends
        // exactly at the end of the line.
        QTest::newRow("4 and 4 over 20") << line << qreal(4) << qreal(4)
                                         << QList<QPolygonF>{QPolygonF({{0, 0}, {4, 0}}), QPolygonF({{8, 0}, {12, 0}}),
                                                             QPolygonF({{16, 0}, {20, 0}})};
        QPainterPath shortLine(QPointF(0, 0));
        shortLine.lineTo(0, 10);
        // The pattern repeats every 6: dashes begin at 0 and 6, and the next would begin at 12,
        // past the end at 10.
        QTest::newRow("last dash cut at the end") << shortLine << qreal(3) << qreal(3)
                                                  << QList<QPolygonF>{QPolygonF({{0, 0}, {0, 3}}), QPolygonF({{0, 6}, {0, 9}})};
        QPainterPath corner(QPointF(0, 0));
        corner.lineTo(3, 0);
        corner.lineTo(3, 3);
        // The dash uses 3 along and 2 down and keeps the corner as a point of its own. The last
        // unit of the path falls in the gap.
        QTest::newRow("a dash turns a corner") << corner << qreal(5) << qreal(4)
                                               << QList<QPolygonF>{QPolygonF({{0, 0}, {3, 0}, {3, 2}})};
        QPainterPath two(QPointF(0, 0));
        two.lineTo(5, 0);
        two.moveTo(0, 10);
        two.lineTo(5, 10);
        // Each contour is 5 long, so its second dash is cut from 2 to 1. The second contour begins
        // with a full dash instead of carrying on the first one's pattern.
        QTest::newRow("each contour from its start")
            << two << qreal(2) << qreal(2)
            << QList<QPolygonF>{QPolygonF({{0, 0}, {2, 0}}), QPolygonF({{4, 0}, {5, 0}}), QPolygonF({{0, 10}, {2, 10}}),
                                QPolygonF({{4, 10}, {5, 10}})};
    }

    void dashes()
    {
        QFETCH(QPainterPath, path);
        QFETCH(qreal, dash);
        QFETCH(qreal, gap);
        QFETCH(QList<QPolygonF>, expected);
        QCOMPARE(dash_walker::dashes(path, dash, gap), expected);
    }

    void dashesGoRoundARoundedFrame()
    {
        // The add tile's frame: 100 × 40 with radius 12, dashes 5 long every 9.
        QPainterPath frame;
        frame.addRoundedRect(QRectF(0, 0, 100, 40), 12, 12);
        const QList<QPolygonF> pieces = dash_walker::dashes(frame, 5, 4);
        // The outline is about 184 straight plus 75 round the corners, 259 in all, which at 9 per
        // dash and gap gives some 29 pieces.
        QVERIFY(pieces.size() > 20);
        const QPointF start = frame.toSubpathPolygons().first().first();
        QCOMPARE(pieces.first().first(), start);
        // Every dash but the last is 5 long.
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            // A dash on a corner is a chain of short segments, so its length is their sum, not the
            // distance between its ends.
            qreal length = 0;
            for (qsizetype k = 1; k < pieces[i].size(); ++k)
                length += QLineF(pieces[i][k - 1], pieces[i][k]).length();
            QVERIFY2(std::abs(length - 5) < 1e-6, qPrintable(QString::number(length)));
        }
    }

    void thumbLoadsForItsBox();

    void thumbnailsLoadOnceAndRefuseOthers()
    {
        LoopbackHttpServer server;
        // Counts what reaches the server, which is how the test tells a cached answer from a new
        // fetch.
        int requests = 0;
        server.answer = [&](const LoopbackHttpServer::Request &request) -> std::optional<LoopbackHttpServer::Response> {
            ++requests;
            if (request.url.path() == QLatin1String("/files/ok"))
                return LoopbackHttpServer::Response{200, "image/png", pngOf(Qt::green)};
            return LoopbackHttpServer::Response{404, "text/plain", "gone"};
        };
        const quint16 port = server.listen();
        // A port of 0 would mean the server is not listening.
        QVERIFY(port != 0);
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // Makes plain http to this server acceptable; the same scheme on another host is refused
        // further down.
        safe_url::setWorkspaceOrigin(QUrl(origin));

        const QString ok = origin + QStringLiteral("/files/ok");
        QVERIFY(!thumbnail_loader::cached(ok));
        const safe_url::ImageFetchResult first = finish(thumbnail_loader::load(ok));
        QVERIFY(first.ok());
        QCOMPARE(first.image.size(), QSize(8, 6));
        QVERIFY(thumbnail_loader::cached(ok));
        const safe_url::ImageFetchResult again = finish(thumbnail_loader::load(ok));
        QVERIFY(again.ok());
        // The second load was answered from the cache, so the count has not moved.
        QCOMPARE(requests, 1);

        // A tile's box: decoded at about the size that covers it, cached beside the full picture.
        const safe_url::ImageFetchResult tile = finish(thumbnail_loader::load(ok, QSize(4, 4)));
        QVERIFY(tile.ok());
        // Covering 4 × 4 from 8 × 6 takes the larger of 4/8 and 4/6; two thirds of 8 × 6 is 5.33 ×
        // 4, hence 5 × 4.
        QCOMPARE(tile.image.size(), QSize(5, 4));
        QCOMPARE(thumbnail_loader::cached(ok, QSize(4, 4))->size(), QSize(5, 4));
        QCOMPARE(thumbnail_loader::cached(ok)->size(), QSize(8, 6));
        // Entries are kept per box: neither the full picture nor the 4 × 4 one answers for 2 × 2.
        QVERIFY(!thumbnail_loader::cached(ok, QSize(2, 2)));
        // The tile was fetched anew and not scaled from the cached full picture.
        QCOMPARE(requests, 2);

        const safe_url::ImageFetchResult missing = finish(thumbnail_loader::load(origin + QStringLiteral("/files/gone")));
        QVERIFY(!missing.ok());
        // A failed load leaves nothing in the cache.
        QVERIFY(!thumbnail_loader::cached(origin + QStringLiteral("/files/gone")));

        // Plain http elsewhere, a file address and an empty one never reach the network.
        for (const QString &refused : {QStringLiteral("http://example.com/a.png"), QStringLiteral("file:///etc/passwd"),
                                       QString()}) {
            QVERIFY(!thumbnail_loader::canLoad(refused));
            // A refused address still gives a task that finishes, with a result that is not ok, so
            // callers need no separate path.
            QVERIFY(!finish(thumbnail_loader::load(refused)).ok());
        }
        // Still three: the full picture, the tile and the missing file.
        QCOMPARE(requests, 3);
    }
};

// A creative's thumbnail asks for its picture decoded to cover its own box (at twice its size),
// never the full picture into the shared cache.
void TestDsPainters::thumbLoadsForItsBox()
{
    LoopbackHttpServer server;
    server.answer = [](const LoopbackHttpServer::Request &) -> std::optional<LoopbackHttpServer::Response> {
        return LoopbackHttpServer::Response{200, "image/png", pngOf(Qt::green, QSize(1600, 1200))};
    };
    const quint16 port = server.listen();
    QVERIFY(port != 0);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    safe_url::setWorkspaceOrigin(QUrl(origin));
    const QString address = origin + QStringLiteral("/files/big");
    QWidget host;
    auto *thumb = new AdThumb({address, false, 4}, &host);
    QCOMPARE(thumb->state(), AdThumb::State::loading); // no size yet: nothing asked for
    // Having a size is what lets the load begin; at twice 30 × 44 the box asked for is 60 × 88.
    thumb->setGeometry(0, 0, 30, 44);
    host.show();
    QTRY_COMPARE(thumb->state(), AdThumb::State::image);
    // Without a box this looks up the full picture, which must not have been stored.
    QVERIFY(!thumbnail_loader::cached(address));
    const std::optional<QImage> shown = thumbnail_loader::cached(address, QSize(60, 88));
    QVERIFY(shown);
    // Covering 60 × 88 from 1600 × 1200 is ruled by the height: 88/1200 gives about 117 × 88. The
    // width limit of 200 allows some rounding but not the full picture.
    QVERIFY2(shown->width() <= 200 && shown->height() >= 88, qPrintable(QStringLiteral("%1x%2").arg(shown->width()).arg(shown->height())));
}

QTEST_MAIN(TestDsPainters)
#include "test_ds_painters.moc"
