#pragma once

#include "src/widgets/ds/ds_animation.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>

// A 6-pixel strip that resizes (or hides) a rail: a horizontal drag reports each movement, a
// double-click resets. A grip shows while the pointer is over it or a drag runs.
class ShellResizeHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 6;

    explicit ShellResizeHandle(QWidget *parent = nullptr);
    ~ShellResizeHandle() override;

    std::function<void(qreal dx)> onDrag;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void()> onDoubleTap;

    void setTooltipText(const QString &text);
    const QString &tooltipText() const { return m_tooltip; }

    bool isHovered() const { return m_hovered; }
    bool isDragging() const { return m_dragging; }

    // The grip's colour for a brightness and state.
    static QColor gripColor(bool dark, bool dragging);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void endDrag();
    void refreshGrip();

    QString m_tooltip;
    QTimer m_tooltipTimer;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_pressed = false;
    qreal m_lastX = 0;
    qreal m_pressX = 0;
    Animated<qreal> m_opacity{this, ds::hoverMs};
    Animated<QColor> m_color{this, ds::hoverMs};
};
