/*
 * Shows a chat's context menu as a card on a transparent overlay, and turns the same card into a
 * delete confirmation when deletion is chosen. The overlay builds the card's contents from the
 * model, and a click on an entry runs the matching model callback. Keyboard focus is the one
 * record of which entry is current: the pointer and the keys both move it, and a property on the
 * entry remembers whether the pointer put it there, which decides between a plain fill and a fill
 * with a ring. The overlay itself paints the card's shadow, surface and separator lines, so each
 * move or resize of the card has to go through layoutCard(), which also repaints the overlay.
 */
#include "src/app/shell/rails/chat_menu.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/shell/rail_paint.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace chat_menu {

namespace {
// Set on an entry that became current under the pointer rather than by a key.
constexpr const char *kByPointer = "chatMenuByPointer";
} // namespace

// Keeps the order of first appearance, drops ids that adPlatformTryFromId() does not recognise and
// lists a repeated platform once. Keys for platforms A, B, A and one unknown id give A, B; an
// empty result is possible even when the input is not empty.
QList<AdPlatform> platformsOf(const QStringList &keys)
{
    QList<AdPlatform> platforms;
    for (const QString &key : keys) {
        const std::optional<AdPlatform> platform = adPlatformTryFromId(key);
        if (platform && !platforms.contains(*platform))
            platforms << *platform;
    }
    return platforms;
}

// An entry without the property reads as false, so focus that did not come from the pointer shows
// the ring. The overlay's event filter keeps the property up to date.
bool showsRing(const QWidget *entry)
{
    return entry->hasFocus() && !entry->property(kByPointer).toBool();
}

} // namespace chat_menu

namespace {

constexpr int kCardWidth = 232;
constexpr qreal kCardRadius = 12;

// Built on the first call and shared afterwards. The colour is fixed, so it does not follow the
// theme.
const QList<BoxShadow> &cardShadow()
{
    static const QList<BoxShadow> shadow{{QColor(0x0F, 0x1B, 0x3D, 0x1F), QPointF(0, 6), 16, -4}};
    return shadow;
}

// The overlapping round platform badges.
class PlatformStrip : public QWidget {
public:
    // Expects at least one platform. Each further badge adds 18 pixels to the first one's 24, and
    // 2 pixels on each side leave room for the halo: three badges give 18 * 2 + 24 + 4 = 64 wide,
    // and the height is 24 + 4 = 28.
    PlatformStrip(QList<AdPlatform> platforms, QWidget *parent) : QWidget(parent), m_platforms(std::move(platforms))
    {
        const int n = int(m_platforms.size());
        setFixedSize(18 * (n - 1) + 24 + 4, 28);
        setMouseTracking(true);
    }

protected:
    // Badges are 24 wide but step by 18, so neighbours overlap by 6. Painting and the tooltip's
    // hit test both use this rectangle and must stay in step.
    QRectF badge(int i) const { return QRectF(2 + 18 * i, 2, 24, 24); }
    bool event(QEvent *event) override
    {
        // The tooltip text is chosen just before the base class handles the event, because the
        // base class shows whatever text is set at that moment.
        if (event->type() == QEvent::ToolTip) {
            const QPointF pos = static_cast<QHelpEvent *>(event)->pos();
            // The later badge lies on top.
            for (int i = int(m_platforms.size()) - 1; i >= 0; --i) {
                // With two badges, x = 22 lies in both the first (2 to 26) and the second (20 to
                // 44); counting down finds the second, the one the user sees there.
                if (badge(i).contains(pos)) {
                    setToolTip(label(m_platforms[i]));
                    return QWidget::event(event);
                }
            }
            // Off the badges the text from an earlier hover must go, or the base class would show
            // it again.
            setToolTip({});
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < m_platforms.size(); ++i) {
            const QRectF box = badge(i);
            // A 2-pixel pen on an ellipse grown by 1 covers the band from the badge's edge to 2
            // pixels outside it. Painted in the surface colour, it cuts a gap into the badge
            // before, which is why the badges are drawn in ascending order.
            p.setPen(QPen(theme.scheme.surface, 2)); // the halo
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(-1, -1, 1, 1));
            p.setPen(QPen(theme.scheme.outlineVariant, 1));
            p.setBrush(theme.scheme.surface);
            p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            const QPixmap logo = PlatformVisuals::logo(m_platforms[i], 13, devicePixelRatioF());
            // The source is the pixmap's full pixel rectangle and the target is 13 logical pixels,
            // so a logo rendered for a dense screen is not drawn oversized. The 6.5 is half of 13
            // and centres it.
            p.drawPixmap(QRectF(box.center() - QPointF(6.5, 6.5), QSizeF(13, 13)), logo, QRectF(logo.rect()));
        }
    }

private:
    QList<AdPlatform> m_platforms;
};

// A confirmation button: centred label, optional fill, border and hover fill.
class MenuButton : public QAbstractButton {
public:
    // The colours are functions of the palette, so they are worked out at each paint and follow a
    // theme change. Fill, border and hover fill may be null; the text colour is called unchecked
    // and must be given.
    MenuButton(const QString &label, std::function<QColor(const RailColors &)> text,
               std::function<QColor(const RailColors &)> fill, std::function<QColor(const RailColors &)> border,
               std::function<QColor(const RailColors &)> hoverFill, QWidget *parent)
        : QAbstractButton(parent), m_text(std::move(text)), m_fill(std::move(fill)), m_border(std::move(border))
        , m_hoverFill(std::move(hoverFill))
    {
        setText(label);
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const RailColors c = RailColors::of(AppTheme::of(this));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The menu's current button (under the pointer, or the keyboard's) takes the hover fill.
        QColor fill = Qt::transparent;
        // A button without a hover fill keeps its normal fill while current, as Delete does; one
        // without a normal fill, such as Cancel, is transparent until it becomes current.
        if (hasFocus() && m_hoverFill)
            fill = m_hoverFill(c);
        else if (m_fill)
            fill = m_fill(c);
        // The half-pixel inset puts the 1-pixel border on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_border ? QPen(m_border(c), 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        ds::drawLine(p, QRectF(rect()), BriskoType::sans(600, 12.5), m_text(c), text(), Qt::AlignHCenter);
        if (chat_menu::showsRing(this))
            item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, this);
    }

private:
    std::function<QColor(const RailColors &)> m_text, m_fill, m_border, m_hoverFill;
};

// Only reserves one pixel of height in the column and paints nothing itself. The overlay's
// paintEvent() finds these widgets by their object name and draws them, so the name must match
// there.
QWidget *line(QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(false);
    rule->setAttribute(Qt::WA_StyledBackground, false);
    rule->setObjectName(QStringLiteral("menu-line"));
    return rule;
}

} // namespace

ChatMenuItem::ChatMenuItem(const QString &iconName, const QString &label, bool danger, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_danger(danger)
{
    setText(label);
    setFixedHeight(32);
    setCursor(Qt::PointingHandCursor);
}

// Being current is not stored separately: it is the focus, so two entries cannot be current at
// once.
bool ChatMenuItem::isCurrent() const { return hasFocus(); }

void ChatMenuItem::paintEvent(QPaintEvent *)
{
    const RailColors c = RailColors::of(AppTheme::of(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One entry is filled: the current one, which the pointer and the keyboard share. The ring
    // says the keyboard put it there.
    if (isCurrent()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_danger ? c.errBg : c.hoverFill);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    if (chat_menu::showsRing(this))
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 7, this);
    const QColor glyph = m_danger ? c.danger : c.secondary;
    const QColor ink = m_danger ? c.danger : c.ink;
    ds::drawIcon(p, QRectF(10, 0, 14, height()), m_iconName, 14, glyph);
    // The text starts at 34, after a 10-pixel margin, the 14-pixel icon and a 10-pixel gap. Taking
    // 44 off the width leaves 10 free on the right: an entry 220 wide gives the label 176.
    ds::drawLine(p, QRectF(10 + 14 + 10, 0, width() - 44, height()), BriskoType::sans(500, 13), ink, text());
}

ChatMenuOverlay::ChatMenuOverlay(QWidget *owner, const QRectF &anchor, ChatMenuModel model)
    : ModalOverlay(owner, Qt::transparent), m_owner(owner), m_model(std::move(model)), m_anchor(anchor)
{
    setObjectName(QStringLiteral("chat-menu"));
    // The menu itself holds the keyboard while no entry is current (opened by the pointer, or
    // the pointer gone off the entries).
    setFocusPolicy(Qt::StrongFocus);

    // The card and its column must exist before buildEntries(), which parents the entries to the
    // card and adds them to the column.
    auto *menuCard = new QWidget(this);
    menuCard->setObjectName(QStringLiteral("chat-menu-card"));
    menuCard->setFixedWidth(kCardWidth);
    // Lets eventFilter() see the card's layout requests, so the card is resized and placed again
    // when its content changes.
    menuCard->installEventFilter(this);
    setCard(menuCard);
    m_column = new QVBoxLayout(menuCard);
    m_column->setContentsMargins(6, 8, 6, 6);
    m_column->setSpacing(0);
    buildEntries();

    // Fades in over 180 ms while it slides down the last 4 pixels.
    m_entrance = new QVariantAnimation(this);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_entrance->setDuration(180);
    m_entrance->setEasingCurve(ds::cubic(0.2, 0, 0.2, 1));
    // The effect fades only the card and its children. The shadow and surface are painted by the
    // overlay, which applies the same m_enter value itself, so both parts fade together.
    auto *opacity = new QGraphicsOpacityEffect(card());
    opacity->setOpacity(0);
    card()->setGraphicsEffect(opacity);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this, opacity](const QVariant &v) {
        m_enter = v.toReal();
        opacity->setOpacity(m_enter);
        layoutCard();
    });
    // Removing the effect deletes it, and the handler above holds a plain pointer to it. The
    // entrance must therefore not be started a second time without a new effect.
    connect(m_entrance, &QVariantAnimation::finished, this, [this] { card()->setGraphicsEffect(nullptr); });
    // Set before opening, so the first layout and paint already use the start of the entrance:
    // fully transparent and 4 pixels high of the final place.
    m_enter = 0;
    open(this);
    m_entrance->start();
}

void ChatMenuOverlay::dismiss()
{
    // The control the keyboard came from went or hid meanwhile: back to what opened the menu.
    if (QWidget *back = returnFocus(); (!back || !back->isVisible() || !back->isEnabled()) && m_owner && m_owner->isVisible())
        setReturnFocus(m_owner);
    ModalOverlay::dismiss();
}

// Matches the exact label now on show, so a pinned chat has "Unpin" and no "Pin to top". Returns
// null while the overlay is hidden, because isVisible() also depends on the parents.
QAbstractButton *ChatMenuOverlay::entry(const QString &label) const
{
    for (QAbstractButton *button : card()->findChildren<QAbstractButton *>())
        if (button->text() == label && button->isVisible())
            return button;
    return nullptr;
}

void ChatMenuOverlay::clearCard()
{
    // The container is about to be deleted. With the pointer cleared, a refreshPlatforms() call
    // that arrives during the confirmation returns at once.
    m_platforms = nullptr;
    // The keyboard stays with the menu while its entries go, never on to the window behind.
    if (card()->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // takeAt() hands over the layout item, which must be deleted here; spacings are items without
    // a widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the card at once (an entry may be the sender being handled right now).
            w->hide();
            // Widgets waiting for deletion would otherwise still be found by the searches through
            // the card's children, in entries() and in the painting of the lines.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void ChatMenuOverlay::buildEntries()
{
    clearCard();
    auto *caption = new DsText(QStringLiteral("PLATFORMS IN THIS CHAT"),
                               [](const Theme &t) { return BriskoType::eyebrow(t.brightness).withSize(10); }, card());
    caption->setContentsMargins(8, 0, 8, 4);
    m_column->addWidget(caption);
    // The platforms get a container of their own, so refreshPlatforms() can replace them later
    // without rebuilding the entries or disturbing the current one.
    m_platforms = new QWidget(card());
    auto *strip = new QVBoxLayout(m_platforms);
    strip->setContentsMargins(8, 0, 8, 8);
    m_column->addWidget(m_platforms);
    refreshPlatforms();
    m_column->addWidget(line(card()));
    m_column->addSpacing(4);

    // The action is copied into the click handler, so it does not depend on the model afterwards.
    // An empty action leaves the entry in place, but a click on it does nothing.
    auto add = [this](const QString &icon, const QString &label, const std::function<void()> &action, bool danger = false) {
        auto *item = new ChatMenuItem(icon, label, danger, card());
        followPointer(item);
        connect(item, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        m_column->addWidget(item);
        return item;
    };
    // The label and the presence of "Mark as read" are settled when the entries are built; a later
    // change to the model does not alter an open menu.
    add(QStringLiteral("pin"), m_model.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"), m_model.togglePin);
    add(QStringLiteral("panel-right-open"), QStringLiteral("Open in side panel"), m_model.openInDock);
    add(QStringLiteral("pencil"), QStringLiteral("Rename"), m_model.rename);
    if (m_model.unread)
        add(QStringLiteral("circle-check"), QStringLiteral("Mark as read"), m_model.markRead);
    m_column->addSpacing(4);
    m_column->addWidget(line(card()));
    m_column->addSpacing(4);
    add(QStringLiteral("trash-2"), QStringLiteral("Delete chat"), [this] {
        // Switched after this click has been delivered.
        QTimer::singleShot(0, this, [this] { buildConfirmation(); });
    }, true);
}

// Shows one of three states. No callback, or a callback without a value, means the answer is still
// pending; a list with no recognised platform reads as none used; otherwise the badges appear. It
// can be called again whenever the answer changes.
void ChatMenuOverlay::refreshPlatforms()
{
    if (!m_platforms)
        return;
    QLayout *strip = m_platforms->layout();
    while (QLayoutItem *item = strip->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::optional<QStringList> keys = m_model.platforms ? m_model.platforms() : std::optional<QStringList>();
    auto small = [](const Theme &t) { return t.text.bodySmall.withColor(RailColors::of(t).tx3); };
    if (!keys) {
        strip->addWidget(new DsText(QStringLiteral("Checking…"), small, m_platforms));
    } else if (const QList<AdPlatform> platforms = chat_menu::platformsOf(*keys); platforms.isEmpty()) {
        strip->addWidget(new DsText(QStringLiteral("No platforms used yet"), small, m_platforms));
    } else {
        strip->addWidget(new PlatformStrip(platforms, m_platforms));
    }
}

void ChatMenuOverlay::buildConfirmation()
{
    // Lets keyPressEvent() accept Left and Right, which are ignored while the entries are stacked
    // in one column.
    m_confirming = true;
    clearCard();
    // The wider margins leave 232 - 28 = 204 pixels. With the 8-pixel gap and equal stretch, the
    // two buttons below get 98 each.
    m_column->setContentsMargins(14, 14, 14, 14);
    auto *title = new DsText(QStringLiteral("Delete this chat?"),
                             [](const Theme &t) { return BriskoType::sans(700, 13.5, {.color = RailColors::of(t).ink}); }, card());
    m_column->addWidget(title);
    m_column->addSpacing(6);
    // The names are isolated because a right-to-left title or organisation name could otherwise
    // reorder the quotes and the words around it.
    auto *message = new DsText(QStringLiteral("“") + bidi::isolate(m_model.title) + QStringLiteral("” and its history will be removed for everyone in ")
                                   + bidi::isolate(m_model.organisationName) + QStringLiteral(". Changes already made on ad platforms are not undone."),
                               [](const Theme &t) { return t.text.bodySmall.withColor(RailColors::of(t).secondary).withHeight(1.5); },
                               card());
    message->setMaxLines(8);
    m_column->addWidget(message);
    m_column->addSpacing(12);
    auto *buttons = new QWidget(card());
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *remove = new MenuButton(QStringLiteral("Delete"), [](const RailColors &) { return QColor(Qt::white); },
                                  [](const RailColors &c) { return c.danger; }, nullptr, nullptr, buttons);
    auto *cancel = new MenuButton(QStringLiteral("Cancel"), [](const RailColors &c) { return c.ink; }, nullptr,
                                  [](const RailColors &c) { return c.pressedFill; }, [](const RailColors &c) { return c.hoverFill; },
                                  buttons);
    row->addWidget(remove, 1);
    row->addWidget(cancel, 1);
    followPointer(remove);
    followPointer(cancel);
    connect(remove, &QAbstractButton::clicked, this, [this] {
        if (m_model.remove)
            m_model.remove();
    });
    // Cancel closes the whole menu; it does not return to the entries.
    connect(cancel, &QAbstractButton::clicked, this, &ChatMenuOverlay::dismiss);
    m_column->addWidget(buttons);
    // The confirmation differs in height from the entries, so the card is measured and placed now
    // instead of waiting for the deferred layout request.
    layoutCard();
    // Asked from the keyboard, the keyboard waits on the choice that keeps the chat.
    if (hasFocus())
        cancel->setFocus(Qt::TabFocusReason);
}

QList<QAbstractButton *> ChatMenuOverlay::entries() const
{
    QList<QAbstractButton *> shown;
    for (QAbstractButton *button : card()->findChildren<QAbstractButton *>()) {
        // Visibility is judged relative to the card, so the result does not depend on whether the
        // overlay itself is on screen.
        if (button->isVisibleTo(card()) && button->isEnabled())
            shown << button;
    }
    // In reading order: the column top to bottom, a row of buttons left to right.
    std::stable_sort(shown.begin(), shown.end(), [this](const QWidget *a, const QWidget *b) {
        const QPoint pa = a->mapTo(card(), QPoint(0, 0));
        const QPoint pb = b->mapTo(card(), QPoint(0, 0));
        // Buttons of one row share the same y and are then ordered by x; this puts Delete before
        // Cancel.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return shown;
}

// Returns false only when there is no entry to move to. Movement stops at the ends and does not
// wrap.
bool ChatMenuOverlay::moveKeyboard(int key)
{
    const QList<QAbstractButton *> shown = entries();
    if (shown.isEmpty())
        return false;
    const int count = int(shown.size());
    // This is -1 when the focus is on no entry, for example on the overlay itself. Then Up or Left
    // starts at the last entry and Down or Right at the first. With four entries, Down from index
    // 3 gives min(3, 4) = 3 and stays.
    const int at = int(shown.indexOf(qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
    int next = at;
    switch (key) {
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Up:
    case Qt::Key_Left: next = at < 0 ? count - 1 : std::max(0, at - 1); break;
    default: next = at < 0 ? 0 : std::min(count - 1, at + 1); break;
    }
    // The focus reason matters: anything but the mouse reason makes eventFilter() mark the entry
    // as the keyboard's, so the ring appears.
    shown.at(next)->setFocus(key == Qt::Key_Up || key == Qt::Key_Left ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void ChatMenuOverlay::layoutCard()
{
    card()->adjustSize();
    // The width is fixed, so only the height comes from the content.
    const QSizeF size(kCardWidth, card()->sizeHint().height());
    const QPointF at = rail_paint::chatMenuPosition(m_anchor, QSizeF(this->size()), size);
    // The offset shrinks with the entrance: 4 pixels above the final place at 0, 2 at 0.5 and none
    // at 1.
    card()->setGeometry(QRect(QPoint(int(at.x()), int(at.y() - 4 * (1 - m_enter))), size.toSize()));
    // The card's surface and shadow belong to the overlay's own painting, so they would stay at
    // the old place without a repaint.
    update();
}

void ChatMenuOverlay::paintEvent(QPaintEvent *)
{
    // The card's shadow, frame and surface, drawn on the layer under the card's content.
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_enter);
    const QRectF box = QRectF(card()->geometry());
    paintBoxShadows(p, box, kCardRadius, cardShadow());
    p.setPen(QPen(theme.colors.divider, 1));
    p.setBrush(theme.scheme.surface);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    // The 1-pixel lines between the card's parts.
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.divider);
    // The lines are direct children of the card, so their geometry is relative to it and is
    // shifted by the card's corner into overlay coordinates.
    for (QWidget *rule : card()->findChildren<QWidget *>(QStringLiteral("menu-line")))
        p.drawRect(QRectF(rule->geometry()).translated(box.topLeft()));
}

void ChatMenuOverlay::keyPressEvent(QKeyEvent *event)
{
    // An open menu owns the keyboard: the arrows, Home and End move among its entries (Left and
    // Right too, between the confirmation's two buttons), Return, Enter or Space chooses the
    // entry with the keyboard; Escape is the overlay's. Nothing reaches the window behind.
    event->accept();
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        ModalOverlay::keyPressEvent(event);
        return;
    }
    // Shortcuts are swallowed here, since the event is already accepted. Shift is not in the list,
    // so Shift with an arrow still moves.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End
        || (m_confirming && (key == Qt::Key_Left || key == Qt::Key_Right))) {
        moveKeyboard(key);
        return;
    }
    // Repeats are ignored, so a Return held down on "Delete chat" does not go on to press a button
    // of the confirmation that replaces it.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        auto *entry = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        // With no entry current, the focus is on the overlay and the key chooses nothing.
        if (entry && card()->isAncestorOf(entry))
            entry->click();
    }
}

void ChatMenuOverlay::followPointer(QAbstractButton *entry)
{
    // Without tracking, Qt sends move events only while a button is pressed, and eventFilter()
    // needs them to notice a pointer moving within an entry.
    entry->setMouseTracking(true);
    entry->installEventFilter(this);
}

// Only observes: each event goes on to the base class and, from there, to its target.
bool ChatMenuOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer and the keyboard share one current entry: the pointer over an entry makes it
    // current (the keyboard goes on from there), and leaving it leaves none current, as a menu
    // of the desktop does; the keyboard then stays with the menu.
    if (auto *entry = qobject_cast<QAbstractButton *>(watched); entry && card()->isAncestorOf(entry)) {
        switch (event->type()) {
        case QEvent::Enter:
        // Moves count as well as entering: after the arrows took the focus elsewhere, a pointer
        // resting on an entry gets it back as soon as it moves.
        case QEvent::MouseMove:
            if (!entry->isEnabled())
                break;
            if (!entry->hasFocus()) {
                // The mouse reason comes back through this filter as a FocusIn event, which sets
                // the pointer mark.
                entry->setFocus(Qt::MouseFocusReason);
            } else if (!entry->property(chat_menu::kByPointer).toBool()) {
                // The entry already has the focus, so no FocusIn will come. The mark is set by
                // hand and the repaint removes the ring.
                entry->setProperty(chat_menu::kByPointer, true); // now the pointer's
                entry->update();
            }
            break;
        case QEvent::Leave:
            // Only an entry the pointer made current is released. One chosen with the keys stays
            // current when the pointer leaves it.
            if (entry->hasFocus() && entry->property(chat_menu::kByPointer).toBool())
                setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::FocusIn:
            // The filter runs before the entry handles the event itself, so the mark is right by
            // the time the entry repaints for its new focus.
            entry->setProperty(chat_menu::kByPointer, static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason);
            break;
        default:
            break;
        }
    }
    // A filter sees the request before the card does. Waiting one turn lets the card's layout
    // process it first, so layoutCard() measures the new content.
    if (watched == card() && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { layoutCard(); });
    return ModalOverlay::eventFilter(watched, event);
}
