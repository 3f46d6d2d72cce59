/*
 * Builds two small widgets: a centred placeholder block for a list with nothing in it, and a
 * shimmering box. The placeholder is assembled once, in its constructor, from the options it is
 * given. The box is driven by an endless animation: each tick stores a phase and asks for a
 * repaint, and the paint turns that phase into gradient ends through gradientSpan(). Colours are
 * taken from the theme during painting, not kept.
 */
#include "src/widgets/ds/brisko_empty_state.h"

#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

class IconTile : public QWidget {
public:
    IconTile(const QString &icon, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setFixedSize(40, 40);
        // paintEvent() reads the theme afresh, so a repaint is all a theme change needs.
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.softFill);
        p.drawRoundedRect(QRectF(rect()), 11, 11);
        ds::drawIcon(p, QRectF(rect()), m_icon, 19, t.scheme.onSurfaceVariant);
    }

private:
    QString m_icon;
};

} // namespace

BriskoEmptyState::BriskoEmptyState(const BriskoEmptyStateOptions &options, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the block share the spare height, which keeps the block
    // vertically centred.
    outer->addStretch();
    auto *block = new QWidget(this);
    block->setMaximumWidth(options.maxWidth);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new IconTile(options.icon, block), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *title = new DsText(options.title, [](const Theme &t) { return t.text.titleMedium; }, block);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title->setMaxLines(2);
    column->addWidget(title);
    column->addSpacing(7);
    auto *message = new DsText(options.message, [](const Theme &t) {
        return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
    }, block);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    message->setMaxLines(6);
    column->addWidget(message);
    // With a label but no callback, or the reverse, m_button stays null, so callers of
    // actionButton() must be ready for null.
    if (!options.actionLabel.isEmpty() && options.onAction) {
        column->addSpacing(16);
        m_button = new BriskoButton(block, options.actionLabel, ButtonVariant::Primary);
        connect(m_button, &QAbstractButton::clicked, this, options.onAction);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    outer->addWidget(block, 0, Qt::AlignHCenter);
    outer->addStretch();
}

BriskoSkeleton::BriskoSkeleton(int width, int height, qreal radius, QWidget *parent)
    : QWidget(parent), m_radius(radius)
{
    setFixedSize(width, height);
    auto *shimmer = new QVariantAnimation(this);
    shimmer->setStartValue(0.0);
    shimmer->setEndValue(1.0);
    shimmer->setDuration(1300);
    // A loop count of -1 repeats until the animation is destroyed with this widget, its parent.
    shimmer->setLoopCount(-1);
    connect(shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    shimmer->start();
}

// For a width of 200, t = 0 gives 0..200, t = 0.5 gives -100..100 and t = 1 gives -200..0. The
// highlight sits at the middle of the span, so it moves from x = 100 over 0 to -100.
std::pair<qreal, qreal> BriskoSkeleton::gradientSpan(qreal t, qreal width)
{
    // Alignment units -1..1 across the box; the gradient runs from -1 - 2t to 1 - 2t.
    auto toPixels = [width](qreal x) { return (x + 1) / 2 * width; };
    return {toPixels(-1 - 2 * t), toPixels(1 - 2 * t)};
}

void BriskoSkeleton::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const QColor base = t.colors.softFill;
    const QColor highlight = t.colors.hairline;
    const auto [from, to] = gradientSpan(m_t, width());
    QLinearGradient gradient(QPointF(from, 0), QPointF(to, 0));
    gradient.setColorAt(0, base);
    // The base colour at 0.25 and 0.75 confines the highlight to the middle half of the span.
    // Beyond the ends a gradient goes on with its end colour, so at t = 1 the whole box shows the
    // base.
    gradient.setColorAt(0.25, base);
    gradient.setColorAt(0.5, highlight);
    gradient.setColorAt(0.75, base);
    gradient.setColorAt(1, base);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}
