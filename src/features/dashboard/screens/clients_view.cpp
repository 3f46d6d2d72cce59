/*
 * Shows clients as a grid of cards or as a list, in one widget that paints its items itself. One
 * index runs through painting, hit-testing, hover and keyboard: 0 to n - 1 are clients, and in the
 * grid n is the new-client tile. itemRectFor turns it into a rectangle, from which the height is
 * derived too. In the grid, the hovered card rises while the one just left sinks, each driven by
 * its own animation. Their shadows are painted by a sibling widget under the view, since a widget
 * cannot paint outside itself; it has to be repositioned whenever the view moves, resizes or
 * appears.
 */
#include "src/features/dashboard/screens/clients_view.h"

#include "src/features/dashboard/screens/client_painters.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace org_home {

namespace {

// The animation is returned stopped and belongs to the owner, which deletes it. The caller
// connects its signals and starts it.
QVariantAnimation *hoverAnimation(QObject *owner, qreal from, qreal to)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ds::hoverMs);
    animation->setEasingCurve(ds::standardCurve());
    return animation;
}

qreal shadowReach(const QWidget *w)
{
    // The 2 extra pixels cover the card's rise of up to 1, which the shadow's own extent does not
    // include.
    return shadowExtent(WorkspaceTokens::pop(CampaignPalette::of(w))) + 2;
}

} // namespace

// A sibling stacked just under the view, larger than it by the shadow's reach on every side.
class ShadowUnderlay : public QWidget {
public:
    ShadowUnderlay(ClientsView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        // The underlay reaches past the view over its neighbours, so it must let mouse events
        // through and fill no background; otherwise it would block or cover widgets beneath that
        // margin.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Both widgets share a parent, so the difference of their positions converts the view's
        // coordinates to the underlay's.
        m_view->paintShadows(p, QPointF(m_view->pos() - pos()));
    }

private:
    ClientsView *m_view;
};

ClientsView::ClientsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("org-clients"));
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The number of columns depends on the width and sets the number of rows, so layouts have to
    // ask for a height per width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ds::repaintOnThemeChange(this);

    m_inAnimation = hoverAnimation(this, 0.0, 1.0);
    connect(m_inAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverIn = v.toReal();
        // repaintItem ignores -1, so a tick with nothing hovered does no harm.
        repaintItem(m_hovered);
    });
    m_outAnimation = hoverAnimation(this, 1.0, 0.0);
    connect(m_outAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverOut = v.toReal();
        repaintItem(m_fading);
    });
    // Qt emits finished when an animation runs to its end, not on stop(), so restarting the fade
    // in setHovered does not clear the new m_fading.
    connect(m_outAnimation, &QVariantAnimation::finished, this, [this] { m_fading = -1; });
    // Without a parent there is no sibling to paint on; paintGrid then lets the cards draw their
    // own shadows, cut off at the view's edge.
    if (parent) {
        m_underlay = new ShadowUnderlay(this, parent);
        m_underlay->hide();
    }
}

ClientsView::~ClientsView()
{
    delete m_underlay; // a sibling: it must not outlive the view it draws for
}

void ClientsView::setView(View view)
{
    if (m_view == view)
        return;
    m_view = view;
    // The same index means another place in the other layout, so hover is dropped until the mouse
    // next moves.
    m_hovered = m_fading = -1;
    relayout();
}

void ClientsView::setClients(const QList<Client> &clients)
{
    // Compared before the list is replaced. The height depends on the count and the width only, so
    // equal counts need just a repaint.
    const bool sameCount = clients.size() == m_clients.size();
    m_clients = clients;
    // An index equal to the size is the grid's new-client tile and stays valid: with 4 clients
    // left, 4 is kept and 5 is cleared.
    if (m_hovered > m_clients.size())
        m_hovered = -1;
    if (m_fading > m_clients.size())
        m_fading = -1;
    if (sameCount)
        update();
    else
        relayout();
}

void ClientsView::setClient(int index, const Client &client)
{
    if (index < 0 || index >= m_clients.size())
        return;
    m_clients[index] = client;
    // One client's data does not alter the geometry, so only its own rectangle is repainted.
    update(itemRect(index).toAlignedRect());
}

void ClientsView::relayout()
{
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    update();
    // The height may come out unchanged, for instance going from 4 to 5 clients in three columns.
    // No resize event then reaches placeUnderlay, so the shadows are refreshed here.
    if (m_underlay)
        m_underlay->update();
}

int ClientsView::columns() const
{
    return gridColumns(width());
}

bool ClientsView::showsWideList() const
{
    return m_view == View::list && listIsWide(width());
}

QRectF ClientsView::itemRectFor(int index, qreal width) const
{
    // The 1 on each side is the list's border. Row 2 starts at 1 + 34 + 2 × 52 = 139.
    if (m_view == View::list)
        return QRectF(1, 1 + kListHeaderHeight + index * kListRowHeight, width - 2, kListRowHeight);
    const int cols = gridColumns(width);
    // The gaps come off first and the rest is shared equally. In three columns, a width of 924
    // gives cards of (924 - 24) / 3 = 300, and index 4 lands in row 1, column 1, at x 312.
    const qreal cardW = (width - (cols - 1) * kGap) / cols;
    const qreal pitch = cardHeight() + kGap;
    const int row = index / cols;
    const int col = index % cols;
    // The tile keeps its own height, but row spacing is based on cards, so its top still lines up
    // with theirs.
    const qreal h = index == m_clients.size() ? kNewTileHeight : cardHeight();
    return QRectF(col * (cardW + kGap), row * pitch, cardW, h);
}

QRectF ClientsView::itemRect(int index) const
{
    return itemRectFor(index, width());
}

QRectF ClientsView::newTileRect() const
{
    return m_view == View::grid ? itemRect(int(m_clients.size())) : QRectF();
}

// In the grid the tile is the last item, so its row ends the view. With three columns and 6
// clients it stands alone and adds 150; with 7 it shares the row with a card, and the taller of
// the two counts. Without clients the height is 150.
qreal ClientsView::heightFor(qreal width) const
{
    if (m_view == View::list)
        return 2 + kListHeaderHeight + m_clients.size() * kListRowHeight;
    const QRectF last = itemRectFor(int(m_clients.size()), width); // the tile
    const int cols = gridColumns(width);
    const bool cardsInLastRow = m_clients.size() % cols != 0;
    return last.top() + std::max(kNewTileHeight, cardsInLastRow ? cardHeight() : 0.0);
}

int ClientsView::heightForWidth(int width) const
{
    return int(std::ceil(heightFor(width)));
}

QSize ClientsView::sizeHint() const
{
    // Before the first layout the width may be 0, so the height is worked out for the hinted 600.
    return QSize(600, heightForWidth(width() > 0 ? width() : 600));
}

int ClientsView::itemAt(const QPointF &point) const
{
    const int count = int(m_clients.size()) + (m_view == View::grid ? 1 : 0);
    if (m_view == View::list) {
        // Rows are equally high, so the index is computed: y 35 gives row 0 and y 87 gives row 1.
        // The header and the space below the last row give -1.
        const int index = int(std::floor((point.y() - 1 - kListHeaderHeight) / kListRowHeight));
        return point.y() >= 1 + kListHeaderHeight && index >= 0 && index < m_clients.size() ? index : -1;
    }
    for (int i = 0; i < count; ++i) {
        // This tests the resting rectangles, not the raised ones, so a card's rise cannot move it
        // out from under the pointer. A point in a gap gives -1.
        if (itemRect(i).contains(point))
            return i;
    }
    return -1;
}

QRect ClientsView::dirtyRect(int index) const
{
    const QRectF item = itemRect(index);
    if (m_view == View::list)
        return item.toAlignedRect();
    const qreal reach = shadowReach(this);
    // A raised card also paints above and around its box, so the area grows by the shadow's reach;
    // without it, remains would be left when the card sinks.
    return item.adjusted(-reach, -reach, reach, reach).toAlignedRect();
}

void ClientsView::repaintItem(int index)
{
    if (index < 0)
        return;
    update(dirtyRect(index));
    if (m_underlay && m_view == View::grid) {
        // The underlay needs the same area repainted, shifted into its own coordinates, or the
        // shadow would lag behind the card.
        const QPoint offset = pos() - m_underlay->pos();
        m_underlay->update(dirtyRect(index).translated(offset));
    }
}

void ClientsView::paintShadows(QPainter &p, const QPointF &origin) const
{
    if (m_view != View::grid)
        return;
    const CampaignPalette palette = CampaignPalette::of(this);
    for (int i : {m_fading, m_hovered}) {
        // The hovered card comes second so that its shadow lies over the fading one. The
        // new-client tile is left out, having no shadow.
        if (i >= 0 && i < m_clients.size())
            paintCardShadow(p, itemRect(i).translated(origin), liftOf(i), palette);
    }
}

void ClientsView::placeUnderlay()
{
    if (!m_underlay)
        return;
    // Rounded up, so the underlay's whole-pixel margin is never smaller than the shadow's reach.
    const int reach = int(std::ceil(shadowReach(this)));
    m_underlay->setGeometry(geometry().adjusted(-reach, -reach, reach, reach));
    m_underlay->stackUnder(this);
    // A sibling is not shown or hidden along with the view, so its visibility is copied here and
    // cleared in hideEvent.
    m_underlay->setVisible(isVisible());
    m_underlay->update();
}

void ClientsView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeUnderlay();
}

void ClientsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeUnderlay();
}

void ClientsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_underlay)
        m_underlay->hide();
}

qreal ClientsView::liftOf(int index) const
{
    // An index can be both hovered and fading when the pointer returns to a card that is still
    // sinking; the hovered value then wins.
    if (index == m_hovered)
        return m_hoverIn;
    if (index == m_fading)
        return m_hoverOut;
    return 0;
}

void ClientsView::setHovered(int index)
{
    if (index == m_hovered)
        return;
    // List rows do not rise, so no animation runs: the old and the new row are repainted at once.
    if (m_view == View::list) {
        const int before = m_hovered;
        m_hovered = index;
        if (before >= 0)
            update(dirtyRect(before));
        if (index >= 0)
            update(dirtyRect(index));
    } else {
        if (m_hovered >= 0) {
            // Only one card can fade at a time. An earlier one is replaced here and drops to lift
            // 0, so it gets a last repaint, or it would stay drawn half raised.
            if (m_fading != m_hovered)
                repaintItem(m_fading);
            m_fading = m_hovered;
            m_outAnimation->stop();
            // The fade starts from the lift reached so far, so a card left at 0.4 sinks from 0.4
            // instead of jumping to 1. This must come before m_hoverIn is reset below.
            m_outAnimation->setStartValue(m_hoverIn);
            m_outAnimation->start();
        }
        m_hovered = index;
        m_hoverIn = 0;
        m_inAnimation->stop();
        if (index >= 0)
            m_inAnimation->start();
    }
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ClientsView::paintEvent(QPaintEvent *event)
{
    ++m_paints;
    m_lastPainted = 0;
    QPainter p(this);
    if (m_view == View::grid)
        paintGrid(p, event->rect());
    else
        paintList(p, event->rect());
    m_paintedTotal += m_lastPainted;
    // The cursor may lie past the end after a change of clients or view, so it is checked before
    // use. The ring is painted last, over the items.
    if (hasFocus() && m_cursor >= 0 && m_cursor < itemCount()) {
        const qreal radius = m_view == View::grid ? kCardRadius : 6;
        item_keys::paintFocusRing(p, itemRect(m_cursor).adjusted(1, 1, -1, -1), radius, this);
    }
}

int ClientsView::itemCount() const
{
    return int(m_clients.size()) + (m_view == View::grid ? 1 : 0);
}

QRectF ClientsView::cursorRect() const
{
    return m_cursor >= 0 && m_cursor < itemCount() ? itemRect(m_cursor) : QRectF();
}

void ClientsView::activate(int index)
{
    // Clicks and keys both end here. An index of -1, as from a click in a gap, matches neither
    // branch and does nothing.
    if (index >= 0 && index < m_clients.size())
        emit openRequested(m_clients.at(index).project.id);
    else if (index == m_clients.size() && m_view == View::grid)
        emit newClientRequested();
}

// One Tab stop for every card: the arrows move the keyboard's card (by rows in the grid), Return
// or Space opens it as a click does.
bool ClientsView::handleKey(QKeyEvent *event)
{
    if (item_keys::actionOf(event) == item_keys::Action::open) {
        // A held key is consumed but not acted on, so it opens the client once.
        if (!event->isAutoRepeat())
            activate(m_cursor);
        return true;
    }
    const int columns = m_view == View::grid ? this->columns() : 1;
    const int next = item_keys::moveCursor(m_cursor, itemCount(), columns, event->key());
    if (next == m_cursor || next < 0) {
        const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up
            || event->key() == Qt::Key_Down || event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
        return arrow; // at an edge the key stops here rather than scrolling the page
    }
    // The old item is repainted before the cursor changes and the new one after, which removes the
    // ring from one and draws it on the other.
    repaintItem(m_cursor);
    m_cursor = next;
    repaintItem(m_cursor);
    item_keys::reveal(this, cursorRect().toAlignedRect());
    return true;
}

void ClientsView::paintGrid(QPainter &p, const QRect &exposed)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QColor hairline = palette.hairline();
    const QColor hoverBorder = WorkspaceTokens::hoverBorder(palette);
    const qreal reach = shadowExtent(WorkspaceTokens::pop(palette)) + 2;
    // Lifted cards last, so their shadows fall over their neighbours.
    QList<int> order;
    for (int i = 0; i <= m_clients.size(); ++i) {
        if (i != m_hovered && i != m_fading)
            order.append(i);
    }
    for (int i : {m_fading, m_hovered}) {
        if (i >= 0 && i <= m_clients.size())
            order.append(i);
    }
    for (int i : order) {
        const QRectF box = itemRect(i);
        const qreal lift = liftOf(i);
        // A raised card is tested with its shadow's reach, because the exposed area may touch only
        // the shadow or the raised edge.
        const QRectF reachBox = lift > 0 ? box.adjusted(-reach, -reach, reach, reach) : box;
        if (!reachBox.intersects(exposed))
            continue;
        ++m_lastPainted;
        if (i == m_clients.size()) {
            paintNewTile(p, box, lift, palette);
            continue;
        }
        CardState state;
        state.lift = lift;
        state.border = ThemeTokens::lerp(hairline, hoverBorder, lift);
        // With an underlay the shadow is already drawn beneath the view; painting it here too
        // would double it.
        state.shadow = !m_underlay;
        paintCard(p, box, m_clients.at(i), state, palette);
    }
}

/*  The list: a rounded box, clipped to its corners.
 *  ┌ Client ─── Health ── Spend · 30d ── ROAS ─ [Trend ─ Platforms] ─ Needs you ┐  34, hairline below
 *  │ [av] Name   (● pill)        $1.2k   2.10×   ╱╲_╱    [m][g]      note  [badge] │  52 each
 *  └──────────────────────────────────────────────────────────────────────────────┘
 */
void ClientsView::paintList(QPainter &p, const QRect &exposed)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, kCardRadius, kCardRadius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Rows and hover fills are plain rectangles, so the clip rounds them off at the list's
    // corners.
    p.setClipPath(clip);
    p.fillRect(exposed, palette.surface());
    const QRectF header(1, 1, width() - 2, kListHeaderHeight);
    if (header.intersects(exposed))
        paintListHeader(p, header, palette);
    // Jumps straight to the first exposed row: an exposed top of 200 gives (200 - 35) / 52, so row
    // 3, which spans 191 to 243. Above the rows the result is held at 0.
    const int first = std::max(0, int((exposed.top() - 1 - kListHeaderHeight) / kListRowHeight));
    for (int i = first; i < m_clients.size(); ++i) {
        const QRectF row = itemRect(i);
        if (row.top() > exposed.bottom())
            break;
        if (!row.intersects(exposed))
            continue;
        ++m_lastPainted;
        paintListRow(p, row, m_clients.at(i), i == m_hovered, palette);
    }
    // The clip ends before the outline is drawn, since it follows the same path and would cut away
    // the outer half of the stroke.
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.hairline(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, kCardRadius, kCardRadius);
    p.restore();
}

void ClientsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height follows the width at once, so a later layout pass never moves the cards.
    const int wanted = heightForWidth(width());
    // setFixedHeight can bring another resize event; by then both heights match, so this test ends
    // the recursion. The minimum height is checked too, because a layout may have given the right
    // height without it being fixed.
    if (height() != wanted || minimumHeight() != wanted)
        setFixedHeight(wanted);
    placeUnderlay();
}

void ClientsView::mouseMoveEvent(QMouseEvent *event)
{
    // Runs on each mouse move, but setHovered returns at once while the pointer stays on the same
    // item.
    setHovered(itemAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ClientsView::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void ClientsView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    activate(itemAt(event->position()));
}

bool ClientsView::event(QEvent *event)
{
    // A key that handleKey declines goes on to QWidget::event, which handles Tab among others.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Brings a cursor left over from another view or count back into range: with 5 clients, 5
        // (the grid's tile) becomes 4 in the list. In an empty list it is 0, which cursorRect
        // answers with an empty rectangle.
        m_cursor = std::clamp(m_cursor, 0, std::max(0, itemCount() - 1));
        repaintItem(m_cursor);
        if (event->type() == QEvent::FocusIn)
            item_keys::reveal(this, cursorRect().toAlignedRect());
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = itemAt(help->pos());
        if (index >= 0 && index < m_clients.size()) {
            const Client &client = m_clients.at(index);
            const bool list = m_view == View::list;
            // A narrow list paints no logos, so there is nothing to hit there.
            if (!list || showsWideList()) {
                const QRectF box = itemRect(index);
                const QPointF origin = list ? rowLogosOrigin(box) : cardLogosOrigin(box);
                // The gaps of 5 and 4 must match those paintListRow and paintCard pass to
                // paintLogos, or the tested rectangles drift from the painted logos.
                const QList<QRectF> logos = logoRects(origin, int(client.platforms.size()), list ? 5 : 4);
                for (int i = 0; i < logos.size(); ++i) {
                    if (logos.at(i).contains(help->pos())) {
                        QToolTip::showText(help->globalPos(), label(client.platforms.at(i)), this);
                        return true;
                    }
                }
            }
        }
        // Away from a logo, a tooltip still showing is removed and the event is left unaccepted,
        // the usual Qt way to say there is no help here.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace org_home
