#pragma once

#include "src/widgets/ds/box_shadow.h"

#include <QColor>

struct Theme;

// The colours the popovers and the select control share with the agent's chat UI, for the
// brightness of a theme. Most are theme tokens under the names the agent UI uses; the selected
// fill, the footer rule and the small panel shadow exist only here.
struct KitColors {
    QColor panelBackground;
    QColor hairline;
    QColor softFill;
    QColor selectedFill;
    QColor footerRule;
    QColor faintText;
    QColor ink;
    QColor inputBackground;
    QColor controlBorder;
    QColor primary;
    QList<BoxShadow> smallPanelShadow;

    static KitColors of(const Theme &theme);
};
