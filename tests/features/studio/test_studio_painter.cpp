/*
 * Checks the studio text painter without a window: how it measures a text layer on a canvas, where
 * it places the block, which weight and badge colours it picks, and when a shadow is painted.
 * Small helpers build layers from plain strings and paint them on a grey image, so that a test can
 * count darkened pixels. Other results are compared as numbers within a tolerance, because they
 * come from floating-point scaling. Fonts are registered once, ahead of the first test, since
 * block sizes depend on measured text.
 */
#include "src/features/studio/render/studio_text_painter.h"
#include "tests/features/studio/studio_test_text.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {
// Expected sizes such as 6 × 14.4 need not be exact in binary, so doubles are compared with an
// absolute tolerance, by default one millionth.
bool near(double a, double b, double tolerance = 1e-6) { return qAbs(a - b) <= tolerance; }

// Fills just the three texts and leaves the other fields at the layer's defaults. Tests that need
// another alignment, size or backdrop change the result through copyWith or by assignment.
StudioTextLayer layerWith(const char *headline, const char *sub = "", const char *badge = "")
{
    StudioTextLayer layer;
    layer.headline = s(headline);
    layer.sub = s(sub);
    layer.badge = s(badge);
    return layer;
}

// How many pixels are darker than the canvas's grey (white text never darkens it).
int darkerPixels(const QImage &image, int grey)
{
    // The margin of two levels absorbs rounding in blending: on grey 128 a pixel counts from 125
    // down, while 126 and 127 still pass as canvas. Red alone is enough for a grey canvas, whose
    // channels are equal.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) < grey - 2)
                ++count;
    return count;
}

// The ratio is fixed to square whatever the size, so callers pass equal sides, as with 400 by 400.
QImage paintOnGrey(const StudioTextLayer &layer, QSize size, int grey)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    QPainter painter(&image);
    StudioTextPainter(layer, StudioRatio::square, QSizeF(size)).paint(painter);
    return image;
}
} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot named like a test
// plus _data first, to fill that test's rows. QFETCH looks columns up by name and type, so both
// must agree between the pair.
class TestStudioPainter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void measures_data();
    void measures();
    void blockStaysInTheSafeArea_data();
    void blockStaysInTheSafeArea();
    void emptyAndPlaceholder();
    void weights_data();
    void weights();
    void badgeColours_data();
    void badgeColours();
    void shadowOnlyWithShadowBackdrop();
    void dropPointRoundTrip_data();
    void dropPointRoundTrip();
    void overlayFamiliesRegister();
    void repaintOnlyOnChange();
};

void TestStudioPainter::initTestCase()
{
    // Qt Test calls initTestCase before the first test, so later measurements and drawings find
    // the overlay fonts already loaded.
    StudioTextPainter::registerFonts();
}

void TestStudioPainter::measures_data()
{
    QTest::addColumn<QSizeF>("canvas");
    QTest::addColumn<int>("ratio");
    // The expected unit equals one hundredth of the square root of width times height. For 1080 by
    // 1920 that root is 1440, giving 14.4; for the square it is 1080, giving 10.8.
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("top");    // safe band, before the block's height
    QTest::addColumn<double>("bottom");
    QTest::newRow("1080 square") << QSizeF(1080, 1080) << int(StudioRatio::square) << 10.8 << 54.0 << 1026.0;
    // The vertical band is much tighter than the square's 5% margins: 268.8 is 14% of 1920 and
    // 1248 is 65% of it.
    QTest::newRow("1080x1920 vertical") << QSizeF(1080, 1920) << int(StudioRatio::vertical) << 14.4 << 268.8 << 1248.0;
}

void TestStudioPainter::measures()
{
    QFETCH(QSizeF, canvas);
    QFETCH(int, ratio);
    QFETCH(double, u);
    QFETCH(double, top);
    QFETCH(double, bottom);
    StudioTextPainter painter(layerWith("Sale"), StudioRatio(ratio), canvas);
    QVERIFY(near(painter.unit(), u));
    QVERIFY(near(painter.headlineSize(), 6 * u));
    QVERIFY(near(painter.subSize(), 3 * u));
    QVERIFY(near(painter.badgeSize(), 2.4 * u));
    QVERIFY(near(painter.gap(), 1.4 * u));
    QVERIFY(near(painter.panelInset(), 2.2 * u));
    QVERIFY(near(painter.panelRadius(), 1.6 * u));
    QVERIFY(near(painter.shadowBlurRadius(), 1.4 * u));
    QVERIFY(near(painter.maxLineWidth(), 0.7 * canvas.width()));
    // Centred text may run wider than the default alignment: on a 1080 canvas, 0.84 of the width
    // is 907.2 against 756.
    QVERIFY(near(StudioTextPainter(layerWith("Sale").copyWith({.align = StudioTextAlign::center}), StudioRatio(ratio), canvas)
                     .maxLineWidth(), 0.84 * canvas.width()));
    QVERIFY(near(painter.safeBand().first, top));
    QVERIFY(near(painter.safeBand().second, bottom));
    // The 1080 square case of the numbers themselves.
    if (ratio == int(StudioRatio::square)) {
        QVERIFY(near(painter.headlineSize(), 64.8) && near(painter.subSize(), 32.4) && near(painter.badgeSize(), 25.92));
        QVERIFY(near(painter.gap(), 15.12) && near(painter.panelInset(), 23.76) && near(painter.panelRadius(), 17.28));
    }
    // Size scales everything but the corner radius.
    StudioTextPainter big(layerWith("Sale").copyWith({.size = 2.0}), StudioRatio(ratio), canvas);
    // At size 2.0 the headline doubles from 6 to 12 units, while the radius stays at 1.6 units.
    QVERIFY(near(big.headlineSize(), 12 * u) && near(big.panelRadius(), 1.6 * u));
}

void TestStudioPainter::blockStaysInTheSafeArea_data()
{
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<int>("ratio");
    QTest::newRow("far right") << QPointF(0.99, 0.5) << "Sale" << int(StudioRatio::square);
    QTest::newRow("far up") << QPointF(0.3, 0.0) << "Sale" << int(StudioRatio::square);
    QTest::newRow("far down, vertical") << QPointF(0.3, 0.99) << "Sale" << int(StudioRatio::vertical);
    // The last two rows are meant to overflow, so that the test reaches the branches where the
    // block cannot fit and has to be pinned to one edge.
    QTest::newRow("too wide") << QPointF(0.5, 0.5) << "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW" << int(StudioRatio::square);
    QTest::newRow("too tall") << QPointF(0.3, 0.6)
                              << "Many words to wrap into a tall block of lines that does not fit the band of the story at all, "
                                 "not at all, no, not even close, it keeps going and going and going and going"
                              << int(StudioRatio::vertical);
}

void TestStudioPainter::blockStaysInTheSafeArea()
{
    QFETCH(QPointF, anchor);
    QFETCH(QString, headline);
    QFETCH(int, ratio);
    const QSizeF canvas = StudioRatio(ratio) == StudioRatio::vertical ? QSizeF(1080, 1920) : QSizeF(1080, 1080);
    StudioTextLayer layer;
    layer.headline = headline;
    // Double size makes the blocks large enough to be pushed back by the edges or to outgrow the
    // area.
    layer.size = 2.0;
    // The anchor is set for a ratio, so the painter below is given the same ratio and the canvas
    // that goes with it.
    layer = layer.movedTo(StudioRatio(ratio), anchor);
    StudioTextPainter painter(layer, StudioRatio(ratio), canvas);
    const QRectF block = *painter.block();
    // The side margin is 6% of the width: 64.8 on a 1080 canvas, which leaves 950.4 for the block.
    const double minX = 0.06 * canvas.width();
    const auto [top, bottom] = painter.safeBand();
    // A block wider than the space between the margins cannot respect both, so it must start at
    // the left one and may run over on the right. Otherwise both edges have to lie inside.
    if (block.width() > canvas.width() - 2 * minX)
        QVERIFY(near(block.left(), minX));
    else
        QVERIFY(block.left() >= minX - 1e-6 && block.right() <= canvas.width() - minX + 1e-6);
    // The same rule holds vertically: a block taller than the band starts at its top, which keeps
    // the first lines in view.
    if (block.height() > bottom - top)
        QVERIFY(near(block.top(), top));
    else
        QVERIFY(block.top() >= top - 1e-6 && block.bottom() <= bottom + 1e-6);
}

void TestStudioPainter::emptyAndPlaceholder()
{
    // Texts made of spaces count as empty, so there is no block even though no string has length
    // zero.
    const StudioTextLayer blank = layerWith("  ", " ", " ");
    QVERIFY(!StudioTextPainter(blank, StudioRatio::square, {1080, 1080}).block());
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    {
        // The inner scope ends the painter before the image is compared with its copy.
        QPainter p(&image);
        StudioTextPainter(blank, StudioRatio::square, {100, 100}).paint(p);
    }
    QCOMPARE(image, before);
    StudioTextPainter stage(blank, StudioRatio::square, {1080, 1080}, s("Your headline"));
    QVERIFY(stage.block());
    QCOMPARE(stage.headlineText(), s("Your headline"));
    // Upper case applies to the placeholder as well, not just to text the user has typed.
    QCOMPARE(StudioTextPainter(blank.copyWith({.uppercase = true}), StudioRatio::square, {1080, 1080}, s("Your headline")).headlineText(),
             s("YOUR HEADLINE"));
}

void TestStudioPainter::weights_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("drawn");
    QTest::newRow("800") << 800 << int(StudioTextFont::clean) << 800;
    // A weight between two hundreds goes down, not up: 850 draws as 800. The next two rows check
    // the limits, 50 rising to 100 and 1200 falling to 900.
    QTest::newRow("850") << 850 << int(StudioTextFont::clean) << 800;
    QTest::newRow("50") << 50 << int(StudioTextFont::modern) << 100;
    QTest::newRow("1200") << 1200 << int(StudioTextFont::clean) << 900;
    // These fonts draw at 400 whether the layer asks for less, as with 300 here, or more, as with
    // 900 below.
    QTest::newRow("heavy at 300") << 300 << int(StudioTextFont::heavy) << 400;
    QTest::newRow("Bebas at 900") << 900 << int(StudioTextFont::impact) << 400;
}

void TestStudioPainter::weights()
{
    QFETCH(int, weight);
    QFETCH(int, font);
    QFETCH(int, drawn);
    const StudioTextLayer layer = layerWith("Sale").copyWith({.font = StudioTextFont(font), .weight = weight});
    QCOMPARE(StudioTextPainter(layer, StudioRatio::square, {1080, 1080}).headlineWeight(), drawn);
}

void TestStudioPainter::badgeColours_data()
{
    QTest::addColumn<int>("backdrop");
    QTest::addColumn<quint32>("colour");
    // An invalid QVariant stands for a layer without a badge colour of its own, which a plain
    // number could not express since black and white are valid colours too.
    QTest::addColumn<QVariant>("badgeColour");
    QTest::addColumn<quint32>("fill");
    QTest::addColumn<quint32>("text");
    QTest::newRow("white badge") << int(StudioTextBackdrop::shadow) << 0xFFFFFFFFu << QVariant(0xFFFFFFFFu) << 0xFFFFFFFFu << 0xFF111111u;
    QTest::newRow("black badge") << int(StudioTextBackdrop::shadow) << 0xFFFFFFFFu << QVariant(0xFF000000u) << 0xFF000000u << 0xFFFFFFFFu;
    QTest::newRow("accent on shadow") << int(StudioTextBackdrop::shadow) << 0xFFFFFFFFu << QVariant() << 0xFF111111u << 0xFFFFFFFFu;
    QTest::newRow("text colour on panel") << int(StudioTextBackdrop::panel) << 0xFFFFD400u << QVariant() << 0xFFFFD400u << 0xFF111111u;
    // By the WCAG formula #767676 has a relative luminance of about 0.18, which gives white text a
    // contrast near 4.54 to 1 and #111111 about 4.2 to 1. A cut-off at half brightness would sit
    // much closer to this grey.
    QTest::newRow("mid grey is dark enough") << int(StudioTextBackdrop::none) << 0xFFFFFFFFu << QVariant(0xFF767676u) << 0xFF767676u << 0xFFFFFFFFu;
}

void TestStudioPainter::badgeColours()
{
    QFETCH(int, backdrop);
    QFETCH(quint32, colour);
    QFETCH(QVariant, badgeColour);
    QFETCH(quint32, fill);
    QFETCH(quint32, text);
    StudioTextLayer layer = layerWith("Sale", "", "New");
    layer.backdrop = StudioTextBackdrop(backdrop);
    layer.colour = colour;
    if (badgeColour.isValid())
        layer.badgeColour = badgeColour.toUInt();
    StudioTextPainter painter(layer, StudioRatio::square, {1080, 1080});
    QCOMPARE(painter.badgeFill().rgba(), fill);
    QCOMPARE(painter.badgeTextColour().rgba(), text);
    QVERIFY(near(StudioTextPainter::relativeLuminance(Qt::white), 1.0));
    QVERIFY(near(StudioTextPainter::relativeLuminance(Qt::black), 0.0));
}

void TestStudioPainter::shadowOnlyWithShadowBackdrop()
{
    const int grey = 128;
    const StudioTextLayer layer = layerWith("Sale", "Today only", "New");
    // White text cannot darken the grey, so a count above 100 has to come from the shadow or the
    // badge.
    QVERIFY(darkerPixels(paintOnGrey(layer, {400, 400}, grey), grey) > 100);
    // The badge pill's fill is dark, so compare without a badge.
    const StudioTextLayer plain = layerWith("Sale", "Today only");
    QVERIFY(darkerPixels(paintOnGrey(plain, {400, 400}, grey), grey) > 100);
    // With the backdrop set to none the same texts must leave no pixel darker, which ties the
    // darkening above to the shadow.
    QCOMPARE(darkerPixels(paintOnGrey(plain.copyWith({.backdrop = StudioTextBackdrop::none}), {400, 400}, grey), grey), 0);
}

void TestStudioPainter::dropPointRoundTrip_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("left") << int(StudioTextAlign::left);
    QTest::newRow("center") << int(StudioTextAlign::center);
    QTest::newRow("right") << int(StudioTextAlign::right);
}

void TestStudioPainter::dropPointRoundTrip()
{
    QFETCH(int, align);
    const StudioTextLayer layer = layerWith("Sale", "Today").copyWith({.align = StudioTextAlign(align)});
    const QSizeF canvas(1080, 1350);
    // The point lies well inside the canvas. A drop near an edge would be moved back into the safe
    // area and could not come out where it went in.
    const QPointF drop(300, 500);
    const QPointF anchor = StudioTextPainter(layer, StudioRatio::portrait, canvas).anchorForBlockAt(drop);
    // The anchor found for the drop is stored in the layer and read by a fresh painter, so the two
    // conversions must be exact inverses for the block's top left corner to return to 300, 500.
    const QRectF block = *StudioTextPainter(layer.movedTo(StudioRatio::portrait, anchor), StudioRatio::portrait, canvas).block();
    QVERIFY2(near(block.left(), drop.x(), 1e-6) && near(block.top(), drop.y(), 1e-6),
             qPrintable(QStringLiteral("%1,%2").arg(block.left()).arg(block.top())));
}

void TestStudioPainter::overlayFamiliesRegister()
{
    // Registering again must still return the family names, because initTestCase has already made
    // the first call.
    const QStringList families = StudioTextPainter::registerFonts();
    for (const StudioTextFont font : allStudioTextFonts())
        QVERIFY2(families.contains(family(font)), qPrintable(family(font)));
    // Each draws with its own files, whatever names the files give their family, and a heavier
    // weight draws with a heavier file.
    const auto ink = [](const QFont &font) {
        QImage image(600, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(10, 90, s("Sale Now"));
        // Painting has to end before the pixels are read.
        p.end();
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qRed(image.pixel(x, y));
        return sum;
    };
    for (const StudioTextFont font : allStudioTextFonts()) {
        const QFont heavy = StudioTextPainter::fontFor(font, 800, 60);
        // QFontInfo reports the font Qt really matched, so a silent fallback to a system font
        // fails here.
        QVERIFY2(QFontInfo(heavy).family().startsWith(family(font)), qPrintable(family(font) + s(" drew as ") + QFontInfo(heavy).family()));
        // Fonts with a single weight have no heavier file to compare. For the others 800 must lay
        // down over 1.2 times the ink of 400, more than smoothing differences would give.
        if (!isSingleWeight(font))
            QVERIFY2(ink(heavy) > 1.2 * ink(StudioTextPainter::fontFor(font, 400, 60)), qPrintable(family(font)));
    }
}

void TestStudioPainter::repaintOnlyOnChange()
{
    const StudioTextLayerPainter a(layerWith("Sale"), StudioRatio::square, s("Your headline"));
    QVERIFY(!StudioTextLayerPainter(layerWith("Sale"), StudioRatio::square, s("Your headline")).shouldRepaint(a));
    QVERIFY(StudioTextLayerPainter(layerWith("Sale!"), StudioRatio::square, s("Your headline")).shouldRepaint(a));
    QVERIFY(StudioTextLayerPainter(layerWith("Sale"), StudioRatio::portrait, s("Your headline")).shouldRepaint(a));
    // Dropping the placeholder asks for a repaint even though the headline is set and would be
    // drawn in its place.
    QVERIFY(StudioTextLayerPainter(layerWith("Sale"), StudioRatio::square).shouldRepaint(a));
}

QTEST_MAIN(TestStudioPainter)
#include "test_studio_painter.moc"
