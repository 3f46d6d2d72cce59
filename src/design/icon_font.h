#pragma once

#include <QFont>
#include <QString>

// Icons come from the bundled Lucide icon font, looked up by their Lucide name ("search",
// "chevron-down", ...). The name-to-code-point map ships beside the font.
namespace IconFont {

// The glyph for an icon name, or an empty string for a name the font does not have.
QString glyph(const QString &name);

// The icon font at a pixel size.
QFont font(qreal pixelSize);

} // namespace IconFont
