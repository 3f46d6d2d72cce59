#pragma once

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/widgets/ds/ds_text.h"

#include <functional>

// An icon of the icon font as a line of text at `size`, in a colour of the theme in effect.
inline DsText *settingsGlyph(const QString &icon, qreal size, std::function<QColor(const Theme &)> color, QWidget *parent)
{
    return new DsText(IconFont::glyph(icon), [size, color](const Theme &theme) {
        TextStyle style = BriskoType::sans(400, size, {.color = color(theme)});
        style.family = IconFont::font(size).family();
        return style;
    }, parent);
}
