/*
 * Builds the colour and shadow sets of the agent surfaces, one per brightness, from the app theme
 * and the kit's popover colours. A lookup by widget resolves the theme at that widget and hands it
 * to the lookup by theme, which picks one of two function-local statics. Each set is built on its
 * first use and then kept, so the references handed out stay valid while the app runs.
 */
#include "src/widgets/ds/agent/agent_chat_tokens.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/kit_colors.h"

namespace {

QColor rgb(QRgb value) { return ThemeTokens::rgb(value); }
QColor rgba(QRgb value, int alpha) { return ThemeTokens::rgba(value, alpha); }

// Roles shared with the popovers are copied from the kit and the status colours from the theme;
// the ink overlay, soft warning, accent and floating shadow are set here by hand for each
// brightness.
AgentChatTokens make(Brightness brightness)
{
    const Theme theme = AppTheme::build(brightness);
    const KitColors kit = KitColors::of(theme);
    const bool dark = brightness == Brightness::Dark;
    AgentChatTokens t;
    t.isDark = dark;
    t.surface = kit.panelBackground;
    t.surfaceMuted = kit.softFill;
    t.surfaceSelected = kit.selectedFill;
    t.border = kit.hairline;
    t.borderStrong = kit.controlBorder;
    t.divider = kit.footerRule;
    t.text = kit.ink;
    t.textMuted = theme.colors.mutedText;
    t.textFaint = kit.faintText;
    t.ink = kit.ink;
    t.onInk = kit.inputBackground;
    t.inkOverlay = dark ? rgb(0xFFFFFF) : rgb(0x1D2A52);
    t.good = theme.colors.success;
    t.warn = theme.colors.warning;
    t.warnSoft = dark ? rgba(0xE0A542, 0x14) : rgb(0xFFF6E6);
    t.bad = theme.colors.danger;
    t.accent = dark ? rgb(0x7C9BFF) : rgb(0x2B5EF6);
    t.field = kit.inputBackground;
    t.fieldBorder = kit.controlBorder;
    t.shadowRaised = kit.smallPanelShadow;
    if (dark) {
        t.shadowFloating = {BoxShadow{rgba(0x000000, 0xB3), QPointF(0, 12), 30, -14},
                            BoxShadow{rgba(0x000000, 0x66), QPointF(0, 2), 6, -3}};
    } else {
        t.shadowFloating = {BoxShadow{rgba(0x0F1B3D, 0x38), QPointF(0, 10), 28, -14},
                            BoxShadow{rgba(0x0F1B3D, 0x0F), QPointF(0, 2), 6, -3}};
    }
    return t;
}

} // namespace

const AgentChatTokens &AgentChatTokens::light()
{
    static const AgentChatTokens tokens = make(Brightness::Light);
    return tokens;
}

const AgentChatTokens &AgentChatTokens::dark()
{
    static const AgentChatTokens tokens = make(Brightness::Dark);
    return tokens;
}

const AgentChatTokens &AgentChatTokens::of(const Theme &theme) { return theme.isDark() ? dark() : light(); }

const AgentChatTokens &AgentChatTokens::of(const QWidget *context) { return of(AppTheme::of(context)); }
