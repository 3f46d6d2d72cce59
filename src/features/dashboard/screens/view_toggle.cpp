/*
 * Paints and drives a two-option switch as one custom-drawn widget. A left click and the keyboard
 * cursor both end in choose(), which updates the state through setView() and then emits
 * viewChosen; an owner calling setView() directly changes the look without a signal. optionRect()
 * gives painting, clicks and tooltips the same geometry, while m_position carries the slide
 * between the two places.
 */
#include "src/features/dashboard/screens/view_toggle.h"

#include "src/design/theme/theme_tokens.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace org_home {

namespace {
constexpr int kOption = 30;
constexpr int kOptionHeight = 24;
constexpr int kInset = 2;
} // namespace

ViewToggle::ViewToggle(View view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_position(std::make_unique<Animated<qreal>>(this, ds::hoverMs))
{
    setObjectName(QStringLiteral("org-view-toggle"));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Jumps instead of sliding, so a toggle that starts on the list is first painted at rest
    // there.
    m_position->jumpTo(view == View::list ? 1.0 : 0.0);
    ds::repaintOnThemeChange(this);
    // The cursor counts in segments, 0 for grid and 1 for list; paintEvent() reads segment() back
    // by the same order.
    m_keys = new item_keys::SegmentCursor(this, {.count = [] { return 2; },
                                                 .chosen = [this] { return m_view == View::list ? 1 : 0; },
                                                 .choose = [this](int i) { choose(i == 1 ? View::list : View::grid); }});
}

// Defined here because the header only declares Animated, and the unique_ptr needs the complete
// type to delete it.
ViewToggle::~ViewToggle() = default;

QSize ViewToggle::sizeHint() const
{
    // Comes to 66 by 28. The gap of 2 is a literal here, in optionRect() and in paintEvent(), so
    // the three must change together.
    return QSize(kInset + kOption + 2 + kOption + kInset, kInset + kOptionHeight + kInset);
}

QRect ViewToggle::optionRect(View view) const
{
    return QRect(kInset + (view == View::list ? kOption + 2 : 0), kInset, kOption, kOptionHeight);
}

void ViewToggle::setView(View view)
{
    if (m_view == view)
        return;
    m_view = view;
    m_position->setTarget(view == View::list ? 1.0 : 0.0);
    update();
}

void ViewToggle::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.dark ? QColor(0x131313) : QColor(0xE9EDF5));
    p.drawRoundedRect(QRectF(rect()), 9, 9);

    // The chosen option's surface slides between the two places.
    const qreal t = m_position->value();
    // At t = 1 the shift is 32, exactly the distance between the two option rectangles.
    const QRectF chosen = QRectF(optionRect(View::grid)).translated(t * (kOption + 2), 0);
    p.setPen(QPen(palette.hairline(), 1));
    p.setBrush(palette.surface());
    p.drawRoundedRect(chosen.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);

    const QColor ink = palette.ink();
    const QColor muted = palette.muted();
    ds::drawIcon(p, optionRect(View::grid), QStringLiteral("layout-grid"), 14, ThemeTokens::lerp(ink, muted, t));
    ds::drawIcon(p, optionRect(View::list), QStringLiteral("list"), 14, ThemeTokens::lerp(muted, ink, t));
    // A negative segment means there is no ring to draw.
    if (const int ringed = m_keys->segment(); ringed >= 0)
        item_keys::paintFocusRing(p, QRectF(optionRect(ringed == 1 ? View::list : View::grid)).adjusted(1, 1, -1, -1), 7, this);
}

void ViewToggle::choose(View view)
{
    // setView() returns early for the view already chosen, but the signal still goes out, so
    // listeners must accept a repeat.
    setView(view);
    emit viewChosen(view);
}

void ViewToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (View view : {View::grid, View::list}) {
        // A release on the inset or the gap is in neither rectangle and chooses nothing.
        if (optionRect(view).contains(event->position().toPoint()))
            choose(view);
    }
}

bool ViewToggle::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (View view : {View::grid, View::list}) {
            if (optionRect(view).contains(help->pos())) {
                // Given the option's rectangle, Qt hides the tip once the cursor leaves that
                // option.
                QToolTip::showText(help->globalPos(), view == View::grid ? QStringLiteral("Cards") : QStringLiteral("List"),
                                   this, optionRect(view));
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace org_home
