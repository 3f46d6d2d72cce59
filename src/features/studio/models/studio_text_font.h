#pragma once

#include <QList>
#include <QString>

// The 13 typefaces a studio text layer can use. Each family ships with the program (latin
// subset) and is registered the first time a painter asks for it to be ready.
enum class StudioTextFont {
    clean, modern, poppins, dmSans, grotesk, raleway, oswald, impact, anton, heavy, elegant, lora, dmSerif
};

const QList<StudioTextFont> &allStudioTextFonts();
// The wire form: the value's name ("clean", "dmSerif", ...).
QString toWire(StudioTextFont font);
// The font with that name; clean for any other text.
StudioTextFont studioTextFontByName(const QString &name);
// The label, which is also the font family ("Inter", "Bebas Neue", ...).
QString label(StudioTextFont font);
inline QString family(StudioTextFont font) { return label(font); }
// "Sans", "Condensed", "Display" or "Serif".
QString category(StudioTextFont font);
// The npm package the family ships from ("inter", "dm-serif-display", ...), which also starts
// the names of its files.
QString packageName(StudioTextFont font);
// Bebas Neue, Anton, Archivo Black and DM Serif Display come in one weight and always draw at 400.
bool isSingleWeight(StudioTextFont font);
