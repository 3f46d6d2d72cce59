/*
 * Checks the text styles and how they turn into real fonts. A style is first a set of values, some
 * of them left unset to be filled from a surrounding style, and only asking for its font or line
 * height applies the desktop density, which shrinks sizes to 0.92. The order of setup matters: one
 * line height is measured before the bundled fonts are registered, so that later tests can show
 * the kept value is not used once the real family is there.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/design/brisko_type.h"
#include "src/design/desktop_text_density.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// Allows a style to be a column value in the data tables.
Q_DECLARE_METATYPE(TextStyle)

namespace {
// Gives the empty value the exact type of the column. A bare std::nullopt has a type of its own
// and would not match the optional the column was declared with.
std::optional<qreal> unset() { return std::nullopt; }
} // namespace

class TestBriskoType : public QObject {
    Q_OBJECT
    qreal m_beforeFonts = 0;

private slots:
    void initTestCase()
    {
        // Measured while the family is not on offer yet: the line spacing of a stand-in font.
        m_beforeFonts = BriskoType::sans(800, 20).lineHeight();
        // This must follow the measurement above. In the other order both line heights would come
        // from the same font, and the tests for a changed font would have nothing to compare.
        BundledFonts::registerAll(AppPaths::dataDir());
    }

    // The line spacing is kept per font, and measured again once the fonts on offer change.
    void lineHeightOfTheFontShown_data()
    {
        QTest::addColumn<TextStyle>("style");
        // The same style that was measured before the fonts were registered, so a line height kept
        // from then would show up here as a mismatch.
        QTest::newRow("the stand-in measured before") << BriskoType::sans(800, 20);
        QTest::newRow("light") << BriskoType::sans(300, 20);
        QTest::newRow("small") << BriskoType::sans(800, 11);
        QTest::newRow("spaced") << BriskoType::sans(800, 20, {.letterSpacing = 2.0});
        QTest::newRow("mono") << BriskoType::mono(12);
    }
    void lineHeightOfTheFontShown()
    {
        QFETCH(TextStyle, style);
        QCOMPARE(style.lineHeight(), QFontMetricsF(style.font()).lineSpacing());
        // Asked a second time on purpose: the first call may measure, and the second can answer
        // from the kept value. Both have to agree with the font.
        QCOMPARE(style.lineHeight(), QFontMetricsF(style.font()).lineSpacing());
    }
    void lineHeightAfterTheFontsChanged()
    {
        const TextStyle style = BriskoType::sans(800, 20);
        // Confirms that the real family is in use and not a substitute, since the comparison below
        // means nothing otherwise.
        QCOMPARE(QFontInfo(style.font()).family(), QStringLiteral("Plus Jakarta Sans"));
        QVERIFY(m_beforeFonts != style.lineHeight());
    }

    void typeScale_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<std::optional<qreal>>("height");
        QTest::addColumn<std::optional<qreal>>("letterSpacing");
        QTest::addColumn<QColor>("color");

        const TextTheme light = BriskoType::textTheme(Brightness::Light);
        const TextTheme dark = BriskoType::textTheme(Brightness::Dark);
        const QString sans = QStringLiteral("Plus Jakarta Sans");
        const QString mono = QStringLiteral("JetBrains Mono");
        const QColor ink(0x0F1B3D), muted(0x55618A), darkInk(0xECEBE8), darkMuted(0xA2A19C);
        using O = std::optional<qreal>;
        // The height column is a multiple of the font size, not a length, and an unset one leaves
        // the line spacing to the font.
        QTest::newRow("display large") << light.displayLarge << sans << 800 << 40.0 << O(1.05) << O(-1.6) << ink;
        QTest::newRow("display medium") << light.displayMedium << sans << 800 << 34.0 << O(1.05) << O(-1.3) << ink;
        QTest::newRow("display small") << light.displaySmall << sans << 800 << 28.0 << O(1.1) << O(-1.0) << ink;
        QTest::newRow("headline large") << light.headlineLarge << sans << 800 << 24.0 << unset() << O(-0.72) << ink;
        QTest::newRow("headline medium") << light.headlineMedium << sans << 800 << 24.0 << unset() << O(-0.72) << ink;
        QTest::newRow("headline small") << light.headlineSmall << sans << 800 << 20.0 << unset() << O(-0.5) << ink;
        QTest::newRow("title large") << light.titleLarge << sans << 700 << 17.0 << unset() << O(-0.17) << ink;
        QTest::newRow("title medium") << light.titleMedium << sans << 700 << 15.0 << unset() << O(-0.15) << ink;
        QTest::newRow("title small") << light.titleSmall << sans << 600 << 13.5 << unset() << unset() << ink;
        QTest::newRow("body large") << light.bodyLarge << sans << 400 << 14.5 << O(1.6) << unset() << ink;
        QTest::newRow("body medium") << light.bodyMedium << sans << 400 << 13.5 << O(1.5) << unset() << ink;
        QTest::newRow("body small") << light.bodySmall << sans << 500 << 12.0 << O(1.45) << unset() << muted;
        QTest::newRow("label large") << light.labelLarge << sans << 600 << 13.0 << unset() << unset() << ink;
        QTest::newRow("label medium") << light.labelMedium << sans << 600 << 12.0 << unset() << unset() << muted;
        QTest::newRow("label small") << light.labelSmall << mono << 600 << 10.5 << unset() << O(1.05) << muted;
        QTest::newRow("dark title large") << dark.titleLarge << sans << 700 << 17.0 << unset() << O(-0.17) << darkInk;
        QTest::newRow("dark body small") << dark.bodySmall << sans << 500 << 12.0 << O(1.45) << unset() << darkMuted;
        QTest::newRow("eyebrow light") << BriskoType::eyebrow(Brightness::Light) << mono << 600 << 10.5 << unset() << O(1.05) << QColor(0x8B95B2);
        QTest::newRow("eyebrow dark") << BriskoType::eyebrow(Brightness::Dark) << mono << 600 << 10.5 << unset() << O(1.05) << QColor(0x7A7975);
    }
    void typeScale()
    {
        QFETCH(TextStyle, style);
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(qreal, size);
        QFETCH(std::optional<qreal>, height);
        QFETCH(std::optional<qreal>, letterSpacing);
        QFETCH(QColor, color);
        QCOMPARE(style.family, family);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.size, size);
        QCOMPARE(style.height, height);
        QCOMPARE(style.letterSpacing, letterSpacing);
        QCOMPARE(style.color, color);
        // Works in both directions: the monospace styles must ask for figures of equal width, and
        // the others must not.
        QCOMPARE(style.fontFeatures.contains(QStringLiteral("tnum")), family == QStringLiteral("JetBrains Mono"));
    }

    void styleConstructorsLeaveUnsetFieldsUnset()
    {
        const TextStyle s = BriskoType::sans(600, 13);
        // Unset is different from zero or black: only a field without a value can be filled from
        // the surrounding style later.
        QVERIFY(!s.color && !s.height && !s.letterSpacing);
        QVERIFY(s.fontFeatures.isEmpty());

        const TextStyle m = BriskoType::mono(12);
        QCOMPARE(m.weight, 400);
        QCOMPARE(m.fontFeatures, QStringList{QStringLiteral("tnum")});
        // Figures of equal width are on by default for the monospace family and have to be
        // switched off by name.
        QVERIFY(BriskoType::mono(12, {.tabular = false}).fontFeatures.isEmpty());

        // Unset fields come from the surrounding style; set ones win.
        const TextStyle base = BriskoType::sans(400, 14.5, {.color = QColor(Qt::red), .height = 1.6});
        // The colour and height come from base, while size, weight and spacing are its own. As the
        // height is a multiple, the inherited 1.6 now applies to size 12 and no longer to 14.5.
        const TextStyle merged = BriskoType::sans(700, 12, {.letterSpacing = 0.5}).inherit(base);
        QCOMPARE(merged.color, QColor(Qt::red));
        QCOMPARE(merged.height, 1.6);
        QCOMPARE(merged.size, 12.0);
        QCOMPARE(merged.weight, 700);
        QCOMPARE(merged.letterSpacing, 0.5);
    }

    void density_data()
    {
        QTest::addColumn<std::optional<qreal>>("systemScale");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("expected");
        // The system scale and the density are multiplied: 20 * 1.5 * 0.92 = 27.6. Without a
        // system scale only the density is left, so 20 becomes 18.4.
        QTest::newRow("headline at system 1.5") << std::optional<qreal>(1.5) << 20.0 << 27.6;
        QTest::newRow("headline, no system scale") << std::optional<qreal>() << 20.0 << 18.4;
        QTest::newRow("body large, no system scale") << std::optional<qreal>() << 14.5 << 13.34;
    }
    void density()
    {
        QFETCH(std::optional<qreal>, systemScale);
        QFETCH(qreal, size);
        QFETCH(qreal, expected);
        // The products are not exact in binary, so they are compared with a relative tolerance.
        // That works here because no expected value is zero.
        QVERIFY(qFuzzyCompare(DesktopTextDensity::scaler(systemScale).scale(size), expected));
    }

    void legacyScaleFactorAndEquality()
    {
        QVERIFY(qFuzzyCompare(DesktopTextDensity::scaler().legacyScaleFactor(), 0.92));
        // The factor is the system scale times the density: 2.0 * 0.92 = 1.84.
        QVERIFY(qFuzzyCompare(DesktopTextDensity::scaler(2.0).legacyScaleFactor(), 1.84));
        // No system scale means the same as a scale of 1.0.
        QCOMPARE(DesktopTextDensity::scaler(), DesktopTextDensity::scaler(1.0));
        // Equal scalers must also hash alike, or a hash lookup with one would miss an entry stored
        // under the other.
        QCOMPARE(qHash(DesktopTextDensity::scaler()), qHash(DesktopTextDensity::scaler(1.0)));
        QVERIFY(DesktopTextDensity::scaler(1.5) != DesktopTextDensity::scaler());
    }

    void fontIsDrawnAtTheDensity()
    {
        // The screen's logical resolution against 96 dots per inch. It is 1 at 96 and 1.5 at 144,
        // and converts a size in the style to pixels on this screen.
        const qreal dpiScale = QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 96.0;
        const TextStyle body = BriskoType::textTheme(Brightness::Light).headlineSmall;
        const QFont font = body.font();
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Plus Jakarta Sans"));
        // The font is set in points, 72 to the inch, while styles count 96 to the inch. Size 20
        // becomes 18.4, which is 13.8 points.
        QVERIFY(qFuzzyCompare(font.pointSizeF() * 96.0 / 72.0, 18.4));
        // The pixel size Qt reports is a whole number, so a difference of up to one pixel is
        // accepted.
        QVERIFY(qAbs(QFontInfo(font).pixelSize() - 18.4 * dpiScale) <= 1.0);
        QCOMPARE(font.weight(), QFont::ExtraBold);
        // The density leaves letter spacing alone: it stays at -0.5 while the size shrinks.
        QCOMPARE(font.letterSpacing(), -0.5);
        // With a height set, the line height comes from the scaled size and not from the font's
        // own spacing: 13.5 * 0.92 = 12.42, times 1.5 is 18.63.
        QVERIFY(qFuzzyCompare(BriskoType::textTheme(Brightness::Light).bodyMedium.lineHeight(), 13.5 * 0.92 * 1.5));
    }
};

QTEST_MAIN(TestBriskoType)
#include "test_brisko_type.moc"
