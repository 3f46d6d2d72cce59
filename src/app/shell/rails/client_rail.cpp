/*
 * Draws the sidebar of clients and their chats by hand in one widget, set in a scroll area with
 * the organisation selector and sections above and a footer below. A change in the shell, the chat
 * rail controller or the scope reaches ClientRail::refresh, which has the list rebuild its rows.
 * Painting, hit testing and the keyboard cursor read those rows and their tops by index, so the
 * two lists must stay in step. Clicks and keys act on the controllers, whose change signals come
 * back through refresh. Hover, press, fades and the open menu are tied to row keys, because
 * indexes do not outlast a rebuild.
 */
#include "src/app/shell/rails/client_rail.h"

#include "src/core/text/bidi_isolate.h"
#include "src/app/shell/rails/chat_menu.h"
#include "src/app/shell/rails/rail_parts.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/features/agent/services/chat_service.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include "cloud/cloud_error.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadX = 8;          // the rows' inset from the rail's sides
constexpr qreal kSlot = 22;         // the trailing slot and the tiny buttons
constexpr qreal kSlotInset = 4;
// syncAnimations drops a fade after this time and paintChat divides by it to get the progress, so
// both have to use the one value.
constexpr int kTitleFadeMs = 280;

} // namespace

namespace rails {

TextStyle titleStyle(bool strong)
{
    return BriskoType::sans(strong ? 600 : 500, 13);
}

// Centred vertically and 4 pixels in from the right: a 30-high box with its top at 100 and its
// right edge at 192 gives a 22-pixel square at (166, 104). Painting and hit testing both start
// from this rectangle, so a button is clicked where it is drawn.
QRectF trailingSlot(const QRectF &box)
{
    return QRectF(box.right() - kSlotInset - kSlot, box.top() + (box.height() - kSlot) / 2, kSlot, kSlot);
}

// The agent tab counts only while the dock is open; a closed dock still set to that tab shows no
// chat. The answer decides the selection fill and whether the selected chat is marked read.
bool isShowing(const ShellController &shell)
{
    return shell.section() == ShellSection::session || (shell.dockOpen() && shell.dockTab() == DockTab::agent);
}

// Both factories capture `deps` by value, so they can still run after this call has returned and
// its argument is gone.
void install(ShellRegistry &registry, RailDeps deps)
{
    registry.setSlot(ShellRegistry::Slot::clientRail, [deps](ShellScope &scope, QWidget *parent) -> QWidget * {
        return new ClientRail(scope, deps, parent);
    });
    registry.setSlot(ShellRegistry::Slot::sectionRail, [deps](ShellScope &scope, QWidget *parent) -> QWidget * {
        return new SectionRail({scope.context().shell, scope.context().theme, deps.pending, deps.openMobileApp}, parent);
    });
}

} // namespace rails

// ---------------------------------------------------------------------------------------------
// The rail list.

RailList::RailList(ShellScope &scope, RailDeps deps, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_deps(std::move(deps))
{
    // Without tracking, Qt sends move events only while a button is held, and the hover state
    // would never follow the pointer.
    setMouseTracking(true);
    setObjectName(QStringLiteral("rail-list"));
    setAccessibleName(QStringLiteral("Clients and chats"));
    setFocusPolicy(Qt::TabFocus);
    // The cursor is handed no rows, only these callbacks, which look up m_items and m_tops at the
    // moment they run. That is why rebuild has to tell it when the rows change.
    m_keys = new item_keys::ListCursor(
        this, {.count = [this] { return int(m_items.size()); },
               // A chat by its id: the keyboard stays on it as it moves under "Pinned" and back.
               .key = [this](int row) {
                   const RailItem &item = m_items[row];
                   return item.kind == RailItem::Kind::chat ? item.chat.id : item.key;
               },
               .rowRect = [this](int row) { return rowBox(row).toAlignedRect(); },
               .isStop = [this](int row) { return isKeyStop(m_items[row]); },
               .start = [this] {
                   // The selected client.
                   for (int i = 0; i < m_items.size(); ++i)
                       if (m_items[i].kind == RailItem::Kind::client && m_items[i].selected)
                           return i;
                   return -1;
               },
               .activate = [this](int row) {
                   // On a client's "New chat" (reached by Right), Return or Space starts a chat.
                   if (m_keyPart == Part::newChat && m_items[row].kind == RailItem::Kind::client) {
                       newChat(m_items[row].project);
                       return;
                   }
                   activateRow(row);
               },
               .menu = [this](int row) {
                   // As a secondary click: a chat's menu, or the question that deletes a client.
                   const RailItem &item = m_items[row];
                   if (item.kind == RailItem::Kind::chat)
                       showMenu(item);
                   else if (item.kind == RailItem::Kind::client)
                       confirmDeleteProject(item.project);
               },
               .expand = [this](int row, bool open) {
                   // A client's group opens to the right and closes to the left. Right on an open
                   // client goes on to its "New chat" button, Left comes back to the row.
                   const RailItem &item = m_items[row];
                   if (item.kind != RailItem::Kind::client)
                       return;
                   // The highlighted part moves first, and only when it has nowhere to move does
                   // the group open or close. On a closed client Right finds the part already at
                   // body and opens the group; the next Right moves to "New chat"; a third does
                   // nothing. Left then returns to the row, and a second Left closes the group.
                   const Part part = open && item.open ? Part::newChat : Part::body;
                   if (part != m_keyPart) {
                       m_keyPart = part;
                       update();
                       return;
                   }
                   if (item.open != open)
                       m_scope.chatRail().setOpen(item.project.id, open);
               },
               .moved = [this](int) { m_keyPart = Part::body; }});
    // One clock times the title fades and the turning of the running marks; a fade keeps the
    // reading at which it began.
    m_clock.start();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(16);
    // Expired fades are dropped before the repaint, so the last frame shows the new title alone.
    // The same call may stop this ticker, and the update after it still draws that final state.
    connect(m_ticker, &QTimer::timeout, this, [this] {
        syncAnimations();
        update();
    });
    ds::repaintOnThemeChange(this);
}

RailList::~RailList()
{
    // The menu lies over the whole window rather than inside the list, so it is taken down here
    // together with the list whose row opened it. dropRenameField has already run once when
    // ClientRail is being destroyed, so it has to bear a second call.
    delete m_menu;
    dropRenameField();
}

QSize RailList::sizeHint() const
{
    return {200, int(std::ceil(m_height))};
}

// Replaces the rows and then brings what hangs on them up to date: title fades, the menu,
// positions, the keyboard cursor, the rename field and the ticker, in that order.
void RailList::rebuild()
{
    ShellController &shell = m_scope.context().shell;
    ChatRailController &rail = m_scope.chatRail();
    m_items = rail_items::build(m_scope.projects(), shell.projectId(), rail);

    // Titles that changed cross-fade.
    QSet<QString> seen;
    for (const RailItem &item : std::as_const(m_items)) {
        if (item.kind != RailItem::Kind::chat)
            continue;
        seen.insert(item.key);
        const auto it = m_titles.constFind(item.key);
        // A chat seen for the first time has no earlier title and appears without a fade. While
        // the list is hidden a new title is only recorded, so no old change plays when the list is
        // shown again.
        if (it != m_titles.cend() && *it != item.chat.title && isVisible())
            m_fades.insert(item.key, Fade{*it, m_clock.elapsed()});
        // Stored after the comparison, since the fade above needs the old title that this
        // overwrites.
        m_titles.insert(item.key, item.chat.title);
    }
    // Titles of chats that left the list are forgotten, so one that returns counts as new and does
    // not fade from what it was once called. erase hands back the next entry, hence no increment
    // on that branch.
    for (auto it = m_titles.begin(); it != m_titles.end();) {
        if (seen.contains(it.key()))
            ++it;
        else
            it = m_titles.erase(it);
    }
    // A menu whose chat left the list goes with it.
    if (m_menu && !seen.contains(m_menuKey))
        hideMenu();
    // Positions come before the cursor and the rename field: rowBox reads m_tops by index, and
    // until this call m_tops still describes the previous rows.
    relayout();
    m_keys->rowsChanged();
    placeRenameField();
    syncAnimations();
    update();
}

// Stacks the rows from 4 pixels down and leaves 8 below the last. Heights of 28 and 34 give tops
// of 4 and 32 and a total of 74; with no rows the total is 12.
void RailList::relayout()
{
    m_tops.clear();
    qreal y = 4;
    for (const RailItem &item : std::as_const(m_items)) {
        m_tops << y;
        y += item.height;
    }
    m_height = y + 8;
    // The scroll area resizes the list to its viewport but not below this minimum, so a long list
    // scrolls instead of being squeezed.
    setMinimumHeight(int(std::ceil(m_height)));
    updateGeometry();
}

// The visible box of a row, inset at both sides. A chat's box is 30 high whatever its item.height,
// and the remainder is space between rows. The index must be valid and relayout must have run
// since m_items last changed.
QRectF RailList::rowBox(int index) const
{
    const RailItem &item = m_items[index];
    const qreal h = item.kind == RailItem::Kind::chat ? 30 : item.height;
    return QRectF(kPadX, m_tops[index], width() - 2 * kPadX, h);
}

QRectF RailList::itemRect(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].key == key)
            return rowBox(i);
    // An unknown key gives an empty rectangle, which partRect passes on, so callers need to test
    // for it.
    return {};
}

QRectF RailList::partRect(const QString &key, Part part) const
{
    const QRectF box = itemRect(key);
    if (box.isEmpty())
        return {};
    const QRectF slot = rails::trailingSlot(box);
    switch (part) {
    case Part::newClient:
    case Part::newChat:
    case Part::more:
        return slot;
    case Part::toggle:
        // One slot and a 2-pixel gap to the left: with the trailing slot at x 166 the toggle
        // starts at 142. hitAt and paintClient work out the same offset themselves, so a change
        // here has to be made there too.
        return slot.translated(-kSlot - 2, 0);
    case Part::body:
        return box;
    }
    return box;
}

// Finds the row by its full height first and then the part inside its box. The part tells where
// the pointer is, not what is painted there: on a client that is not hovered, the place of "New
// chat" may be showing a mark.
RailList::Hit RailList::hitAt(const QPointF &pos) const
{
    Hit hit;
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF box = rowBox(i);
        if (pos.y() < m_tops[i] || pos.y() >= m_tops[i] + m_items[i].height)
            continue;
        // Inside the row's band but outside its box, in the side padding or the space below a
        // chat, counts as no row. No other band can hold this y, so the search ends here.
        if (!box.contains(pos))
            return hit;
        hit.index = i;
        const RailItem &item = m_items[i];
        const QRectF slot = rails::trailingSlot(box);
        if (item.kind == RailItem::Kind::header && item.newClientButton && slot.contains(pos))
            hit.part = Part::newClient;
        else if (item.kind == RailItem::Kind::client && slot.contains(pos))
            hit.part = Part::newChat;
        else if (item.kind == RailItem::Kind::client && slot.translated(-kSlot - 2, 0).contains(pos))
            hit.part = Part::toggle;
        else if (item.kind == RailItem::Kind::chat && slot.contains(pos))
            hit.part = Part::more;
        return hit;
    }
    return hit;
}

// Decides whether the 16 ms ticker is needed: while a title fades or a row's mark is running, and
// only if the list is visible. An idle rail therefore causes no repaints of its own.
void RailList::syncAnimations()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_fades.begin(); it != m_fades.end();) {
        if (now - it->start >= kTitleFadeMs)
            it = m_fades.erase(it);
        else
            ++it;
    }
    bool running = !m_fades.isEmpty();
    for (const RailItem &item : std::as_const(m_items))
        running = running || item.mark == RailMark::running;
    // Started only when it is idle, because starting an active QTimer begins its interval afresh,
    // and frequent rebuilds could keep putting off the tick.
    if (running && isVisible() && !m_ticker->isActive())
        m_ticker->start();
    else if ((!running || !isVisible()) && m_ticker->isActive())
        m_ticker->stop();
}

void RailList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes the boxes but not the tops, so the rows need no new layout and only the
    // field, a real widget, has to be moved.
    placeRenameField();
}

// --- painting

void RailList::paintEvent(QPaintEvent *event)
{
    const Theme &theme = AppTheme::of(this);
    const RailColors colors = RailColors::of(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = QRectF(event->rect());
    for (int i = 0; i < m_items.size(); ++i) {
        const RailItem &item = m_items[i];
        // Tested with the full width and height of the row, not its box, against the area to be
        // repainted; rows scrolled out of sight cost next to nothing.
        const QRectF full(0, m_tops[i], width(), item.height);
        if (!full.intersects(dirty))
            continue;
        const QRectF box = rowBox(i);
        switch (item.kind) {
        case RailItem::Kind::header: paintHeader(p, item, box, colors, theme); break;
        case RailItem::Kind::client: paintClient(p, item, box, colors, theme); break;
        case RailItem::Kind::chat: paintChat(p, item, box, colors, theme); break;
        case RailItem::Kind::note:
            ds::drawLine(p, box.adjusted(item.indent, 0, -4, 0), theme.text.bodySmall, colors.tx3, item.text);
            break;
        case RailItem::Kind::showMore: {
            const bool hovered = m_hoverKey == item.key;
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors.hoverFill);
                p.drawRoundedRect(box, 7, 7);
            }
            ds::drawLine(p, box.adjusted(27, 0, -4, 0), BriskoType::sans(500, 12.5), hovered ? colors.secondary : colors.tx3,
                         item.text);
            break;
        }
        case RailItem::Kind::gap: break;
        }
    }
    // Drawn after the rows so that no fill covers the ring. It goes round the "New chat" button
    // when Right has moved the keyboard there, otherwise round the row.
    if (const int index = m_keys->ringRow(); index >= 0) {
        if (m_keyPart == Part::newChat && m_items[index].kind == RailItem::Kind::client)
            item_keys::paintFocusRing(p, partRect(m_items[index].key, Part::newChat), 6, this);
        else
            item_keys::paintFocusRing(p, rowBox(index).adjusted(1, 1, -1, -1), 7, this);
    }
    if (m_rename) {
        // The rename field's frame: a 2-pixel accent border, radius 6, in every state.
        const QRectF field = m_rename->property("railBorder").toRectF();
        // A pen is centred on its path, so the frame is drawn 1 pixel in, half the pen's width, to
        // keep the border inside the rectangle.
        p.setPen(QPen(colors.accent, 2));
        p.setBrush(theme.scheme.surface);
        p.drawRoundedRect(field.adjusted(1, 1, -1, -1), 6, 6);
    }
}

void RailList::paintHeader(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &t)
{
    // The text ends 30 pixels before the right edge and the slot begins 26 before it, which leaves
    // 4 pixels between heading and button.
    ds::drawLine(p, box.adjusted(10, 0, -kSlot - 8, 0), BriskoType::eyebrow(t.brightness), c.tx3, item.text);
    if (item.newClientButton) {
        const bool hot = m_hoverKey == item.key && m_hoverPart == Part::newClient;
        rail_paint::paintTinyButton(p, rails::trailingSlot(box), QStringLiteral("plus"), hot, c);
    }
}

void RailList::paintClient(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &)
{
    // The row's buttons show while the pointer or the keyboard is on it.
    const bool keys = hasFocus() && keyboardKey() == item.key;
    const bool hovered = m_hoverKey == item.key || keys;
    // [10][dot 7][10][name ........][mark | toggle, new chat][4]
    QColor fill = Qt::transparent;
    // A selected client whose group is open gets no selection fill and is told apart by its solid
    // dot and bolder name. It can still take the hover fill.
    if (item.selected && !item.open)
        fill = c.selectionFill;
    else if (m_hoverKey == item.key)
        fill = c.hoverFill;
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 7, 7);
    }
    const QPointF dot(box.left() + 10 + 3.5, box.center().y());
    if (item.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        p.drawEllipse(dot, 3.5, 3.5);
    } else {
        // The ring's radius of 2.9 plus half of its 1.2 pen comes to 3.5, the same outer size as
        // the solid dot.
        p.setPen(QPen(c.tx3, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot, 2.9, 2.9);
    }
    const QRectF slot = rails::trailingSlot(box);
    // The name makes room for what is drawn at the right. With the box ending at 192 and the slot
    // starting at 166, it stops at 138 beside the two buttons, at 164 beside a mark and at 184
    // when there is neither.
    const qreal nameRight = hovered ? slot.left() - kSlot - 6 : (item.mark != RailMark::idle ? slot.left() - 2 : box.right() - 8);
    ds::drawLine(p, QRectF(box.left() + 27, box.top(), nameRight - box.left() - 27, box.height()),
                 BriskoType::sans(item.selected ? 700 : 500, 13.5), c.ink, item.project.name);
    if (hovered) {
        rail_paint::paintTinyButton(p, slot.translated(-kSlot - 2, 0),
                                    item.open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                    m_hoverPart == Part::toggle, c);
        rail_paint::paintTinyButton(p, slot, QStringLiteral("plus"),
                                    (m_hoverKey == item.key && m_hoverPart == Part::newChat) || (keys && m_keyPart == Part::newChat), c);
    } else if (!item.open) {
        // One turn takes 900 ms: at 1125 ms on the clock the remainder is 225 and the angle 90
        // degrees. An open client shows no mark here, as its chats paint their own.
        rail_paint::paintMark(p, slot, item.mark, c, (m_clock.elapsed() % 900) * 360.0 / 900);
    }
}

void RailList::paintChat(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &)
{
    const ShellController &shell = m_scope.context().shell;
    const bool selected = shell.sessionId() == item.chat.id;
    // The selected chat is filled only while it can be seen; with another section showing and the
    // dock closed it looks like the other rows.
    const bool onScreen = selected && rails::isShowing(shell);
    const bool unread = item.mark == RailMark::unread;
    const bool menuOpen = m_menu && m_menuKey == item.key;
    // An open menu keeps its row lit although the pointer has left the row for the menu.
    const bool hot = m_hoverKey == item.key || menuOpen;
    const bool renaming = m_scope.chatRail().renamingChatId() == item.chat.id;

    QColor fill = Qt::transparent;
    if (onScreen)
        fill = c.selectionFill;
    else if (hot)
        fill = c.hoverFill;
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 7, 7);
    }
    // A pinned title starts 28 pixels into the box, after 10 of space, the 12-pixel pin and a gap
    // of 6; other titles start at 27.
    qreal left = box.left() + (item.pinnedGroup ? 10 : 27);
    if (item.pinnedGroup) {
        ds::drawIcon(p, QRectF(left, box.top(), 12, box.height()), QStringLiteral("pin"), 12, c.tx3);
        left += 12 + 6;
    }
    const QRectF slot = rails::trailingSlot(box);
    // The area runs on beneath the trailing slot on purpose: paintTitle fades the text out there
    // instead of cutting it short.
    const QRectF titleArea(left, box.top(), slot.right() - left, box.height());
    // A row being renamed paints no title, button or mark, since the rename field stands in their
    // place.
    if (!renaming) {
        const bool strong = unread || onScreen;
        const auto fade = m_fades.constFind(item.key);
        if (fade != m_fades.cend()) {
            // Clamped because a fade can outlive its 280 ms until the next tick removes it. At 70
            // ms t is 0.25; the old title is painted at 1 - eased and the new one at eased, so the
            // two opacities add up to 1.
            const qreal t = std::clamp<qreal>(qreal(m_clock.elapsed() - fade->start) / kTitleFadeMs, 0, 1);
            const qreal eased = ds::cubic(0.16, 1, 0.3, 1).valueForProgress(t);
            paintTitle(p, titleArea, item, fade->from, 1 - eased, c, strong);
            paintTitle(p, titleArea, item, item.chat.title, eased, c, strong);
        } else {
            paintTitle(p, titleArea, item, item.chat.title, 1, c, strong);
        }
    }
    if (hot && !renaming)
        rail_paint::paintTinyButton(p, slot, QStringLiteral("ellipsis"), menuOpen || m_hoverPart == Part::more, c);
    else if (!renaming)
        rail_paint::paintMark(p, slot, item.mark, c, (m_clock.elapsed() % 900) * 360.0 / 900);
}

void RailList::paintTitle(QPainter &p, const QRectF &area, const RailItem &item, const QString &title, qreal opacity,
                          const RailColors &c, bool strong)
{
    // Nothing would be seen at zero opacity, and an area without width, as in a very narrow rail,
    // would make an image that cannot be painted on.
    if (opacity <= 0 || area.width() <= 0)
        return;
    const ShellController &shell = m_scope.context().shell;
    const bool onScreen = shell.sessionId() == item.chat.id && rails::isShowing(shell);
    // During a fade `title` may be the old one, so a copy of the chat carries it and isUnnamed
    // judges the text being drawn, not the current title.
    Chat shown = item.chat;
    shown.title = title;
    QColor color = c.secondary;
    if (shown.isUnnamed())
        color = c.tx3;
    else if (onScreen || item.mark == RailMark::unread)
        color = c.ink;

    // One line, clipped, fading to nothing over the last 40 pixels under the trailing slot.
    const qreal dpr = devicePixelRatioF();
    // The text gets a layer of its own because the mask below erases whatever it covers; painted
    // straight onto the widget it would eat into the row's fill as well. The layer is sized in
    // device pixels: an area of 153 by 30 at a ratio of 1.5 becomes 230 by 45.
    QImage layer(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The braces end this painter before the layer is drawn onto the widget.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        const TextStyle style = rails::titleStyle(strong);
        QFont font = style.font();
        lp.setFont(font);
        const QFontMetricsF fm(font);
        // Centres the line by its ascent and descent: in a height of 30 with 12 and 4, the
        // baseline falls at 7 + 12 = 19.
        const qreal baseline = (area.height() - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
        lp.setPen(color);
        lp.drawText(QPointF(0, baseline), title);
        if (item.pinnedGroup) {
            // Measured with the title's own font before the switch to the lighter one, so the
            // client's name follows right after the title. The isolation keeps a right-to-left
            // name from reordering the separator and the title.
            const qreal x = fm.horizontalAdvance(title);
            QFont sub = BriskoType::sans(500, 13).font();
            lp.setFont(sub);
            lp.setPen(c.tx3);
            lp.drawText(QPointF(x, baseline), QStringLiteral(" · ") + bidi::isolate(item.project.name));
        }
        // DestinationIn keeps the text already drawn in proportion to the mask's alpha, so only
        // the opacity of the gradient counts and not its black.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, area.width(), 0);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(rail_paint::fadeStop(area.width()), Qt::black);
        mask.setColorAt(1, Qt::transparent);
        lp.fillRect(QRectF(0, 0, area.width(), area.height()), mask);
    }
    p.save();
    p.setOpacity(opacity);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

// --- pointer

void RailList::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    const QString key = hit.index >= 0 ? m_items[hit.index].key : QString();
    const Part part = hit.index >= 0 ? hit.part : Part::body;
    // Repaints only when the row or the part under the pointer changes, not at every pixel of
    // movement.
    if (key != m_hoverKey || part != m_hoverPart) {
        m_hoverKey = key;
        m_hoverPart = part;
        update();
    }
    // The hand cursor marks what a click acts on: a heading only at its plus button, notes and
    // gaps not at all.
    bool interactive = false;
    if (hit.index >= 0) {
        const RailItem::Kind kind = m_items[hit.index].kind;
        interactive = kind == RailItem::Kind::client || kind == RailItem::Kind::chat || kind == RailItem::Kind::showMore
            || part == Part::newClient;
    }
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void RailList::leaveEvent(QEvent *event)
{
    m_hoverKey.clear();
    m_hoverPart = Part::body;
    update();
    QWidget::leaveEvent(event);
}

void RailList::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    // Remembers the row by key, so the release still recognises it if the list was rebuilt in
    // between.
    m_pressKey = hit.index >= 0 ? m_items[hit.index].key : QString();
    if (hit.index < 0)
        return QWidget::mousePressEvent(event);
    // A copy, because what follows may lead to a rebuild that replaces m_items while the item is
    // still in use.
    const RailItem item = m_items[hit.index];
    if (event->button() == Qt::RightButton) {
        if (item.kind == RailItem::Kind::client)
            confirmDeleteProject(item.project);
        else if (item.kind == RailItem::Kind::chat)
            showMenu(item);
        // The secondary press has done its work; clearing the key keeps a left release that
        // follows from also counting as a click on the row.
        m_pressKey.clear();
    }
    event->accept();
}

void RailList::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    // Taken and cleared in one step, so none of the returns below leaves an old press behind.
    const QString pressed = std::exchange(m_pressKey, QString());
    // The release has to be on the row that was pressed. The part is not compared: where the
    // button is let go decides what happens.
    if (event->button() != Qt::LeftButton || hit.index < 0 || m_items[hit.index].key != pressed)
        return QWidget::mouseReleaseEvent(event);
    const RailItem item = m_items[hit.index];
    ChatRailController &rail = m_scope.chatRail();
    // The row's own buttons; anywhere else on it, what Return on the row does.
    if (item.kind == RailItem::Kind::header) {
        if (hit.part == Part::newClient)
            newProject();
    } else if (item.kind == RailItem::Kind::client && hit.part == Part::toggle) {
        rail.setOpen(item.project.id, !item.open);
    } else if (item.kind == RailItem::Kind::client && hit.part == Part::newChat) {
        newChat(item.project);
    } else if (item.kind == RailItem::Kind::chat && hit.part == Part::more) {
        if (rail.renamingChatId() != item.chat.id) // a tap on a row being renamed does nothing
            showMenu(item);
    } else {
        activateRow(hit.index);
    }
    event->accept();
}

// Follows what is painted at the position. A hovered client's slots hold buttons and name their
// action; otherwise the trailing slot of a closed client explains its mark. A chat's title is
// given in full, since the row may have clipped it.
QString RailList::tooltipAt(const QPoint &pos) const
{
    const Hit hit = hitAt(pos);
    if (hit.index < 0)
        return {};
    const RailItem &item = m_items[hit.index];
    switch (item.kind) {
    case RailItem::Kind::header:
        return hit.part == Part::newClient ? QStringLiteral("New client") : QString();
    case RailItem::Kind::client:
        if (m_hoverKey == item.key && hit.part == Part::toggle)
            return item.open ? QStringLiteral("Collapse") : QStringLiteral("Expand");
        if (m_hoverKey == item.key && hit.part == Part::newChat)
            return QStringLiteral("New chat");
        if (m_hoverKey != item.key && !item.open && hit.part == Part::newChat)
            return item.markTooltip;
        return {};
    case RailItem::Kind::chat:
        if (hit.part == Part::more) {
            if (m_hoverKey == item.key || (m_menu && m_menuKey == item.key))
                return QStringLiteral("More");
            return rail_paint::markTooltip(item.mark);
        }
        return item.chat.title;
    default:
        return {};
    }
}

// These are the rows for which activateRow has something to do; the keyboard passes over notes,
// gaps and headings without a button. A kind added to one switch needs its case in the other.
bool RailList::isKeyStop(const RailItem &item)
{
    switch (item.kind) {
    case RailItem::Kind::client:
    case RailItem::Kind::chat:
    case RailItem::Kind::showMore: return true;
    case RailItem::Kind::header: return item.newClientButton;
    default: return false;
    }
}

// Empty when the cursor is on no row, so the result has to be compared with a row's key and never
// used as an index.
QString RailList::keyboardKey() const
{
    const int index = m_keys->current();
    return index >= 0 ? m_items[index].key : QString();
}

// What a tap on the row's title does; on the clients' heading, its "New client" button.
void RailList::activateRow(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Copied for the same reason as in the mouse handlers: opening a group or toggling "show all"
    // can signal a change and rebuild the rows before the call returns.
    const RailItem item = m_items[index];
    ChatRailController &rail = m_scope.chatRail();
    switch (item.kind) {
    case RailItem::Kind::header:
        if (item.newClientButton)
            newProject();
        break;
    case RailItem::Kind::client:
        tapClient(item);
        break;
    case RailItem::Kind::chat:
        if (rail.renamingChatId() != item.chat.id)
            openChat(item);
        break;
    case RailItem::Kind::showMore:
        rail.toggleShowAll(item.project.id);
        break;
    default:
        break;
    }
}

bool RailList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = tooltipAt(help->pos());
        // One widget serves many rows, so a tip left from a neighbouring row has to be hidden
        // explicitly when the pointer is over a place without one.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------

ClientRail::ClientRail(ShellScope &scope, RailDeps deps, QWidget *parent)
    : QWidget(parent), m_scope(scope)
    , m_services{scope.context().shell, scope.context().theme, deps.pending, deps.openMobileApp}
{
    setObjectName(QStringLiteral("client-rail"));
    auto *column = new QVBoxLayout(this);
    // The 1-pixel right margin keeps the children off the dividing line that paintEvent draws
    // there.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    m_selector = new OrganisationSelector(scope, this);
    column->addWidget(m_selector);
    m_sections = new SectionList(m_services, this);
    column->addWidget(m_sections);
    column->addWidget(new RailDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A click in the list (a row's "…", a chat) leaves the keyboard where it was, so that it
    // goes back there when the menu it opens closes.
    m_scroll->setFocusPolicy(Qt::TabFocus);
    m_list = new RailList(scope, deps, m_scroll);
    m_list->setAutoFillBackground(false);
    m_scroll->setWidget(m_list);
    // Only the list has a stretch factor, so it takes the spare height while the parts above and
    // below keep theirs.
    column->addWidget(m_scroll, 1);
    column->addWidget(new RailDivider(this));
    m_footer = new RailFooter(scope, m_services, this);
    column->addWidget(m_footer);

    // Three sources share one handler, and a single action may set off more than one of them;
    // refresh therefore has to stand being run repeatedly.
    connect(&scope.context().shell, &ShellController::changed, this, &ClientRail::refresh);
    connect(&scope.chatRail(), &ChatRailController::changed, this, &ClientRail::refresh);
    connect(&scope, &ShellScope::changed, this, &ClientRail::refresh);
    ds::repaintOnThemeChange(this);
    // Last, because refresh uses the selector, the list and the footer, which must exist by then.
    refresh();
}

ClientRail::~ClientRail()
{
    // Closing or deleting the rail moves the keyboard out of an open rename field: that is no
    // commit, and what a commit tells would reach a rail half gone.
    m_list->dropRenameField();
}

void ClientRail::refresh()
{
    keepSelectionRead();
    m_list->rebuild();
    // The casts hold because the constructor assigns exactly these types to the two members.
    static_cast<OrganisationSelector *>(m_selector)->refresh();
    static_cast<RailFooter *>(m_footer)->refresh();
}

// Marks the chat on screen as read, so that it does not stay unread while the user is looking at
// it. The flag folds several refreshes within one turn into a single timer.
void ClientRail::keepSelectionRead()
{
    const ShellController &shell = m_scope.context().shell;
    if (!shell.projectId() || !shell.sessionId() || !rails::isShowing(shell) || m_readScheduled)
        return;
    // After this turn, so that no controller notifies while the rail is built.
    m_readScheduled = true;
    // With `this` as context the timer does not fire once the rail is gone.
    QTimer::singleShot(0, this, [this] {
        // Reset before the early returns, or one of them would block later attempts for good.
        m_readScheduled = false;
        const ShellController &shell = m_scope.context().shell;
        // Asked again because the selection or the visible section may have changed since the
        // timer was set.
        if (!shell.projectId() || !shell.sessionId() || !rails::isShowing(shell))
            return;
        ChatRailController &rail = m_scope.chatRail();
        const std::optional<QList<Chat>> chats = rail.chatsFor(*shell.projectId());
        // With no chats to search yet, nothing is marked; a later refresh schedules another try.
        if (!chats)
            return;
        for (const Chat &chat : *chats) {
            if (chat.id == *shell.sessionId()) {
                rail.markRead(*shell.projectId(), chat);
                return;
            }
        }
    });
}

void ClientRail::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.scheme.surfaceContainerLow);
    p.fillRect(QRect(width() - 1, 0, 1, height()), theme.scheme.outlineVariant);
}
