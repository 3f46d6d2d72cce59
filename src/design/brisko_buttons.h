#pragma once

#include "src/design/text_style.h"
#include "src/design/theme/theme_tokens.h"

#include <QMargins>
#include <QSize>

class QWidget;

// The five button styles share one set of metrics and one state logic and differ only in
// colours. A style is plain data; BriskoButton paints one.
enum class ButtonVariant { Primary, Secondary, Ghost, Danger, Agent };

struct BriskoButtonStyle {
    // Colours of the variant.
    QColor background;
    QColor foreground;
    QColor hoverBackground;
    QColor pressedBackground;
    std::optional<QColor> activeForeground; // label and icon while hovered or pressed
    std::optional<QColor> icon;             // icon colour when it differs from the label
    std::optional<QColor> ring;             // 1 px border when not focused
    // Common to every variant.
    qreal disabledFactor = 0.45;
    QColor focusRing;
    TextStyle label;
    QMargins padding{12, 0, 12, 0};
    QSize minimumSize{0, 32};
    int iconSize = 14;
    int iconGap = 8;
    qreal cornerRadius = 8;
    qreal ringWidth = 1;
    qreal focusRingWidth = 2;
    int animationMs = 120;

    bool operator==(const BriskoButtonStyle &) const = default;
};

struct ButtonStates {
    bool disabled = false;
    bool pressed = false;
    bool hovered = false;
    bool focused = false;
};

// What a button in given states looks like. The border is the band between `borderInner` and
// `borderOuter`, measured outward from the button's edge (negative is inside): the 1 px ring is
// [-1, 0], the focus ring [0, 2].
struct ButtonAppearance {
    QColor background;
    QColor label;
    QColor icon;
    QColor border;             // transparent when there is none
    qreal borderInner = 0;
    qreal borderOuter = 0;

    bool hasBorder() const { return border.alpha() > 0 && borderOuter > borderInner; }
    bool operator==(const ButtonAppearance &) const = default;
};

namespace BriskoButtons {

BriskoButtonStyle primary(Brightness brightness);
BriskoButtonStyle secondary(Brightness brightness);
BriskoButtonStyle ghost(Brightness brightness);
BriskoButtonStyle danger(Brightness brightness);
BriskoButtonStyle agent(Brightness brightness);
BriskoButtonStyle of(ButtonVariant variant, Brightness brightness);

// The style for the brightness of the theme in effect at `context` (see AppTheme::of).
BriskoButtonStyle primaryOf(const QWidget *context);
BriskoButtonStyle secondaryOf(const QWidget *context);
BriskoButtonStyle ghostOf(const QWidget *context);
BriskoButtonStyle dangerOf(const QWidget *context);
BriskoButtonStyle agentOf(const QWidget *context);

// The state rules: the first matching rule wins (disabled, pressed, hovered, focused).
ButtonAppearance resolve(const BriskoButtonStyle &style, const ButtonStates &states);
ButtonAppearance lerp(const ButtonAppearance &a, const ButtonAppearance &b, qreal t);

} // namespace BriskoButtons
