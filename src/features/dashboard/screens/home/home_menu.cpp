/*
 * Builds the popup menus and the rows inside them. HomePopup::open() sizes a popup around its
 * content, has placement() choose a rectangle in global coordinates, then fixes the height, moves
 * the popup and shows it; the rows scroll when that height is less than they need. A row measures
 * itself in naturalSize() with the same paddings and mark widths that paintEvent() draws with, so
 * the two must change together. trailingRect() gives both the painted link and its click area.
 */
#include "src/features/dashboard/screens/home/home_menu.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/window_blending.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The menu's rows, scrolling when the window is too short for all of them; as tall as the rows
// otherwise.
class HomePopupScroll : public QScrollArea {
public:
    // QScrollArea::setWidget() takes ownership of `content`, so the rows are destroyed with the
    // popup.
    explicit HomePopupScroll(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        content->setAutoFillBackground(false);
    }
    // QScrollArea caps its own size hint; passing on the content's hint lets the popup open at the
    // full height of its rows.
    QSize sizeHint() const override { return widget()->sizeHint(); }
    // The zero height lets open() fix the popup shorter than its rows. The width stays at the
    // rows' minimum because there is no horizontal scroll bar to reach a cut part.
    QSize minimumSizeHint() const override { return {widget()->minimumSizeHint().width(), 0}; }
};

constexpr int kWindowMargin = 8; // kept between a menu and the window's edge
// Height below which the window's area is given up for the screen's in open().
constexpr int kFewRows = 160;

} // namespace

HomePopup::HomePopup(QWidget *anchor, QWidget *content)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content)
{
    // The pointer that open() returns dies with the close, so holders must drop it on closed() or
    // keep a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    ds::prepareSeeThroughWindow(this, PopoverPanel::radius);
    auto *panel = new PopoverPanel(new HomePopupScroll(content), QMargins(4, 4, 4, 4), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

// With an area from y 8 to 591, offset 4 and a menu 200 high: an anchor at 100 to 129 leaves 458
// below, so the menu starts at 134. An anchor at 500 to 529 leaves 58 below and 488 above, so it
// starts at 500 - 4 - 200 = 296.
QRect HomePopup::placement(const QRect &anchor, QSize size, const QRect &area, bool alignRight, QPoint offset)
{
    // Below the anchor where it fits; else above it where there is more room; else on the side
    // with more room, as tall as that room (its rows scroll).
    const int below = area.bottom() - (anchor.bottom() + offset.y());
    const int above = anchor.top() - offset.y() - area.top();
    int y = anchor.bottom() + 1 + offset.y();
    if (size.height() > below && above > below) {
        size.setHeight(std::min(size.height(), above));
        y = anchor.top() - offset.y() - size.height();
    } else {
        // An anchor past the area's bottom makes `below` negative; the height then stops at 0.
        size.setHeight(std::min(size.height(), std::max(below, 0)));
    }
    // QRect::right() is left + width - 1, so the 1 is added back to line up the right edges.
    int x = (alignRight ? anchor.right() + 1 - size.width() : anchor.left()) + offset.x();
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow; a menu wider than the area starts at its left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    return {QPoint(x, y), size};
}

HomePopup *HomePopup::open(QWidget *anchor, QWidget *content, bool alignRight, QPoint offset)
{
    auto *popup = new HomePopup(anchor, content);
    AppTheme::pinBrightness(popup, AppTheme::of(anchor).brightness);
    // placement() reads the popup's size, so the size has to be settled first.
    popup->adjustSize();
    // Inside the anchor's window (a menu past its edge is cut off or floats over the desktop),
    // and on its screen.
    const QRect screenArea = anchor->screen() ? anchor->screen()->availableGeometry() : QRect();
    QRect area(anchor->window()->mapToGlobal(QPoint(0, 0)), anchor->window()->size());
    area = area.adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    if (screenArea.isValid())
        area = area.intersected(screenArea);
    // A window too small to hold a few rows (a bare widget) leaves the menu to the screen.
    if (area.height() < kFewRows && screenArea.isValid())
        area = screenArea;
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect place = placement(anchorRect, popup->size(), area, alignRight, offset);
    // Only the height is fixed to the placement; the width stays as adjustSize() left it.
    popup->setFixedHeight(place.height());
    popup->move(place.topLeft());
    popup->show();
    return popup;
}

void HomePopup::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event, while the popup and its content still
    // exist.
    emit closed();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------

HomeMenuRow::HomeMenuRow(const QString &label, Action action, const Options &options, QWidget *parent)
    : DashControl(parent), m_label(label), m_options(options)
{
    setAction(std::move(action));
    setAccessibleName(label);
    setMinimumWidth(naturalSize().width());
    setFixedHeight(options.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void HomeMenuRow::setTicked(bool ticked)
{
    if (m_options.ticked == ticked)
        return;
    m_options.ticked = ticked;
    update();
}

// An empty label or an empty function turns the link off, since offersTrailing() needs both.
void HomeMenuRow::setTrailing(const QString &label, std::function<void()> action)
{
    m_options.trailingLabel = label;
    m_options.trailingAction = std::move(action);
    update();
}

// A checkbox row with a logo and a label 80 wide needs 10 + 22 + 22 + 80 + 10 = 144; a link 30
// wide adds 42. The link counts even though it shows only on hover.
QSize HomeMenuRow::naturalSize() const
{
    qreal w = 10;
    if (m_options.mark != Mark::none)
        w += 14 + 8;
    if (m_options.platform)
        w += 14 + 8;
    w += ds::textSize(BriskoType::sans(500, m_options.textSize), m_label).width();
    if (!m_options.trailingLabel.isEmpty())
        w += 12 + ds::textSize(BriskoType::sans(600, 12), m_options.trailingLabel).width();
    return QSize(int(std::ceil(w + 10)), m_options.height);
}

// Spans the full row height, so the click area is taller than the text. In a row 200 wide, a link
// 30 wide lies from x 160 to 190.
QRectF HomeMenuRow::trailingRect() const
{
    if (!offersTrailing())
        return {};
    const qreal w = ds::textSize(BriskoType::sans(600, 12), m_options.trailingLabel).width();
    return QRectF(width() - 10 - w, 0, w, height());
}

bool HomeMenuRow::tapTrailing()
{
    if (!offersTrailing())
        return false;
    const auto act = m_options.trailingAction; // the row may go with what it runs
    act();
    return true;
}

void HomeMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isHovered() && trailingRect().contains(event->position())) {
        // Accepted before the action runs, because the action may destroy this row; nothing
        // touches the row afterwards. Returning here also keeps the row's own release handling
        // from running for the same click.
        event->accept();
        tapTrailing();
        return;
    }
    DashControl::mouseReleaseEvent(event);
}

void HomeMenuRow::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (isHovered() && hasAction()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hoverFill());
        p.drawRoundedRect(r, 6, 6);
    }
    const QColor text = hasAction() ? t.strongInk() : t.muted();
    // `x` moves right past each mark or logo drawn, so the label starts where the last of them
    // ended.
    qreal x = 10;
    const qreal mid = r.center().y();
    if (m_options.mark == Mark::checkbox) {
        const QRectF box(x, mid - 7, 14, 14);
        if (m_options.ticked) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.s1());
            p.drawRoundedRect(box, 4, 4);
            ds::drawIcon(p, box, QStringLiteral("check"), 11, t.onPrimary());
        } else {
            p.setPen(QPen(t.idlePinBorder(), 1.2));
            p.setBrush(Qt::NoBrush);
            // Inset by half the 1.2 pen width, so the outline stays inside the 14 × 14 box.
            p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
        }
        x += 14 + 8;
    } else if (m_options.mark == Mark::tick) {
        if (m_options.ticked)
            ds::drawIcon(p, QRectF(x, mid - 7, 14, 14), QStringLiteral("check"), 14, t.strongInk());
        // The room is taken even when unticked, so labels line up across the rows of a menu.
        x += 14 + 8;
    }
    if (m_options.platform) {
        const QPixmap logo = PlatformVisuals::logo(*m_options.platform, 14, devicePixelRatioF());
        p.drawPixmap(QPointF(x, mid - 7), logo);
        x += 14 + 8;
    }
    const QRectF trailing = isHovered() ? trailingRect() : QRectF();
    // The label gives up its right end, with a gap of 8, only while the link shows.
    const qreal right = trailing.isEmpty() ? r.right() - 10 : trailing.left() - 8;
    ds::drawLine(p, QRectF(x, 0, right - x, r.height()), BriskoType::sans(500, m_options.textSize), text, m_label);
    if (!trailing.isEmpty())
        ds::drawLine(p, trailing, BriskoType::sans(600, 12), t.s1(), m_options.trailingLabel, Qt::AlignRight);
}
