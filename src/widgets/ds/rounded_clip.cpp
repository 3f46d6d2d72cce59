/*
 * Masks each child widget of a container to a rounded shape. An event filter on the container and
 * its children recomputes all the masks whenever one of them moves or resizes, or the container
 * gains a child.
 */
#include "src/widgets/ds/rounded_clip.h"

#include <QChildEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

RoundedChildClip::RoundedChildClip(QWidget *container, qreal radius, int inset)
    : QObject(container), m_container(container), m_radius(radius), m_inset(inset)
{
    container->installEventFilter(this);
    apply();
}

void RoundedChildClip::apply()
{
    const QRect inside = m_container->rect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
    QPainterPath path;
    path.addRoundedRect(QRectF(inside), m_radius, m_radius);
    const QRegion shape(path.toFillPolygon().toPolygon());
    for (QObject *object : m_container->children()) {
        if (!object->isWidgetType())
            continue;
        auto *child = static_cast<QWidget *>(object);
        if (child->isWindow())
            continue;
        child->removeEventFilter(this);
        child->installEventFilter(this);
        const QRegion own(child->rect());
        // The shape is in the container's coordinates and a mask in the child's own: for a child
        // at (0, 40) the shape moves up by 40.
        const QRegion clipped = shape.translated(-child->pos()) & own;
        // A child wholly inside the shape needs no mask, and one left from an earlier position
        // must go.
        if (clipped == own)
            child->clearMask();
        else
            child->setMask(clipped);
    }
}

bool RoundedChildClip::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        apply();
        break;
    case QEvent::ChildAdded:
        if (watched == m_container)
            apply();
        break;
    default:
        break;
    }
    return false;
}
