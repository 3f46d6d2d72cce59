#pragma once

// Whether the texts on the studio's filled tap surfaces (chips, selected rows) read against
// their fill, in the palette of the subtree they are shown in.

#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_text.h"

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <QWidget>

// WCAG's contrast ratio of two opaque colours (1 to 21).
inline double studioContrast(const QColor &a, const QColor &b)
{
    const double la = StudioTextPainter::relativeLuminance(a);
    const double lb = StudioTextPainter::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "text: ratio" for every shown text on a filled tap under `root` that reads below 4.5:1 against
// the fill (laid over the palette's surface). Hints in `muted` are quiet by design and need 2.5:1
// (the light palette's muted on its selected fill).
inline QStringList studioUnreadableTexts(const QWidget *root)
{
    QStringList out;
    for (const StudioTap *tap : root->findChildren<StudioTap *>()) {
        if (!tap->isVisibleTo(root))
            continue;
        const StudioPalette &palette = StudioPalette::of(tap);
        QColor fill = tap->currentFill();
        if (fill.alpha() == 0)
            continue;
        fill = ds::blend(palette.surface, QColor(fill.red(), fill.green(), fill.blue()), fill.alphaF());
        for (const DsText *text : tap->findChildren<DsText *>()) {
            if (!text->isVisibleTo(root) || text->text().isEmpty())
                continue;
            const QColor colour = text->resolvedColor();
            const double needed = colour.rgb() == palette.muted.rgb() ? 2.5 : 4.5;
            const double ratio = studioContrast(colour, fill);
            if (ratio < needed)
                out << QStringLiteral("%1: %2").arg(text->text()).arg(ratio, 0, 'f', 2);
        }
    }
    return out;
}

// "label: ratio" for every shown studio text field under `root` whose text reads below 4.5:1
// against the field's own fill, as painted.
inline QStringList studioUnreadableFields(QWidget *root)
{
    QStringList out;
    for (StudioFieldBox *box : root->findChildren<StudioFieldBox *>()) {
        if (!box->isVisibleTo(root) || box->height() < 8)
            continue;
        const QColor fill = box->grab().toImage().pixelColor(3, box->height() / 2); // inside the border, beside the editor
        const QColor text = box->editor()->palette().color(QPalette::Text);
        const double ratio = studioContrast(text, fill);
        if (ratio < 4.5)
            out << QStringLiteral("%1: %2").arg(box->editor()->accessibleName()).arg(ratio, 0, 'f', 2);
    }
    return out;
}
