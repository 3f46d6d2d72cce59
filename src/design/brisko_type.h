#pragma once

#include "src/design/text_style.h"
#include "src/design/theme/theme_tokens.h"

// The type system: Plus Jakarta Sans for prose, JetBrains Mono for figures, codes and small
// upper-case labels (its figures are of equal width, and styles ask for "tnum" besides).
namespace BriskoType {

QString sansFamily();
QString monoFamily();

struct SansOptions {
    std::optional<QColor> color{};
    std::optional<qreal> height{};
    std::optional<qreal> letterSpacing{};
};

struct MonoOptions {
    std::optional<QColor> color{};
    int weight = 400;
    std::optional<qreal> height{};
    std::optional<qreal> letterSpacing{};
    bool tabular = true;
};

// The sans style; what is not given stays unset and is inherited from the surrounding style.
//   BriskoType::sans(600, 13, {.color = theme.colors.ink})
TextStyle sans(int weight, qreal size, const SansOptions &options = {});
// The mono style; with `tabular` the feature "tnum" is on, without it no feature is set.
//   BriskoType::mono(12, {.color = theme.colors.mutedText, .weight = 500})
TextStyle mono(qreal size, const MonoOptions &options = {});
// Mono 600, 10.5, letter spacing 1.05, in the faint text colour. Callers upper-case the text.
TextStyle eyebrow(Brightness brightness);
// The full type scale for a brightness.
TextTheme textTheme(Brightness brightness);

} // namespace BriskoType
