#pragma once

#include "src/widgets/ds/box_shadow.h"

#include <QColor>
#include <QList>

class QWidget;
struct Theme;

// The colours and shadows of every agent surface (composer, live steps, action cards, usage
// popover). Exactly two sets exist, light and dark; the roles the popovers also use come from
// the design kit's popover colours (KitColors), so the two never drift apart.
struct AgentChatTokens {
    bool isDark = false;
    QColor surface;
    QColor surfaceMuted;
    QColor surfaceSelected;
    QColor border;
    QColor borderStrong;
    QColor divider;
    QColor text;
    QColor textMuted;
    QColor textFaint;
    QColor ink;
    QColor onInk;
    QColor inkOverlay;
    QColor good;
    QColor warn;
    QColor warnSoft;
    QColor bad;
    QColor accent;
    QColor field;
    QColor fieldBorder;
    QList<BoxShadow> shadowRaised;
    QList<BoxShadow> shadowFloating;

    static const AgentChatTokens &light();
    static const AgentChatTokens &dark();
    // The set for the theme in effect at `context` (dark when its scheme is dark). Not cached by
    // callers: a theme switch repaints every surface in the other set.
    static const AgentChatTokens &of(const QWidget *context);
    static const AgentChatTokens &of(const Theme &theme);
};
