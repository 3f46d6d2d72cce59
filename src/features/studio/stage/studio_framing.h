#pragma once

#include "src/features/studio/models/studio_records.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

// The geometry of a cut: a source picture scaled to cover a frame of another aspect, the part
// that does not fit cut away, and a focus point (fractions of the source) saying what stays in
// shot. The stage, the reframe dialog and the cut previews share it.
//
// The visible window of the source is wx wide and wy high (fractions); at most one of them is
// below 1. A focus is kept so that the window never leaves the source; on an axis that cannot
// move it sits at the centre.
class StudioFraming {
public:
    // Aspects are width / height. One that is not a positive number counts as square.
    StudioFraming(double sourceAspect, double frameAspect);

    double sourceAspect() const { return m_source; }
    double frameAspect() const { return m_frame; }
    double visibleWidth() const;  // wx
    double visibleHeight() const; // wy
    bool movesX() const { return visibleWidth() < 1; }
    bool movesY() const { return visibleHeight() < 1; }

    StudioFocus clamp(StudioFocus focus) const;
    // The cover alignment (-1..1 per axis) that shows the window around the clamped focus.
    QPointF alignment(StudioFocus focus) const;
    // The focus after a pointer moved by `delta` over a preview of `size`: the picture follows
    // the pointer one to one.
    StudioFocus drag(StudioFocus focus, QPointF delta, QSizeF size) const;

private:
    double m_source;
    double m_frame;
};

// Makes a preview draggable to reframe it. While enabled and the framing can move, the whole
// surface takes drags (with the grab cursor) and reports each step's new focus; it keeps no
// focus of its own, so its owner sets back the focus it reported (setFocus) before the next
// step. Otherwise the preview below takes no gestures from it.
class StudioReframeSurface : public QWidget {
    Q_OBJECT
public:
    struct Props {
        StudioFraming framing{1, 1};
        StudioFocus focus{};
        std::function<void(StudioFocus)> onChanged{};
        std::function<void()> onEnd{};
        bool enabled = true;
    };
    // `child` (the preview) fills the surface.
    StudioReframeSurface(QWidget *child, Props props, QWidget *parent = nullptr);

    void setProps(Props props);
    const Props &props() const { return m_props; }
    QWidget *child() const { return m_child; }
    // Whether drags are taken now.
    bool reacts() const;
    bool isDragging() const { return m_dragging; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void sync();
    void endDrag();

    QWidget *m_child;
    Props m_props;
    bool m_dragging = false;
    QPointF m_last;
};
