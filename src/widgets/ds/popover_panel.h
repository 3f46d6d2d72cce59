#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

// The framed panel of a popover: radius 10, a 1 px hairline border and the panel background.
// Its small shadow is painted by the popover that hosts it (ComposerPopover), outside the frame.
class PopoverPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 10;

    // Takes `child` into the panel with `padding` inside the frame (in use: 4, or none).
    explicit PopoverPanel(QWidget *child, const QMargins &padding = QMargins(4, 4, 4, 4), QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};

// One row of a popover menu: at least `minHeight` high, corner radius 6, the selected fill for
// the current choice, the soft fill under the keyboard cursor or the pointer. A click anywhere
// on the row calls `onTap`; the content does not take the mouse. Inside a popover the layer
// drives the rows with its cursor; hosted anywhere else (a dialog's list of entries) each row is
// a Tab stop of its own: the arrows, Home and End move among the rows beside it, Return, Enter or
// Space taps it, and it shows the kit's focus ring while it has the keyboard.
class PopoverRow : public QWidget {
    Q_OBJECT
public:
    PopoverRow(QWidget *content, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    bool isHovered() const { return m_hovered; }
    void setMinHeight(int minHeight);
    void setPadding(const QMargins &padding);
    QWidget *content() const { return m_content; }
    // What a click does (the keyboard's choice of the row).
    void activate();

    // The fill for the row's state (transparent for none).
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *m_content;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

// A line of small hints along the bottom of a panel: a 1 px rule above, 4 of space above it.
class PopoverFooter : public QWidget {
    Q_OBJECT
public:
    explicit PopoverFooter(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
