/*
 * Checks how ad platforms and integration states turn into colours and pixmaps. The drawing tests
 * render a logo, a fallback icon or a neutral mark, convert it to an image and let pixelsNear
 * count the pixels that carry the expected colour, so no reference pictures are needed. Pixmap
 * sizes are compared in device pixels, which at a ratio of 2.0 are twice the size asked for.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QtTest>

namespace {

// Counts pixels close to a colour: enough to tell the logo or the fallback drew in that colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The strict limits let each channel be off by at most 11: against #1877F2, a red of
            // 13 to 35 passes. Pixels with an alpha of 200 or less are skipped, so faint edges do
            // not count.
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12
                && qAbs(c.blue() - colour.blue()) < 12)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestPlatformVisuals : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this once, before the first test.
    void initTestCase() { BundledFonts::registerAll(AppPaths::dataDir()); }
    void brandColours();
    void everyPlatformShipsItsLogo();
    void statusColours();
    void missingLogoFallsBackToBrandColouredIcon();
    void anUnknownPlatformHasANeutralMark();
};

void TestPlatformVisuals::brandColours()
{
    QCOMPARE(PlatformVisuals::brandColor(AdPlatform::meta), QColor("#1877F2"));
    QCOMPARE(PlatformVisuals::brandColor(AdPlatform::tiktok), QColor("#010101"));
    QCOMPARE(PlatformVisuals::brandColor(AdPlatform::shopify), QColor("#5E8E3E"));
    // pixelsNear ignores the alpha of the colour it is given, so opacity is checked here on its
    // own.
    for (auto p : allAdPlatforms())
        QCOMPARE(PlatformVisuals::brandColor(p).alpha(), 255);
}

void TestPlatformVisuals::statusColours()
{
    const Theme light = AppTheme::light();
    const Theme dark = AppTheme::dark();
    // Connected is one fixed green in both themes, while the other states follow the theme's own
    // scheme.
    QCOMPARE(PlatformVisuals::statusColor(light, IntegrationStatus::connected), QColor("#2E7D32"));
    QCOMPARE(PlatformVisuals::statusColor(dark, IntegrationStatus::connected), QColor("#2E7D32"));
    QCOMPARE(PlatformVisuals::statusColor(light, IntegrationStatus::pending), light.scheme.tertiary);
    QCOMPARE(PlatformVisuals::statusColor(dark, IntegrationStatus::error), dark.scheme.error);
    QCOMPARE(PlatformVisuals::statusColor(light, IntegrationStatus::disconnected), light.scheme.outline);
}

void TestPlatformVisuals::everyPlatformShipsItsLogo()
{
    for (auto p : allAdPlatforms()) {
        QVERIFY2(QFileInfo::exists(PlatformVisuals::logoPath(p)), qPrintable(PlatformVisuals::logoPath(p)));
        // 16 logical pixels at a ratio of 2.0 make a 32x32 bitmap that still lays out as 16x16.
        const QPixmap logo = PlatformVisuals::logo(p, 16, 2.0);
        QCOMPARE(logo.size(), QSize(32, 32));
        QCOMPARE(logo.deviceIndependentSize(), QSizeF(16, 16));
        // More than 100 of the 1024 pixels must match, so a few stray ones are not enough.
        QVERIFY2(pixelsNear(logo.toImage(), PlatformVisuals::brandColor(p)) > 100, qPrintable(toWire(p)));
    }
}

void TestPlatformVisuals::missingLogoFallsBackToBrandColouredIcon()
{
    const QPixmap fallback = PlatformVisuals::logoFromFile(QStringLiteral("/nonexistent/pinterest.png"),
                                                           AdPlatform::pinterest, 24);
    QCOMPARE(fallback.size(), QSize(24, 24));
    const QImage image = fallback.toImage();
    QVERIFY(pixelsNear(image, PlatformVisuals::brandColor(AdPlatform::pinterest)) > 0);
    // An outline icon, not a filled tile: most of the square stays transparent.
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            transparent += image.pixelColor(x, y).alpha() == 0;
    // For 24x24 that means more than 288 of the 576 pixels with an alpha of exactly 0.
    QVERIFY(transparent > image.width() * image.height() / 2);
}

// A platform id Brisko does not know gets the neutral mark in the colour given, never a brand's
// logo; a known id gets its logo.
void TestPlatformVisuals::anUnknownPlatformHasANeutralMark()
{
    const QColor neutral(0x80, 0x80, 0x80);
    const QImage mark = PlatformVisuals::logoForId(QStringLiteral("snapchat"), 16, neutral, 2.0).toImage();
    QCOMPARE(mark.size(), QSize(32, 32));
    QVERIFY(pixelsNear(mark, neutral) > 0);
    QCOMPARE(pixelsNear(mark, PlatformVisuals::brandColor(AdPlatform::meta)), 0);
    // A null id takes the same path as an unknown one and must give an identical image.
    QCOMPARE(mark, PlatformVisuals::logoForId(QString(), 16, neutral, 2.0).toImage());
    QCOMPARE(PlatformVisuals::logoForId(QStringLiteral("google"), 16, neutral, 2.0).toImage(),
             PlatformVisuals::logo(AdPlatform::google, 16, 2.0).toImage());
}

QTEST_MAIN(TestPlatformVisuals)
#include "test_platform_visuals.moc"
