#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// A text style as the type system describes it: family, weight, nominal size in logical pixels,
// line height as a multiple of the size, letter spacing in logical pixels and a colour. What is
// not set is inherited from the surrounding style (see `inherit`). Widgets turn a style into a
// QFont with `font()`, which applies the desktop text density.
struct TextStyle {
    QString family;
    int weight = 400;                    // CSS weight, 100..900
    std::optional<qreal> size;           // nominal logical pixels, before the text density
    std::optional<qreal> height;         // line height as a multiple of the size
    std::optional<qreal> letterSpacing;  // logical pixels
    std::optional<QColor> color;
    QStringList fontFeatures;            // OpenType features, e.g. "tnum"

    // The nominal size used when none is set anywhere.
    static constexpr qreal defaultSize = 14.0;

    qreal nominalSize() const { return size.value_or(defaultSize); }
    // The size text is drawn at (nominal size x the desktop text density).
    qreal scaledSize() const;
    // The font to draw with, at the desktop text density. The platform's own text scale (its
    // logical DPI) applies on top, since the size is given in points.
    QFont font() const;
    // Distance between baselines: the line-height multiple of the drawn size when set, else the
    // face's own line spacing.
    qreal lineHeight() const;
    QColor colorOr(const QColor &fallback) const { return color.value_or(fallback); }

    // This style with every unset field taken from `base`.
    TextStyle inherit(const TextStyle &base) const;

    TextStyle withColor(const QColor &c) const { TextStyle s = *this; s.color = c; return s; }
    TextStyle withWeight(int w) const { TextStyle s = *this; s.weight = w; return s; }
    TextStyle withSize(qreal px) const { TextStyle s = *this; s.size = px; return s; }
    TextStyle withHeight(qreal h) const { TextStyle s = *this; s.height = h; return s; }

    bool operator==(const TextStyle &) const = default;
};

// The type scale a theme carries.
#define BRISKO_TEXT_STYLES(X)                                                                      \
    X(displayLarge) X(displayMedium) X(displaySmall)                                               \
    X(headlineLarge) X(headlineMedium) X(headlineSmall)                                            \
    X(titleLarge) X(titleMedium) X(titleSmall)                                                     \
    X(bodyLarge) X(bodyMedium) X(bodySmall)                                                        \
    X(labelLarge) X(labelMedium) X(labelSmall)

#define BRISKO_DECLARE_TEXT_STYLE(name) TextStyle name;
struct TextTheme {
    BRISKO_TEXT_STYLES(BRISKO_DECLARE_TEXT_STYLE)
    bool operator==(const TextTheme &) const = default;
};
#undef BRISKO_DECLARE_TEXT_STYLE

// Colours blended, everything else taken from `b` (the theme change only moves colours).
TextTheme lerp(const TextTheme &a, const TextTheme &b, qreal t);
