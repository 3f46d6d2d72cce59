/*
 * Draws the status line of a running turn and the liquid loader at its left. The painter computes
 * one filled path from a cycle position; the loader supplies that position from two animations,
 * one looping and one returning to rest, which both write m_t. AgentStream holds the loader and
 * the rolling count as child widgets but paints the label and the word "tokens" itself. Their
 * positions depend on each other, so place() runs after a change of label, tokens or size.
 */
#include "src/features/agent/widgets/agent_stream.h"

#include "src/design/brisko_type.h"
#include "src/design/reduced_motion.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/active_theme.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rolling_number.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

qreal easeInOut(qreal x)
{
    static const QEasingCurve curve = ds::cubic(0.65, 0, 0.35, 1);
    return curve.valueForProgress(std::clamp<qreal>(x, 0, 1));
}

qreal easeOut(qreal x)
{
    static const QEasingCurve curve = ds::cubic(0, 0, 0.58, 1);
    return curve.valueForProgress(std::clamp<qreal>(x, 0, 1));
}

QPointF polar(QPointF centre, qreal r, qreal angle) { return centre + QPointF(r * std::cos(angle), r * std::sin(angle)); }

QColor accentOf(const QWidget *w) { return AppTheme::of(w).isDark() ? QColor(0x4D, 0x78, 0xFF) : QColor(0x2B, 0x5E, 0xF6); }

TextStyle countStyle(const Theme &t) { return BriskoType::mono(11, {.color = AgentChatTokens::of(t).textFaint}); }

} // namespace

// ---- painter ----

qreal AgentLiquidPainter::swell(qreal t)
{
    // The factor for the centre drop's radius: 1 at rest, rising to 1.7 at t = 0.5 and falling
    // back by 0.7. At t = 0.4 the symmetric curve is half way, which gives about 1.35.
    if (t < 0.3 || t >= 0.7)
        return 1;
    if (t < 0.5)
        return 1 + 0.7 * easeInOut((t - 0.3) / 0.2);
    return 1.7 - 0.7 * easeInOut((t - 0.5) / 0.2);
}

qreal AgentLiquidPainter::pull(qreal t)
{
    // How far the satellites are drawn in: 0 at both ends of the cycle, so the loop restarts
    // without a jump, and 1 from 0.45 to 0.55.
    if (t < 0.45)
        return easeInOut(t / 0.45);
    if (t < 0.55)
        return 1;
    return 1 - easeInOut((t - 0.55) / 0.45);
}

// Picks two points on each circle and joins them with two curves. The angles a1 to a4 place the
// points, and v, from 0 to 0.5, says how far they have spread around the circles.
QPainterPath AgentLiquidPainter::neck(QPointF a, QPointF b, qreal r1, qreal r2, qreal s)
{
    const qreal d = std::hypot(b.x() - a.x(), b.y() - a.y());
    const qreal f = r1 + r2;
    // With radii 2.6 and 3 and s = 1 the circles connect below a distance of 5.6 + 2.4 = 8.
    const qreal reach = f + 2.4 * s;
    // The second test also catches d = 0, so the divisions by d further down are never reached
    // with coinciding centres.
    if (d >= reach || d <= std::abs(r1 - r2))
        return {};
    // The spread grows as the circles approach and is at its full 0.5 once d is down to 0.8 f.
    const qreal v = 0.5 * easeOut(std::clamp((reach - d) / (reach - 0.8 * f), 0.0, 1.0));
    if (v <= 0.001)
        return {};
    qreal u1 = 0, u2 = 0;
    // Overlapping circles: the law of cosines gives the angles at which the outlines cross, and
    // the points spread out from there. The clamps keep rounding from pushing acos out of its
    // domain, which would yield NaN.
    if (d < f) {
        u1 = std::acos(std::clamp((r1 * r1 + d * d - r2 * r2) / (2 * r1 * d), -1.0, 1.0));
        u2 = std::acos(std::clamp((r2 * r2 + d * d - r1 * r1) / (2 * r2 * d), -1.0, 1.0));
    }
    const qreal theta = std::atan2(b.y() - a.y(), b.x() - a.x());
    // The angle at which a common outer tangent touches both circles; the points would reach it at
    // v = 1. For equal radii it is 90 degrees.
    const qreal spreadMax = std::acos(std::clamp((r1 - r2) / d, -1.0, 1.0));
    const qreal a1 = theta + u1 + (spreadMax - u1) * v;
    const qreal a2 = theta - u1 - (spreadMax - u1) * v;
    const qreal a3 = theta + M_PI - u2 - (M_PI - u2 - spreadMax) * v;
    const qreal a4 = theta - M_PI + u2 + (M_PI - u2 - spreadMax) * v;
    const QPointF p1 = polar(a, r1, a1), p2 = polar(a, r1, a2), p3 = polar(b, r2, a3), p4 = polar(b, r2, a4);
    // Handle length relative to the radii, limited by the gap between the points and shortened
    // further once d is below half of f.
    const qreal m = std::min(2.4 * v, std::hypot(p1.x() - p3.x(), p1.y() - p3.y()) / f) * std::min(1.0, 2 * d / f);
    const qreal l1 = r1 * m, l2 = r2 * m;
    // Each handle is perpendicular to the radius at its point, so the neck leaves the circle along
    // its tangent, without a corner.
    const QPointF h1 = polar(p1, l1, a1 - M_PI / 2), h2 = polar(p2, l1, a2 + M_PI / 2);
    const QPointF h3 = polar(p3, l2, a3 + M_PI / 2), h4 = polar(p4, l2, a4 - M_PI / 2);
    // The path runs p1, p3, p4, p2. Its two straight sides are chords inside the circles, so the
    // circles' own fill covers them.
    QPainterPath path(p1);
    path.cubicTo(h1, h3, p3);
    path.lineTo(p4);
    path.cubicTo(h4, h2, p2);
    path.closeSubpath();
    return path;
}

QPainterPath AgentLiquidPainter::shape(qreal t, qreal w)
{
    // The drawing is laid out on a grid of 24 units; a 16 px loader has 2/3 px per unit.
    const qreal g = w / 24;
    const QPointF c(12 * g, 12 * g);
    const qreal r = 2.6 * g * swell(t);
    QPainterPath path;
    // With the default odd-even rule, places where two drops overlap would be cut out as holes.
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(c, r, r);
    // The offset on each axis shrinks from 7 to 0.4 units. At rest a satellite is 7 × √2 ≈ 9.9
    // units away, beyond the reach of 8, so the five drops stand apart. At t = 0.5 the satellites
    // lie inside the swollen centre and need no neck.
    const qreal k = 7 * g - 6.6 * g * pull(t);
    for (const QPointF dir : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
        const QPointF satellite = c + dir * k;
        const QPainterPath n = neck(c, satellite, r, 3 * g, g);
        if (!n.isEmpty())
            path.addPath(n);
        path.addEllipse(satellite, 3 * g, 3 * g);
    }
    return path;
}

void AgentLiquidPainter::paint(QPainter &painter, qreal t, qreal w, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(shape(t, w));
    painter.restore();
}

// ---- loader ----

AgentLiquidLoader::AgentLiquidLoader(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    // Its own repaint region: every tick repaints this square only.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_cycle = new QVariantAnimation(this);
    m_cycle->setStartValue(0.0);
    m_cycle->setEndValue(1.0);
    m_cycle->setDuration(2200);
    m_cycle->setLoopCount(-1);
    m_rest = new QVariantAnimation(this);
    m_rest->setDuration(180);
    m_rest->setEndValue(0.0);
    // Both animations write the same phase, so sync() stops one before it starts the other.
    for (QVariantAnimation *a : {m_cycle, m_rest}) {
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_t = v.toReal();
            update();
        });
    }
}

bool AgentLiquidLoader::isAnimating() const { return m_cycle->state() == QAbstractAnimation::Running; }

void AgentLiquidLoader::sync()
{
    const bool running = !reduced_motion::active() && isVisible();
    if (running && !isAnimating()) {
        m_rest->stop();
        m_cycle->start();
    } else if (!running && (isAnimating() || m_t != 0)) {
        // Returns to rest from the phase reached so far; a hidden loader skips the animation.
        // hideEvent() leaves m_t where it stopped, so a later show under reduced motion can arrive
        // here with a phase to settle.
        m_cycle->stop();
        m_rest->setStartValue(m_t);
        if (isVisible())
            m_rest->start();
        else
            m_t = 0;
    }
}

void AgentLiquidLoader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync();
}

void AgentLiquidLoader::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_cycle->stop(); // nothing animates off screen
}

void AgentLiquidLoader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    AgentLiquidPainter::paint(p, m_t, width(), accentOf(this));
}

// ---- stream ----

QString AgentStream::labelFor(const std::optional<QString> &label)
{
    const QString trimmed = label ? label->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("Thinking") : trimmed;
}

std::optional<QString> liveStatus(const QList<AgentEvent> &events)
{
    if (events.isEmpty())
        return std::nullopt;
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        if (events.at(i).status == AgentEventStatus::running)
            return events.at(i).label;
    }
    return QStringLiteral("Thinking");
}

AgentStream::AgentStream(QWidget *parent) : QWidget(parent), m_label(labelFor(std::nullopt))
{
    m_loader = new AgentLiquidLoader(this);
    m_count = new RollingNumber(0, countStyle(AppTheme::of(this)), 650, QEasingCurve::OutCubic, this);
    m_count->setToolTip(QStringLiteral("Tokens used so far this turn"));
    m_count->hide();
    m_labelIn = new QVariantAnimation(this);
    m_labelIn->setDuration(280);
    m_labelIn->setStartValue(0.0);
    m_labelIn->setEndValue(1.0);
    m_labelIn->setEasingCurve(ds::cubic(0.16, 1, 0.3, 1));
    connect(m_labelIn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_labelT = v.toReal();
        update();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
    // The count's style contains a theme colour, so it is given a new one whenever the theme
    // changes.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, m_count,
            [this] { m_count->setStyle(countStyle(AppTheme::of(this))); });
}

void AgentStream::setLabel(const std::optional<QString> &label)
{
    // An unchanged label returns early, so repeated updates do not restart the fade.
    const QString next = labelFor(label);
    if (next == m_label)
        return;
    m_label = next;
    m_labelT = 0;
    m_labelIn->stop();
    if (isVisible())
        m_labelIn->start();
    else
        m_labelT = 1;
    place();
    update();
}

void AgentStream::setTokens(std::optional<qint64> tokens)
{
    m_tokens = tokens;
    m_count->setVisible(tokens.has_value());
    if (tokens)
        m_count->setValue(*tokens);
    place();
    update();
}

QSize AgentStream::sizeHint() const { return {240, 22}; }

void AgentStream::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AgentStream::place()
{
    m_loader->move(0, (height() - 16) / 2);
    if (!m_tokens)
        return;
    const TextStyle label = BriskoType::sans(400, 13.5).inherit(AppTheme::of(this).text.bodyMedium);
    const qreal labelWidth = ds::textSize(label, m_label).width();
    // Room for the number it rolls to: the count grows digits while it rolls, and nothing lays
    // this row out again until the next delta.
    QSize count = m_count->sizeHint();
    count.setWidth(std::max(count.width(),
                            int(std::ceil(ds::textSize(countStyle(AppTheme::of(this)), RollingNumber::text(*m_tokens)).width()))));
    const int wordWidth = int(std::ceil(ds::textSize(countStyle(AppTheme::of(this)), QStringLiteral(" tokens")).width()));
    const int maxLeft = width() - count.width() - wordWidth;
    // The count follows the label, but moves left when it and the word would not fit. At width 240
    // with 30 for the count and 45 for the word, maxLeft is 165: a label of 200 asks for 235, so
    // the count sits at 165 and the label is drawn up to 155. The count never goes left of 25,
    // where the label starts.
    const int left = std::min(int(std::ceil(16 + 9 + labelWidth + 10)), std::max(25, maxLeft));
    m_count->setGeometry(left, (height() - count.height()) / 2, count.width(), count.height());
}

void AgentStream::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    const AgentChatTokens &t = AgentChatTokens::of(theme);
    QPainter p(this);
    const TextStyle label = theme.text.bodyMedium.withSize(13.5);
    const qreal lineH = height();
    const qreal labelRight = m_tokens ? m_count->x() - 10 : width();
    p.save();
    p.setOpacity(m_labelT);
    // A new label rises into place from 18 % of the height below, about 4 px at a height of 22,
    // while it fades in.
    const qreal slide = (1 - m_labelT) * 0.18 * lineH;
    ds::drawLine(p, QRectF(25, slide, std::max<qreal>(0, labelRight - 25), lineH), label, t.textMuted, m_label);
    p.restore();
    if (m_tokens) {
        // QRect::right() is the last pixel inside, hence the 1.
        const qreal x = m_count->geometry().right() + 1;
        ds::drawLine(p, QRectF(x, 0, width() - x, lineH), countStyle(theme), t.textFaint, QStringLiteral(" tokens"));
    }
}
