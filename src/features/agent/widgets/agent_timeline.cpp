/*
 * Shows a turn's steps as a pill that opens into a panel with one row per step. toggle() flips
 * m_expanded at once and moves m_open towards 0 or 1; heightForWidth() turns m_open into a height,
 * so the layout uncovers the panel bit by bit. Labels and platforms are derived from the events by
 * static functions. The pill's measurements appear in both pillWidth() and paintEvent(), and the
 * row positions in both rowAt() and paintEvent(), so each pair has to be changed together.
 */
#include "src/features/agent/widgets/agent_timeline.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

constexpr qreal kPillHeight = 26;
constexpr qreal kRowHeight = 34;
constexpr qreal kGapBelowPill = 10;

TextStyle pillStyle(const Theme &theme) { return theme.text.bodySmall.withSize(12).withWeight(400); }

qreal pillWidth(const QWidget *w, const QList<AgentEvent> &events)
{
    const Theme &theme = AppTheme::of(w);
    const QList<AdPlatform> platforms = AgentTimeline::platforms(events);
    const int logos = std::min<int>(3, int(platforms.size()));
    // Logos are 18 wide and start 13 apart, so three take 2 × 13 + 18 = 44. Without logos a single
    // glyph of 13 stands there.
    const qreal lead = logos > 0 ? (logos - 1) * 13 + 18 : 13;
    bool error = false;
    for (const AgentEvent &e : events)
        error = error || e.status == AgentEventStatus::error;
    const qreal label = ds::textSize(pillStyle(theme), AgentTimeline::pillLabel(events)).width();
    // Two logos and a label of 100 give 10 + 31 + 8 + 100 + 6 + 12 + 10 = 177. An error adds 18
    // for a gap and an icon, but only beside logos; otherwise the leading glyph itself shows the
    // error.
    return 10 + lead + 8 + label + (error && logos > 0 ? 18 : 0) + 6 + 12 + 10;
}

} // namespace

AgentTimeline::AgentTimeline(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Steps"));
    m_openAnimation = new QVariantAnimation(this);
    m_openAnimation->setDuration(180);
    m_openAnimation->setEasingCurve(ds::cubic(0.2, 0, 0.2, 1));
    // The height depends on m_open, so each step of the animation has to tell the parent layout as
    // well as repaint.
    connect(m_openAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_open = v.toReal();
        updateGeometry();
        update();
    });
    ds::repaintOnThemeChange(this);
}

QList<AdPlatform> AgentTimeline::platforms(const QList<AgentEvent> &events)
{
    QList<AdPlatform> out;
    for (const AgentEvent &e : events) {
        if (!e.platform)
            continue;
        // Ids that match no platform are skipped, and each platform is kept once, in the order of
        // its first step.
        if (const std::optional<AdPlatform> p = adPlatformTryFromId(*e.platform); p && !out.contains(*p))
            out.append(*p);
    }
    return out;
}

QString AgentTimeline::shortName(AdPlatform platform)
{
    QString name = ::label(platform);
    if (name.endsWith(QLatin1String(" Ads")))
        name.chop(4);
    return name;
}

QString AgentTimeline::pillLabel(const QList<AgentEvent> &events)
{
    const QString steps = QString::number(events.size()) + QStringLiteral(" step") + (events.size() == 1 ? "" : "s");
    const QList<AdPlatform> touched = platforms(events);
    if (touched.isEmpty())
        return steps;
    QStringList names;
    for (AdPlatform p : touched)
        names << shortName(p);
    // Two platforms and three steps read "A, B · 3 steps". All platforms are named here, although
    // at most three logos are drawn.
    return names.join(QStringLiteral(", ")) + QStringLiteral(" · ") + steps;
}

QString AgentTimeline::stepResult(const AgentEvent &event)
{
    // A running step shows no result, even if it already has details. Afterwards the first detail
    // line comes before the duration.
    if (event.status == AgentEventStatus::running)
        return {};
    if (!event.detail.isEmpty())
        return event.detail.first();
    return event.durationLabel();
}

void AgentTimeline::setEvents(const QList<AgentEvent> &events)
{
    // m_expanded and m_open are left alone, so an open panel stays open while new steps arrive.
    m_events = events;
    setAccessibleName(QStringLiteral("Steps: ") + pillLabel(events));
    updateGeometry();
    update();
}

void AgentTimeline::toggle()
{
    m_expanded = !m_expanded;
    m_openAnimation->stop();
    if (isVisible()) {
        // Starting from the current value lets a click during the animation reverse it from where
        // it stands.
        m_openAnimation->setStartValue(m_open);
        m_openAnimation->setEndValue(m_expanded ? 1.0 : 0.0);
        m_openAnimation->start();
    } else {
        m_open = m_expanded ? 1 : 0;
    }
    updateGeometry();
    update();
}

// The gap, the rows and 2 for the border. Three steps give 10 + 102 + 2 = 114, so the widget is 26
// high when closed, 83 half open and 140 when open.
qreal AgentTimeline::panelHeight() const { return kGapBelowPill + m_events.size() * kRowHeight + 2; }

int AgentTimeline::heightForWidth(int) const
{
    if (m_events.isEmpty())
        return 0;
    return int(std::ceil(kPillHeight + panelHeight() * m_open));
}

QSize AgentTimeline::sizeHint() const { return {320, heightForWidth(320)}; }

QRectF AgentTimeline::pillRect() const
{
    return QRectF(0, 0, std::min<qreal>(pillWidth(this, m_events), width()), kPillHeight);
}

int AgentTimeline::rowAt(const QPointF &point) const
{
    // While the panel is still moving no row is reported, so tooltips wait until it is fully open.
    if (!m_expanded || m_open < 1)
        return -1;
    const qreal top = kPillHeight + kGapBelowPill + 1;
    const int row = int((point.y() - top) / kRowHeight);
    // The check against top is needed because the conversion to int rounds towards zero: a point 5
    // px above the first row would otherwise count as row 0. Rows start at 37, so y = 71 is row 1.
    return point.y() >= top && row >= 0 && row < m_events.size() ? row : -1;
}

void AgentTimeline::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && pillRect().contains(event->position()))
        toggle();
}

void AgentTimeline::mouseMoveEvent(QMouseEvent *event)
{
    const bool hovered = pillRect().contains(event->position());
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void AgentTimeline::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

bool AgentTimeline::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        // A finished row already shows its first detail line, so the tooltip appears from two
        // lines on and lists them all.
        if (row >= 0 && m_events.at(row).detail.size() >= 2)
            QToolTip::showText(help->globalPos(), m_events.at(row).detail.join(u'\n'), this);
        else
            QToolTip::hideText();
        // Marks the tooltip event as handled, so QWidget's own treatment does not follow.
        return true;
    }
    return QWidget::event(event);
}

// Box layout:
//   [pill: (logos | steps glyph) 8 label (6 error) 6 chevron]      26 high, radius 13
//   10
//   [panel: radius 10 ─ row: mark 14 · 10 · label … result (≤ 200) ─ divider ─ row ...]
void AgentTimeline::paintEvent(QPaintEvent *)
{
    if (m_events.isEmpty())
        return;
    const Theme &theme = AppTheme::of(this);
    const AgentChatTokens &t = AgentChatTokens::of(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QList<AdPlatform> touched = platforms(m_events);
    bool error = false;
    for (const AgentEvent &e : m_events)
        error = error || e.status == AgentEventStatus::error;

    const QRectF pill = pillRect().adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_hovered ? t.borderStrong : t.border, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(pill, 13, 13);
    qreal x = 10;
    if (!touched.isEmpty()) {
        const int n = std::min<int>(3, int(touched.size()));
        for (int i = 0; i < n; ++i) {
            // Neighbouring circles overlap by 5 px; each is filled with the surface colour and so
            // covers the edge of the one before.
            const QRectF circle(x + 13 * i, 4, 18, 18);
            p.setPen(QPen(t.border, 1));
            p.setBrush(t.surface);
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
            const QPixmap logo = PlatformVisuals::logo(touched.at(i), 11, devicePixelRatioF());
            const QSizeF s = logo.deviceIndependentSize();
            p.drawPixmap(QPointF(circle.center().x() - s.width() / 2, circle.center().y() - s.height() / 2), logo);
        }
        x += (n - 1) * 13 + 18;
    } else {
        ds::drawIcon(p, QRectF(x, 0, 13, kPillHeight), error ? QStringLiteral("circle-alert") : QStringLiteral("list-checks"),
                     13, error ? t.bad : t.textFaint);
        x += 13;
    }
    x += 8;
    const qreal chevronRoom = 6 + 12 + 10 + (error && !touched.isEmpty() ? 18 : 0);
    const QString text = pillLabel(m_events);
    // When the widget is narrower than the pill wants to be, the label gives way and the icons
    // after it keep their room.
    const qreal labelWidth = std::min(ds::textSize(pillStyle(theme), text).width(), pill.right() - chevronRoom - x);
    ds::drawLine(p, QRectF(x, 0, labelWidth, kPillHeight), pillStyle(theme), t.textMuted, text);
    x += labelWidth;
    if (error && !touched.isEmpty()) {
        x += 6;
        ds::drawIcon(p, QRectF(x, 0, 12, kPillHeight), QStringLiteral("circle-alert"), 12, t.bad);
        x += 12;
    }
    x += 6;
    ds::drawIcon(p, QRectF(x, 0, 12, kPillHeight), m_expanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"),
                 12, t.textMuted);

    if (m_open <= 0)
        return;
    p.save();
    // The panel is drawn at its full size whatever m_open is; the height the widget has reached
    // decides how much of it shows.
    p.setClipRect(QRectF(0, kPillHeight, width(), height() - kPillHeight));
    // The border's stroke covers y 36 to 37, so the first row starts at 37, as rowAt() expects.
    const QRectF panel(0.5, kPillHeight + kGapBelowPill + 0.5, width() - 1, m_events.size() * kRowHeight + 1);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(panel, 10, 10);
    const TextStyle rowStyle = theme.text.bodySmall.withSize(12.5).withWeight(400);
    const TextStyle resultStyle = theme.text.bodySmall.withSize(11.5).withWeight(400);
    for (int i = 0; i < m_events.size(); ++i) {
        const AgentEvent &e = m_events.at(i);
        const qreal top = panel.top() + 0.5 + i * kRowHeight;
        if (i > 0)
            p.fillRect(QRectF(1, top, width() - 2, 1), t.divider);
        const QRectF mark(12, top + (kRowHeight - 14) / 2, 14, 14);
        switch (e.status) {
        case AgentEventStatus::running:
            p.setPen(QPen(t.accent, 1.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree, and a negative span runs clockwise: from
            // twelve o'clock round to nine, leaving the upper left quarter open.
            p.drawArc(mark.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
            break;
        case AgentEventStatus::ok:
            // A successful step on a known platform shows that platform's logo in place of the
            // check mark.
            if (const std::optional<AdPlatform> platform = e.platform ? adPlatformTryFromId(*e.platform) : std::nullopt) {
                const QPixmap logo = PlatformVisuals::logo(*platform, 14, devicePixelRatioF());
                p.drawPixmap(mark.topLeft(), logo);
            } else {
                ds::drawIcon(p, mark, QStringLiteral("check"), 13, t.good);
            }
            break;
        case AgentEventStatus::warn:
            ds::drawIcon(p, mark, QStringLiteral("triangle-alert"), 13, t.warn);
            break;
        case AgentEventStatus::error:
            ds::drawIcon(p, mark, QStringLiteral("circle-x"), 13, t.bad);
            break;
        }
        const QString result = stepResult(e);
        qreal right = width() - 12;
        if (!result.isEmpty()) {
            // The result takes at most 200 and the label gets the rest. At width 320 a result that
            // wide starts at 108, and the label runs from 36 to 98.
            const qreal w = std::min<qreal>(200, ds::textSize(resultStyle, result).width());
            ds::drawLine(p, QRectF(right - w, top, w, kRowHeight), resultStyle,
                         e.status == AgentEventStatus::error ? t.bad : t.textFaint, result, Qt::AlignRight);
            right -= w + 10;
        }
        ds::drawLine(p, QRectF(mark.right() + 10, top, right - mark.right() - 10, kRowHeight), rowStyle, t.text, e.label);
    }
    p.restore();
}
