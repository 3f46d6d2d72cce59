#pragma once

#include "src/widgets/ds/popover_geometry.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

// A small floating panel anchored to a control (the select's menu, the composer's menus, the
// studio's menus and trays). It lives in an overlay over the whole window: a click anywhere
// outside it closes it without reaching the control underneath, and Escape inside it closes it.
// It fades and slides 4 px in over 140 ms; closing removes it at once.
//
// While open it owns the keyboard: it takes the focus (content that handles keys itself takes it
// from there), no shortcut of the window acts, and a menu of PopoverRows is driven by the arrows
// or Tab and chosen with Return or Space; the controls of hung content (Options::hang) are walked
// by Tab, Shift+Tab and (outside a text field) the arrows, wrapping inside it. Whatever gives the
// keyboard to a control under it meanwhile gives it back to the popover. When it closes, the
// focus goes back to the control that had it when it opened, else to the anchor, else to the
// control nearest the anchor that nothing lies over (focus_handover::giveBack).
//
//   m_popover = ComposerPopover::open(this, [](QWidget *parent, auto close) {
//       return new PopoverPanel(new MyMenu(close), QMargins(4, 4, 4, 4), parent);
//   }, 240, {.maxHeight = 320, .onClosed = [this] { update(); }});
class ComposerPopover {
public:
    using CloseFn = std::function<void()>;
    // Builds the content; `close` closes the popover and then calls onClosed.
    using Builder = std::function<QWidget *(QWidget *parent, CloseFn close)>;

    struct Options {
        bool alignRight = false;
        int maxHeight = 380;
        std::function<void()> onClosed{};
        // Hangs the content from the anchor instead of placing it beside it: the content's
        // contents rectangle (a card keeps the room of its own shadow in its margins) goes with
        // its top-left on the anchor's bottom-left, or aligned right its top-right on the
        // anchor's bottom-right, moved by this offset. The content keeps its own size (the width
        // given to open() is not used) and plays its own entrance; it follows the anchor as it
        // moves, takes its new size when it grows or shrinks, and hides while the anchor does.
        std::optional<QPoint> hang{};
    };

    // Opens a popover `width` wide next to `anchor`, or returns null when the anchor or its
    // window has not been laid out yet.
    static std::shared_ptr<ComposerPopover> open(QWidget *anchor, const Builder &builder, int width,
                                                 Options options);
    static std::shared_ptr<ComposerPopover> open(QWidget *anchor, const Builder &builder, int width)
    {
        return open(anchor, builder, width, Options{});
    }

    ~ComposerPopover();
    ComposerPopover(const ComposerPopover &) = delete;
    ComposerPopover &operator=(const ComposerPopover &) = delete;

    bool isOpen() const { return !m_closed; }
    // Removes the popover without calling onClosed; later calls do nothing.
    void close();

    // The content the builder returned (null once closed).
    QWidget *content() const;

    // The anchor of the open popover that holds `widget`, or null when it is in none.
    static QWidget *anchorOf(const QWidget *widget);
    // Whether a popover is open over `window` (it has the keys before anything under it).
    static bool isOpenOver(const QWidget *window);
    const PopoverPlacement &placement() const { return m_placement; }

    // Where hung content's contents rectangle goes (see Options::hang), in the window's
    // coordinates.
    static QPoint hangingAt(const QRect &anchorInWindow, const QSize &contentFrame, bool alignRight, QPoint offset);

private:
    ComposerPopover() = default;
    void dismiss(); // the close callback: close, then onClosed

    class Layer;
    QPointer<QWidget> m_layer;
    QPointer<QWidget> m_content;
    PopoverPlacement m_placement;
    std::function<void()> m_onClosed;
    bool m_closed = false;
};
