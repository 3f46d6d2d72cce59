/*
 * Builds easing curves from one Bézier segment that ends at (1, 1), where the animation is
 * complete.
 */
#include "src/widgets/ds/ds_animation.h"

namespace ds {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve standardCurve()
{
    return cubic(0.2, 0.0, 0.4, 1.0);
}

} // namespace ds
