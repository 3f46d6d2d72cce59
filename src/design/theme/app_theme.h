#pragma once

#include "src/design/brisko_buttons.h"
#include "src/design/text_style.h"
#include "src/design/theme/theme_components.h"
#include "src/design/theme/theme_tokens.h"

#include <QMargins>

class QWidget;

// One complete theme for a brightness: the colour tokens, the type scale, the button styles
// and the stock component settings. Widgets read the theme in effect with AppTheme::of(this)
// and repaint on ActiveTheme::changed().
struct Theme {
    Brightness brightness = Brightness::Light;
    ColorScheme scheme;
    FixedColors colors;
    TextTheme text;
    TextStyle eyebrow;
    QString fontFamily;     // the default text family (that of body large)
    int iconSize = 16;

    struct Buttons {
        BriskoButtonStyle primary, secondary, ghost, danger, agent;
        const BriskoButtonStyle &of(ButtonVariant variant) const;
    } buttons;
    // Which button style each stock button kind uses.
    const BriskoButtonStyle &filledButton() const { return buttons.primary; }
    const BriskoButtonStyle &outlinedButton() const { return buttons.secondary; }
    const BriskoButtonStyle &textButton() const { return buttons.ghost; }

    DividerStyle divider;
    TopBarStyle topBar;
    CardStyle card;
    IconButtonStyle iconButton;
    ListTileStyle listTile;
    InputStyle input;
    SwitchStyle switchStyle;
    CheckboxStyle checkbox;
    RadioStyle radio;
    SliderStyle slider;
    ChipStyle chip;
    DialogStyle dialog;
    MenuStyle popupMenu;
    MenuStyle menu;
    TooltipStyle tooltip;
    TabBarStyle tabBar;
    NoticeStyle notice;

    bool isDark() const { return brightness == Brightness::Dark; }
};

class AppTheme {
public:
    AppTheme() = delete;

    static Theme light();
    static Theme dark();
    static Theme build(Brightness brightness);

    // The theme in effect at `context`: the brightness pinned on the nearest ancestor with
    // `pinBrightness` (e.g. one half of the component gallery), else the application's theme
    // (ActiveTheme), which is mid-transition during a theme change. nullptr means the latter.
    // Pinning also gives the subtree that brightness's QPalette.
    static const Theme &of(const QWidget *context);
    static void pinBrightness(QWidget *subtree, Brightness brightness);
    static void unpinBrightness(QWidget *subtree);

    // Outer insets of a floating notice in a window of the given logical width.
    static QMargins toastInset(int windowWidth);
    // `theme` with the notices' insets set for the window width.
    static Theme withToastInset(const Theme &theme, int windowWidth);

    // The blend of two themes used while the theme changes: colours move, the rest is `to`'s.
    static Theme lerp(const Theme &from, const Theme &to, qreal t);

private:
    static Theme compose(Brightness brightness, const ColorScheme &scheme,
                         const FixedColors &colors, const TextTheme &text);
};
