#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QMargins>
#include <QSize>

// Settings of the stock components every screen uses. They are filled from the colour tokens
// by AppTheme, so a widget reads e.g. `AppTheme::of(this).card.radius` and never hard-codes a
// colour or a metric that the theme owns.

struct DividerStyle {
    QColor color;
    qreal thickness = 1;
    qreal space = 1;
};

struct TopBarStyle {
    QColor background;
    QColor foreground;
    int iconSize = 18;
    int actionIconSize = 18;
    bool centerTitle = false;
    int height = 44;
    TextStyle title;
};

struct CardStyle {
    QColor background;
    QColor border;
    qreal borderWidth = 1;
    qreal radius = 12;
    QMargins margin{0, 0, 0, 0};
};

struct IconButtonStyle {
    QColor foreground;
    QColor hoverFill;
    QColor pressedFill;
    qreal radius = 8;
    int iconSize = 16;
    QSize minimumSize{32, 32};
    QMargins padding{6, 6, 6, 6};
};

struct ListTileStyle {
    qreal radius = 8;
    QColor iconColor;
    int minLeadingWidth = 28;
};

struct InputStyle {
    TextStyle label;
    TextStyle hint;
    QMargins contentPadding{12, 11, 12, 11};
    QColor fill;
    qreal radius = 8;
    QColor border;
    qreal borderWidth = 1;
    QColor focusedBorder;
    qreal focusedBorderWidth = 1.5;
    QColor errorBorder;
    qreal errorBorderWidth = 1;
};

struct SwitchStyle {
    QColor thumb;
    QColor trackOn;
    QColor trackOff;
};

struct CheckboxStyle {
    QColor fillSelected;
    QColor check;        // the mark on the selected fill
    qreal radius = 5;
    QColor border;
    qreal borderWidth = 1.5;
};

struct RadioStyle {
    QColor selected;
    QColor unselected;
};

struct SliderStyle {
    qreal trackHeight = 5;
    QColor activeTrack;
    QColor inactiveTrack;
    QColor thumb;
    qreal thumbRadius = 8;
    QColor overlay;
};

struct ChipStyle {
    QColor background;
    QColor selectedBackground;
    QMargins padding{8, 4, 8, 4};
    qreal radius = 5;
    QColor border;
    QColor selectedBorder;
    TextStyle label;          // unselected
    TextStyle selectedLabel;
    TextStyle secondaryLabel;
};

struct DialogStyle {
    QColor background;
    qreal radius = 16;
    TextStyle title;
    TextStyle content;
};

struct MenuStyle {
    QColor background;
    qreal radius = 12;
    QColor border;
    qreal borderWidth = 1;
    int elevation = 0;
    TextStyle text;
};

struct TooltipStyle {
    QMargins padding{11, 8, 11, 8};
    QColor background;
    qreal radius = 8;
    TextStyle text;
};

struct TabBarStyle {
    QColor indicator;
    bool indicatorFitsLabel = true;
    bool divider = false;
    TextStyle selectedLabel;
    TextStyle unselectedLabel;
};

// Transient notices (toasts). `insets` are the outer margins of a floating notice inside the
// window; AppTheme::withToastInset replaces them for the window's width.
struct NoticeStyle {
    QColor background;
    QColor action;
    TextStyle content;
    int elevation = 8;
    qreal radius = 12;
    QColor border;
    qreal borderWidth = 1;
    QMargins insets{16, 0, 16, 16};
    bool showCloseIcon = true;
    QColor closeIcon;
};
