#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// A popover hung from a control (the anchor), opened and closed only by its owner's state:
// the owner calls setOpen() with its flag on every change, and the popover shows or hides its
// content one event-loop turn later (several changes within one turn end in the last one, so
// opening and closing at once shows nothing).
//
// While open, the content floats over the anchor's window, above the other widgets: its
// top-left on the anchor's bottom-left (or, aligned right, its top-right on the anchor's
// bottom-right), moved by the offset; it follows the anchor and hides while the anchor is not
// shown. The content's contents rectangle is what is placed, so a card may keep room for its
// shadow in its contents margins. The content takes the keyboard focus when it opens and keeps
// it while open: Tab and Shift+Tab, and Up and Down over its rows, move between its controls and
// wrap inside it. When it closes with the keyboard inside, the keyboard goes back to where it was
// before it opened.
//
// Outside the content the window stays live for the pointer: hover and the wheel reach the
// widgets beneath as usual. A press outside the content (in the same window) is taken by the
// popover alone — the widget beneath sees neither the press nor its release — and calls the
// close callback; Escape inside the content calls it too. It is not a Qt::Popup window, which
// would grab the mouse and the keyboard.
//
//   m_jobs = new StudioAnchoredPopover(chip, [this](QWidget *parent) { return new JobsTray(m_controller, parent); },
//                                      [this] { m_controller.setPopover(StudioPopover::none); },
//                                      {.alignRight = true, .offset = {0, 4}});
//   // on every change of the controller:
//   m_jobs->setOpen(m_controller.popover() == StudioPopover::jobs);
class StudioAnchoredPopover : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;
    struct Options {
        bool alignRight = false;
        QPoint offset{};
    };

    // Lives as long as the anchor (a child of it) unless deleted earlier.
    StudioAnchoredPopover(QWidget *anchor, Builder builder, std::function<void()> onClose, Options options);
    StudioAnchoredPopover(QWidget *anchor, Builder builder, std::function<void()> onClose)
        : StudioAnchoredPopover(anchor, std::move(builder), std::move(onClose), Options{})
    {
    }
    ~StudioAnchoredPopover() override;

    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // Whether the content is on screen now.
    bool isShowing() const;
    // The content while it exists (built when the popover opens, removed when it closes).
    QWidget *content() const { return m_content; }
    QWidget *anchor() const { return m_anchor; }

    // Where the content's contents rectangle goes, in the window's coordinates.
    static QPoint placement(const QRect &anchorInWindow, const QSize &contentFrame, bool alignRight, QPoint offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();
    void sync();
    void show();
    void hide();
    void place();
    void watchAnchorChain(bool watch);
    bool isInsideContent(QObject *object) const;
    void requestClose();
    // Moves the keyboard to the content's next (or previous) control, wrapping; false with none.
    bool moveFocus(bool forward);
    static bool keyboardInside(const QWidget *content);
    // To where the keyboard was when the content opened, while that is still shown.
    void giveKeyboardBack();

    QPointer<QWidget> m_anchor;
    Builder m_builder;
    std::function<void()> m_onClose;
    Options m_options;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_returnFocus; // where the keyboard was when the content opened
    QList<QPointer<QWidget>> m_watched;
    bool m_open = false;
    bool m_syncPending = false;
    bool m_swallowRelease = false;
};

// The framed card popover content sits in: `surface`, a 1 px `divider` border, radius 12, the
// content clipped to the outline, the studio's popover shadow. It fades in while moving down
// from 4 px above its place over 180 ms each time it appears. Its contents margins hold the room
// of its shadow; the frame is its contentsRect().
class StudioPopoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 12;
    static constexpr int entranceMs = 180;

    // `content` is laid out inside `padding`; with a width the card's frame is that wide.
    StudioPopoverCard(QWidget *content, std::optional<int> width = {}, const QMargins &padding = QMargins(12, 12, 12, 12),
                      QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    // The card's frame in its own coordinates.
    QRect frame() const { return contentsRect(); }
    // The entrance's progress, 0..1 (1 once it has played).
    qreal entrance() const { return m_entrance; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void step(qreal t);
    QWidget *m_content;
    QWidget *m_frame;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QVariantAnimation *m_animation = nullptr;
    qreal m_entrance = 1;
};
