/*
 * Turns text styles into fonts and line heights, and builds the styles of the type scale. Both
 * font() and lineHeight() start from scaledSize(), so glyphs and line distance shrink together.
 * Measured line spacings are kept per thread and dropped once the application reports changed
 * fonts. The builders leave unset what the caller did not give; inherit() fills such gaps from a
 * surrounding style, and lerp() blends the colours of two whole scales.
 */
#include "src/design/brisko_type.h"

#include "src/core/platform/bundled_fonts.h"
#include "src/design/desktop_text_density.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>

#include <atomic>
#include <mutex>

qreal TextStyle::scaledSize() const
{
    return DesktopTextDensity::scaledSize(nominalSize());
}

// An empty family means the sans family, and weights are clamped to 100 to 900. A nominal size of
// 20 becomes 18.4 with the density factor and then 13.8 points (18.4 x 72 / 96).
QFont TextStyle::font() const
{
    QFont f(family.isEmpty() ? BriskoType::sansFamily() : family);
    f.setWeight(QFont::Weight(qBound(100, weight, 900)));
    // Points, not pixels: fractional sizes survive and the platform's logical DPI (its text
    // scale) applies on top, 96 DPI being 1:1 with logical pixels.
    f.setPointSizeF(scaledSize() * 72.0 / 96.0);
    // Passed on in pixels as given: the density factor does not shrink it.
    if (letterSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

namespace {

// What a font's line spacing depends on.
struct SpacingKey {
    QString family;
    int weight;
    qreal size;
    qreal letterSpacing;
    bool operator==(const SpacingKey &) const = default;
};

size_t qHash(const SpacingKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.weight, key.size, key.letterSpacing);
}

// Counts the changes of the fonts on offer (an application font added, the system's fonts
// changed), after which a family may resolve to another font.
std::atomic<int> fontsChanged{0};

// Returns the counter and, on the first call that finds a QGuiApplication, connects the signal
// that raises it. A call made before the application exists leaves the once_flag unused, so a
// later call can still connect.
int fontGeneration()
{
    static std::once_flag watching;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        std::call_once(watching, [app] {
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [] { ++fontsChanged; });
        });
    }
    return fontsChanged.load();
}

} // namespace

qreal TextStyle::lineHeight() const
{
    if (height)
        return *height * scaledSize();
    // Every wrapped label asks for its line height on each layout pass, and resolving the font
    // for its metrics was a large part of relaying out a long page. Kept per thread, as fonts are.
    thread_local QHash<SpacingKey, qreal> spacings;
    // Differs from the counter's initial 0, so a thread's first call records the generation.
    thread_local int generation = -1;
    if (const int now = fontGeneration(); now != generation) {
        spacings.clear();
        generation = now;
    }
    // Holds what varies in font(), so equal keys mean equal spacing; an unset letter spacing
    // shares the entry of 0. Colour and font features stay out, as font() does not use them.
    const SpacingKey key{family, weight, scaledSize(), letterSpacing.value_or(0)};
    if (const auto found = spacings.constFind(key); found != spacings.cend())
        return *found;
    const qreal spacing = QFontMetricsF(font()).lineSpacing();
    // Bounds the memory: a miss with 1025 entries kept empties the whole table first.
    if (spacings.size() > 1024)
        spacings.clear();
    spacings.insert(key, spacing);
    return spacing;
}

// The weight has no unset state, so it is never taken from base: sans(600, 13) inside bodyMedium
// keeps 600 and 13 and takes the height 1.5.
TextStyle TextStyle::inherit(const TextStyle &base) const
{
    TextStyle s = *this;
    if (s.family.isEmpty())
        s.family = base.family;
    if (!s.size)
        s.size = base.size;
    if (!s.height)
        s.height = base.height;
    if (!s.letterSpacing)
        s.letterSpacing = base.letterSpacing;
    if (!s.color)
        s.color = base.color;
    if (s.fontFeatures.isEmpty())
        s.fontFeatures = base.fontFeatures;
    return s;
}

// Only colours blend; sizes, weights and spacings are b's for any t, even 0. Where either side has
// no colour, b's stands as it is.
TextTheme lerp(const TextTheme &a, const TextTheme &b, qreal t)
{
    TextTheme out = b;
#define BRISKO_LERP_STYLE(name)                                                                    \
    if (a.name.color && b.name.color)                                                              \
        out.name.color = ThemeTokens::lerp(*a.name.color, *b.name.color, t);
    BRISKO_TEXT_STYLES(BRISKO_LERP_STYLE)
#undef BRISKO_LERP_STYLE
    return out;
}

namespace BriskoType {

QString sansFamily() { return BundledFonts::sansFamily; }
QString monoFamily() { return BundledFonts::monoFamily; }

TextStyle sans(int weight, qreal size, const SansOptions &options)
{
    TextStyle s;
    s.family = sansFamily();
    s.weight = weight;
    s.size = size;
    s.height = options.height;
    s.letterSpacing = options.letterSpacing;
    s.color = options.color;
    return s;
}

TextStyle mono(qreal size, const MonoOptions &options)
{
    TextStyle s;
    s.family = monoFamily();
    s.weight = options.weight;
    s.size = size;
    s.height = options.height;
    s.letterSpacing = options.letterSpacing;
    s.color = options.color;
    if (options.tabular)
        s.fontFeatures = {QStringLiteral("tnum")};
    return s;
}

TextStyle eyebrow(Brightness brightness)
{
    return mono(10.5, {.color = ThemeTokens::colors(brightness).faintText, .weight = 600,
                       .letterSpacing = 1.05});
}

TextTheme textTheme(Brightness brightness)
{
    const FixedColors c = ThemeTokens::colors(brightness);
    const QColor ink = c.ink;
    const QColor muted = c.mutedText;
    // Styles given no height, such as titleMedium, get their line height from the font's metrics;
    // the others multiply, so bodyMedium yields 13.5 x 0.92 x 1.5 = 18.63.
    TextTheme t;
    t.displayLarge = sans(800, 40, {.color = ink, .height = 1.05, .letterSpacing = -1.6});
    t.displayMedium = sans(800, 34, {.color = ink, .height = 1.05, .letterSpacing = -1.3});
    t.displaySmall = sans(800, 28, {.color = ink, .height = 1.1, .letterSpacing = -1.0});
    t.headlineLarge = sans(800, 24, {.color = ink, .letterSpacing = -0.72});
    t.headlineMedium = sans(800, 24, {.color = ink, .letterSpacing = -0.72});
    t.headlineSmall = sans(800, 20, {.color = ink, .letterSpacing = -0.5});
    t.titleLarge = sans(700, 17, {.color = ink, .letterSpacing = -0.17});
    t.titleMedium = sans(700, 15, {.color = ink, .letterSpacing = -0.15});
    t.titleSmall = sans(600, 13.5, {.color = ink});
    t.bodyLarge = sans(400, 14.5, {.color = ink, .height = 1.6});
    t.bodyMedium = sans(400, 13.5, {.color = ink, .height = 1.5});
    t.bodySmall = sans(500, 12, {.color = muted, .height = 1.45});
    t.labelLarge = sans(600, 13, {.color = ink});
    t.labelMedium = sans(600, 12, {.color = muted});
    t.labelSmall = mono(10.5, {.color = muted, .weight = 600, .letterSpacing = 1.05});
    return t;
}

} // namespace BriskoType
