/*
 * Animates the loading placeholders and builds the skeleton cards from them. When shown, a block
 * looks for the nearest scope above it, or makes its own, registers as a viewer and repaints on
 * each tick of that scope's clock; the scope runs the clock while it has viewers and pauses it
 * otherwise. Painting turns the clock value into a shifted gradient, so blocks under one scope
 * sweep in step. The skeleton widgets install no shared scope themselves: without one above them,
 * each block runs its own clock.
 */
#include "src/features/dashboard/widgets/dash_shimmer.h"

#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The dynamic property through which a root widget leads to its scope; install writes it, of reads
// it, and a block clears it before deleting its own scope.
const char *const kScopeProperty = "_dashShimmerScope";
} // namespace

DashShimmerScope::DashShimmerScope(QWidget *root) : QObject(root) {}

DashShimmerScope *DashShimmerScope::install(QWidget *root)
{
    if (auto *existing = qobject_cast<DashShimmerScope *>(root->property(kScopeProperty).value<QObject *>()))
        return existing;
    auto *scope = new DashShimmerScope(root);
    root->setProperty(kScopeProperty, QVariant::fromValue<QObject *>(scope));
    return scope;
}

DashShimmerScope *DashShimmerScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeProperty);
        if (v.isValid()) {
            if (auto *scope = qobject_cast<DashShimmerScope *>(v.value<QObject *>()))
                return scope;
        }
    }
    return nullptr;
}

// The loop count of -1 repeats without end. Settling here matters because a block holds the scope
// before asking for the clock: that first hold finds no clock to start, so the new one has to
// start for viewers already registered.
QVariantAnimation *DashShimmerScope::clock()
{
    if (!m_clock) {
        m_clock = new QVariantAnimation(this);
        m_clock->setStartValue(0.0);
        m_clock->setEndValue(1.0);
        m_clock->setDuration(kCycleMs);
        m_clock->setLoopCount(-1);
        settle();
    }
    return m_clock;
}

// Viewers form a set, so a block that holds again on a repeated show still counts once and a
// single release lets it go. The pointers serve as keys and are not dereferenced.
void DashShimmerScope::hold(const QObject *viewer)
{
    m_viewers.insert(viewer);
    settle();
}

void DashShimmerScope::release(const QObject *viewer)
{
    m_viewers.remove(viewer);
    settle();
}

// Pausing rather than stopping keeps the position, so the sweep goes on from where it rested when
// a viewer returns.
void DashShimmerScope::settle()
{
    if (!m_clock)
        return;
    if (m_viewers.isEmpty()) {
        if (m_clock->state() == QAbstractAnimation::Running)
            m_clock->pause();
    } else if (m_clock->state() == QAbstractAnimation::Paused) {
        m_clock->resume();
    } else if (m_clock->state() == QAbstractAnimation::Stopped) {
        m_clock->start();
    }
}

qreal DashShimmerScope::value() const
{
    return m_clock ? m_clock->currentValue().toReal() : 0.0;
}

// Operations apply to a point in reverse order: move to the origin, stretch 2.5 times, slant by
// about 20°, then shift. The band's centre, at half the gradient, lands on the top edge at 1.25w -
// 1.5w * (1.6 - 2.2t) from the left: -1.15w at t = 0, 0.5w at t = 0.5 and 2.15w at t = 1. It is
// thus outside the top edge at both ends of the cycle, which hides the jump back to 0.
QTransform dashSweep(const QRectF &bounds, qreal t)
{
    const qreal x0 = bounds.left();
    const qreal y0 = bounds.top();
    const qreal w = bounds.width();
    QTransform m;
    m.translate(x0 - 1.5 * w * (1.6 - 2.2 * t), y0);
    m.shear(std::tan(-0.349), 0);
    m.scale(2.5, 1);
    m.translate(-x0, -y0);
    return m;
}

ShimmerBlock::ShimmerBlock(const Options &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (options.width) {
        setFixedWidth(*options.width);
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    }
    if (options.height) {
        setFixedHeight(*options.height);
        policy.setVerticalPolicy(QSizePolicy::Fixed);
    }
    setSizePolicy(policy);
    // Mouse events pass to whatever lies beneath the placeholder.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The scope may be gone already when a whole tree is torn down, in which case the guarded pointer
// is null. A scope owned by this block still exists here, since child objects are deleted after
// this body.
ShimmerBlock::~ShimmerBlock()
{
    if (m_scope)
        m_scope->release(this);
}

QRectF ShimmerBlock::blockRect() const
{
    qreal w = width();
    if (m_options.widthFactor)
        w *= std::clamp<qreal>(*m_options.widthFactor, 0, 1);
    return QRectF(0, 0, w, height());
}

// Connects the block to the right clock and may be called repeatedly. The search starts at the
// parent, so the block's own scope is not mistaken for an enclosing one.
void ShimmerBlock::attach()
{
    DashShimmerScope *found = DashShimmerScope::of(parentWidget());
    if (m_scope && m_scope->parent() == this && found) {
        // A scope above now encloses the block: its own clock ends.
        setProperty(kScopeProperty, QVariant());
        // The property is cleared first so that no lookup finds a dangling pointer. Deleting the
        // scope also ends its clock and the connection to it, and leaves m_scope null.
        delete m_scope.data();
    }
    if (!found)
        found = m_scope && m_scope->parent() == this ? m_scope.data() : DashShimmerScope::install(this);
    // Same scope and a live connection: only the hold that hiding released has to be renewed.
    // Connecting again would repaint twice per tick.
    if (found == m_scope && m_tick) {
        found->hold(this);
        return;
    }
    disconnect(m_tick);
    if (m_scope)
        m_scope->release(this);
    m_scope = found;
    found->hold(this);
    m_tick = connect(found->clock(), &QVariantAnimation::valueChanged, this, [this] {
        if (isVisible())
            update();
    });
}

void ShimmerBlock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}

// The connection stays in place while hidden; the clock may keep ticking for other viewers, hence
// the visibility check in the tick handler.
void ShimmerBlock::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_scope)
        m_scope->release(this);
}

bool ShimmerBlock::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange && isVisible())
        attach();
    return QWidget::event(event);
}

void ShimmerBlock::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    const QRectF box = blockRect();
    if (box.isEmpty())
        return;
    const QColor base = t.shimmerBase();
    const QColor high = t.shimmerHighlight();
    // The highlight blended over the base.
    const qreal a = high.alphaF();
    // The result is opaque, so the card does not show through the band. In the dark theme the red
    // channel goes from 34 to about 45.
    const QColor mid = QColor::fromRgbF(base.redF() * (1 - a) + high.redF() * a, base.greenF() * (1 - a) + high.greenF() * a,
                                        base.blueF() * (1 - a) + high.blueF() * a);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    // Both ends carry the base colour, which the gradient continues beyond its stops, so the box
    // is plain base wherever the band is not.
    gradient.setStops({{0.0, base}, {0.3, base}, {0.5, mid}, {0.7, base}, {1.0, base}});
    QBrush brush(gradient);
    brush.setTransform(dashSweep(box, m_scope ? m_scope->value() : 0.0));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(box, m_options.radius, m_options.radius);
}

ShimmerBlock *dashSkeleton(std::optional<int> width, int height, qreal radius, QWidget *parent)
{
    return new ShimmerBlock({.width = width, .height = height, .radius = radius}, parent);
}

// Three rows with a title need 12 + 3 * 36 + 3 * 12 = 156 pixels, which fits the 208 left inside
// the loading layout's 240 high cards.
DashCardSkeleton::DashCardSkeleton(int rows, bool withTitle, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (withTitle)
        column->addWidget(new ShimmerBlock({.height = 12, .radius = 4, .widthFactor = 0.45}));
    for (int i = 0; i < rows; ++i)
        column->addWidget(new ShimmerBlock({.height = 36, .radius = 6}));
    column->addStretch();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

DashLoading::DashLoading(int rows, QWidget *parent) : QWidget(parent), m_rows(rows)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(14, 0, 14, 14);
    box->addWidget(new DashCardSkeleton(rows, false));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

DashCard::DashCard(QWidget *parent, qreal radius) : QWidget(parent), m_radius(radius)
{
    ds::repaintOnThemeChange(this);
}

void DashCard::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.grid(), 1));
    p.setBrush(t.surface());
    // The half-pixel inset centres the 1 wide border on pixel centres, so it stays sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// Seven cards give 3, 3, 1 when narrow and a single row of 7 otherwise. The constructor applies
// the same rule on its own, so the two must change together.
QList<int> DashLoadingLayout::kpiRows(int kpiCount, bool narrow)
{
    QList<int> rows;
    if (kpiCount <= 0)
        return rows;
    const int perRow = narrow ? 3 : kpiCount;
    for (int left = kpiCount; left > 0; left -= perRow)
        rows << std::min(left, perRow);
    return rows;
}

DashLoadingLayout::DashLoadingLayout(int kpiCount, bool narrow, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_perRow = kpiCount <= 0 ? 0 : (narrow ? 3 : kpiCount);
    if (m_perRow > 0) {
        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        for (int i = 0; i < kpiCount; ++i) {
            auto *card = new DashCard;
            card->setFixedHeight(104);
            auto *inside = new QVBoxLayout(card);
            inside->setContentsMargins(14, 14, 14, 14);
            inside->setSpacing(10);
            inside->addWidget(new ShimmerBlock({.height = 9, .radius = 4, .widthFactor = 0.5}));
            inside->addWidget(new ShimmerBlock({.height = 20, .radius = 5, .widthFactor = 0.75}));
            inside->addWidget(new ShimmerBlock({.height = 9, .radius = 4, .widthFactor = 0.4}));
            inside->addStretch();
            grid->addWidget(card, i / m_perRow, i % m_perRow);
        }
        // Equal stretch keeps the columns even; with four cards when narrow, the last one stays in
        // the first column instead of filling its row.
        for (int c = 0; c < m_perRow; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
    }
    auto *chart = new DashCard;
    chart->setFixedHeight(360);
    auto *chartInside = new QVBoxLayout(chart);
    chartInside->setContentsMargins(16, 16, 16, 16);
    chartInside->setSpacing(14);
    chartInside->addWidget(dashSkeleton(200, 12, 4));
    // The stretch gives this block what remains of the card: 360 - 32 - 12 - 14 = 302 pixels.
    chartInside->addWidget(new ShimmerBlock({.radius = 8}), 1);
    column->addWidget(chart);

    // The cast gives both branches one common type. The layout has no parent yet; adding it to the
    // column below hands over it and its cards.
    QBoxLayout *cards = narrow ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
    cards->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto *card = new DashCard;
        card->setFixedHeight(240);
        auto *inside = new QVBoxLayout(card);
        inside->setContentsMargins(16, 16, 16, 16);
        inside->addWidget(new DashCardSkeleton(3, true));
        inside->addStretch();
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addStretch();
}
