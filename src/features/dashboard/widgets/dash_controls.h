#pragma once

#include "src/design/text_style.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct DashTokens;

// A view that measures and paints itself at a factor, so that a row of them (DashFitRow) can
// shrink to fit its place: the dashboard's controls, and composite views made of them.
class DashScalable {
public:
    virtual ~DashScalable() = default;
    // The size at scale 1.
    virtual QSize naturalSize() const = 0;
    virtual void setScale(qreal scale) = 0;
};

// The base of the dashboard's painted controls: a hovered flag set on entry and cleared on exit
// (each repaints), a tap action run by a completed click (none makes the control inert: taps do
// nothing and the default cursor shows), and a scale at which the control paints and measures
// itself, so that a row of them can shrink to fit its place. A control with an action is a Tab
// stop: Return or Space taps it, and it shows the focus ring while it has the keyboard.
class DashControl : public QWidget, public DashScalable {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit DashControl(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    bool hasAction() const { return bool(m_action); }
    void setAction(Action action);
    // Runs the tap action, as a completed click does; false when the control is inert.
    bool tap();

    // Paints and measures at this factor (1 by default).
    void setScale(qreal scale) override;
    qreal scale() const { return m_scale; }
    // The size at scale 1.
    QSize naturalSize() const override = 0;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void hoveredChanged(bool hovered);

protected:
    // Whether the click cursor shows without a tap action too.
    void setAlwaysClickCursor(bool always);
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateCursor();

    Action m_action;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_alwaysClickCursor = false;
    qreal m_scale = 1;
};

// The dashboard's button: a label with an optional icon, filled in the ink (primary) or
// outlined, with hover and active fills. Taller than 29 pixels it has a larger radius and text.
class DashButton : public DashControl {
    Q_OBJECT
public:
    struct Options {
        QString icon{};        // a name of the icon font; empty for none
        bool primary = false;
        bool active = false;   // ignored on a primary button
        qreal height = 30;
    };
    DashButton(const QString &label, Action action, const Options &options, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    void setIcon(const QString &icon);
    void setActive(bool active);
    bool isActive() const { return m_options.active; }
    bool isPrimary() const { return m_options.primary; }
    // Optional views before and after the content (the button keeps them as children and
    // deletes the one replaced; the same view again is measured anew). A DashScalable view
    // shrinks with the button; any other keeps its size, and so leaves a shrunk label less room.
    void setLeading(QWidget *view);
    void setTrailing(QWidget *view);

    // Corner radius and label size for a height.
    static qreal radiusFor(qreal height) { return height >= 30 ? 8 : 7; }
    static qreal labelSizeFor(qreal height) { return height >= 30 ? 12.5 : 12; }
    // What is drawn right now (transparent when nothing).
    QColor currentFill() const;

    QSize naturalSize() const override;
    void setScale(qreal scale) override;
    // Where the label is drawn, in the button's coordinates at scale 1 (the painter is scaled):
    // at any scale as wide as at scale 1, so a shrunk button shrinks its label, never cuts it.
    QRectF labelBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TextStyle labelStyle() const;
    qreal padding() const { return m_options.primary ? 14 : 10; }
    // The width a view takes at scale 1 (`painted`: under the painter of the current scale): a
    // scalable view's natural width, any other's own.
    qreal viewWidth(const QWidget *view, bool painted) const;
    void placeViews();
    // Puts `view` (or none) in `slot`, the leading or trailing view, at the button's scale.
    void setView(QPointer<QWidget> &slot, QWidget *view);
    // Gives a view that draws itself at a scale (a DashScalable) the button's.
    void scaleView(QWidget *view);

    QString m_label;
    Options m_options;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};

// A square icon button: clear at rest with a muted icon; on hover the hover fill (given or the
// theme's) and the hover icon colour (given or the ink). The click cursor always shows.
class DashIconButton : public DashControl {
    Q_OBJECT
public:
    struct Options {
        QString toolTip{};
        std::optional<QColor> hoverFill{};
        std::optional<QColor> hoverIconColor{};
        qreal size = 26;
        bool danger = false; // the bad tone's tint and icon on hover, over the colours above
    };
    DashIconButton(const QString &icon, Action action, const Options &options, QWidget *parent = nullptr);

    QColor currentFill() const;
    QSize naturalSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    Options m_options;
};

// A text link: semibold 12, muted at rest and ink while hovered, no underline.
class DashLink : public DashControl {
    Q_OBJECT
public:
    DashLink(const QString &label, Action action, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor currentColor() const;
    QSize naturalSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle style() const;
    QString m_label;
};

// The link that hands work to the agent: a sparkle and the label in the agent's accent, 26 high,
// tinted while hovered; the click cursor always shows.
class DashAgentLink : public DashControl {
    Q_OBJECT
public:
    DashAgentLink(const QString &label, Action action, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor currentFill() const;
    QSize naturalSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle style() const;
    QString m_label;
};
