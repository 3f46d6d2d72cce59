#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/icon_font.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>

namespace {
// Number of pixels that differ from the background after drawing text.
int inkedPixels(const QFont &font, const QString &text)
{
    QImage image(400, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++n;
    return n;
}
} // namespace

class TestBundledFonts : public QObject {
    Q_OBJECT
private slots:
    // Registered as the program does: on a worker, waited for by the first caller that needs them.
    // Every row below then draws on this thread with faces registered on the other.
    void initTestCase()
    {
        BundledFonts::registerInBackground(AppPaths::dataDir());
        const auto result = BundledFonts::registerAll(AppPaths::dataDir());
        QVERIFY2(result.failed.isEmpty(), qPrintable(result.failed.join(QLatin1Char(','))));
        for (const QString &family : {BundledFonts::sansFamily, BundledFonts::monoFamily, BundledFonts::iconFamily})
            QVERIFY2(result.families.contains(family), qPrintable(family));
        QCOMPARE(BundledFonts::registerAll(AppPaths::dataDir()).families, result.families);
    }

    // The interface font ships as TrueType: a compressed face would be decompressed each time it
    // is opened, twice per face at every start.
    void interfaceFontIsTrueType()
    {
        const QDir fonts(QDir(AppPaths::dataDir()).filePath(QStringLiteral("fonts")));
        QCOMPARE(fonts.entryList({QStringLiteral("plus-jakarta-sans-*.ttf")}, QDir::Files).size(), 5);
        QVERIFY(fonts.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff")}, QDir::Files).isEmpty());
    }

    void familiesRegister_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::newRow("sans 400") << BundledFonts::sansFamily << 400;
        QTest::newRow("sans 500") << BundledFonts::sansFamily << 500;
        QTest::newRow("sans 600") << BundledFonts::sansFamily << 600;
        QTest::newRow("sans 800") << BundledFonts::sansFamily << 800;
        QTest::newRow("mono 400") << BundledFonts::monoFamily << 400;
        QTest::newRow("mono 700") << BundledFonts::monoFamily << 700;
    }
    void familiesRegister()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QVERIFY(QFontDatabase::families().contains(family));
        QFont font(family);
        font.setWeight(QFont::Weight(weight));
        font.setPixelSize(20);
        QCOMPARE(QFontInfo(font).family(), family);
        QVERIFY(QFontInfo(font).weight() >= weight - 100);
        QVERIFY(inkedPixels(font, QStringLiteral("Brisko 0123456789")) > 100);
        // The face chosen for this weight covers letters and digits itself (no fallback font).
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QChar c : QStringLiteral("Aa0z9"))
            QVERIFY2(raw.supportsCharacter(c), qPrintable(QStringLiteral("missing ") + c));
    }

    void iconGlyphIsDrawn()
    {
        const QString glyph = IconFont::glyph(QStringLiteral("search"));
        QCOMPARE(glyph.size(), 1);
        QVERIFY(QFontDatabase::families().contains(BundledFonts::iconFamily));
        QVERIFY(inkedPixels(IconFont::font(32), glyph) > 20);
        QVERIFY(IconFont::glyph(QStringLiteral("no-such-icon")).isEmpty());
    }
};

QTEST_MAIN(TestBundledFonts)
#include "test_bundled_fonts.moc"
