#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ComposerPopover;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// A popover hung from a control (the anchor), opened and closed only by its owner's state:
// the owner calls setOpen() with its flag on every change, and the popover shows or hides its
// content one event-loop turn later (several changes within one turn end in the last one, so
// opening and closing at once shows nothing).
//
// It is the kit's popover (ComposerPopover) hung from the anchor: the content's contents
// rectangle with its top-left on the anchor's bottom-left (or, aligned right, its top-right on
// the anchor's bottom-right), moved by the offset; it follows the anchor and hides while the
// anchor is not shown. A card keeps room for its shadow in its contents margins. While open it
// holds the keyboard and the window: no window shortcut acts, Tab and Shift+Tab, and Up and
// Down over its rows, move between its controls and wrap inside it, and when it closes the
// keyboard goes back as the kit's popover gives it back (to the control that had it, else the
// anchor). A press outside the content (the widget
// beneath sees neither the press nor its release) and Escape close it at once and call the close
// callback, through which the owner's state follows.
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
    QWidget *content() const;
    QWidget *anchor() const { return m_anchor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();
    void sync();
    void show();
    void hide();
    // Closed by a press outside or Escape: the owner's state follows through the callback.
    void closedByUser();

    QPointer<QWidget> m_anchor;
    Builder m_builder;
    std::function<void()> m_onClose;
    Options m_options;
    std::shared_ptr<ComposerPopover> m_popover;
    bool m_open = false;
    bool m_syncPending = false;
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
