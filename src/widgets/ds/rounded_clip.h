#pragma once

#include <QObject>

class QWidget;

// Clips the children of a rounded container to the inside of its frame, so a child that fills
// its own rectangle (a hovered row, a scrolled list) cannot paint over the rounded corners.
// Child widgets paint after their parent and are otherwise cut only to rectangles. The
// container keeps painting its own anti-aliased frame; only the children are masked.
class RoundedChildClip : public QObject {
    Q_OBJECT
public:
    // Clips the direct children of `container` to its rectangle less `inset` on every side,
    // rounded with `radius`; follows the container's and the children's moves and resizes.
    RoundedChildClip(QWidget *container, qreal radius, int inset);

    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_container;
    qreal m_radius;
    int m_inset;
};
