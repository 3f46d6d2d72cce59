/*
 * Keeps the typefaces in one constant table and answers questions about a font by using its enum
 * value as the row number. The rows must therefore stand in the order of the enumerators, or a
 * font would get another's name, family and package. Reading a wire name scans the same table, so
 * both directions agree.
 */
#include "src/features/studio/models/studio_text_font.h"

#include <array>

namespace {
struct FontInfo {
    const char *name;
    const char *family;
    const char *category;
    bool singleWeight;
    const char *package;
};
// A new font needs an enumerator and a row at the same position, and the array size raised. A size
// larger than the rows given would leave null names at the end.
constexpr std::array<FontInfo, 13> kFonts{{
    {"clean", "Inter", "Sans", false, "inter"},
    {"modern", "Montserrat", "Sans", false, "montserrat"},
    {"poppins", "Poppins", "Sans", false, "poppins"},
    {"dmSans", "DM Sans", "Sans", false, "dm-sans"},
    {"grotesk", "Space Grotesk", "Sans", false, "space-grotesk"},
    {"raleway", "Raleway", "Sans", false, "raleway"},
    {"oswald", "Oswald", "Condensed", false, "oswald"},
    {"impact", "Bebas Neue", "Condensed", true, "bebas-neue"},
    {"anton", "Anton", "Condensed", true, "anton"},
    {"heavy", "Archivo Black", "Display", true, "archivo-black"},
    {"elegant", "Playfair Display", "Serif", false, "playfair-display"},
    {"lora", "Lora", "Serif", false, "lora"},
    {"dmSerif", "DM Serif Display", "Serif", true, "dm-serif-display"},
}};
// There is no range check, so the value must be one of the enumerators.
const FontInfo &info(StudioTextFont font) { return kFonts[std::size_t(font)]; }
} // namespace

const QList<StudioTextFont> &allStudioTextFonts()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QList<StudioTextFont> all = [] {
        QList<StudioTextFont> fonts;
        for (std::size_t i = 0; i < kFonts.size(); ++i)
            fonts << StudioTextFont(i);
        return fonts;
    }();
    return all;
}

QString toWire(StudioTextFont font) { return QLatin1String(info(font).name); }

// The match is exact and case counts: "lora" finds Lora, while the label "Lora" falls back to
// clean.
StudioTextFont studioTextFontByName(const QString &name)
{
    for (std::size_t i = 0; i < kFonts.size(); ++i)
        if (name == QLatin1String(kFonts[i].name))
            return StudioTextFont(i);
    return StudioTextFont::clean;
}

QString packageName(StudioTextFont font) { return QLatin1String(info(font).package); }
QString label(StudioTextFont font) { return QLatin1String(info(font).family); }
QString category(StudioTextFont font) { return QLatin1String(info(font).category); }
bool isSingleWeight(StudioTextFont font) { return info(font).singleWeight; }
