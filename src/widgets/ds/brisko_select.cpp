/*
 * Draws a compact drop-down box and runs the menu that opens from it. A click or key leads to
 * toggleMenu(), which hands copies of the items and the current value to a SelectMenu inside a
 * popover. Choosing a row closes the popover first and then passes that row's value through
 * choose() to the owner's callback; the box goes on showing the old value until setValue() is
 * called. Changes of focus, enabled state, theme and menu all end in refreshLook(), which sets the
 * targets of the two animated colours that paintEvent() reads.
 */
#include "src/widgets/ds/brisko_select.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/kit_colors.h"
#include "src/widgets/ds/popover_panel.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

TextStyle labelStyle(const Theme &theme)
{
    return theme.text.bodyMedium.withSize(13);
}

// The painted content of one menu row: leading image, label, detail, and the check slot.
class SelectRowContent : public QWidget {
public:
    SelectRowContent(const BriskoSelectItem &item, bool checked, QWidget *parent = nullptr)
        : QWidget(parent), m_item(item), m_checked(checked)
    {
        setMinimumHeight(20);
    }

    // Adds up the same styles and gaps that paintEvent() uses, so a change to one must be made in
    // the other. With no image, a label 60 wide and a detail 40 wide, the result is 60 + 8 + 40 +
    // 22 = 130.
    QSize sizeHint() const override
    {
        const Theme &t = ds::theme(this);
        int w = 0;
        if (!m_item.leading.isNull())
            w += int(m_item.leading.deviceIndependentSize().width()) + 8;
        w += int(ds::textSize(labelStyle(t).withWeight(500), m_item.label).width());
        if (!m_item.detail.isEmpty())
            w += 8 + int(ds::textSize(BriskoType::mono(11.5), m_item.detail).width());
        return QSize(w + 22, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = ds::theme(this);
        const KitColors k = KitColors::of(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = rect();
        if (!m_item.leading.isNull()) {
            const QSizeF s = m_item.leading.deviceIndependentSize();
            p.drawPixmap(QPointF(r.left(), r.center().y() - s.height() / 2), m_item.leading);
            r.setLeft(r.left() + s.width() + 8);
        }
        // The check slot is cut off first and on unchecked rows too, so the details of all rows
        // end at the same x.
        const QRectF check(r.right() - 22, r.top(), 22, r.height());
        r.setRight(check.left());
        if (!m_item.detail.isEmpty()) {
            const TextStyle mono = BriskoType::mono(11.5);
            // The detail gets at most half of what is left, so a long one cannot push the label
            // out. With 200 left and a detail 150 wide, the detail gets 100 and the label 200 -
            // 100 - 8 = 92.
            const qreal w = std::min(ds::textSize(mono, m_item.detail).width(), r.width() / 2);
            ds::drawLine(p, QRectF(r.right() - w, r.top(), w, r.height()), mono, k.faintText, m_item.detail);
            r.setRight(r.right() - w - 8);
        }
        ds::drawLine(p, r, labelStyle(t).withWeight(500), k.ink, m_item.label);
        if (m_checked)
            ds::drawIcon(p, check, QStringLiteral("check"), 14, k.ink);
    }

private:
    BriskoSelectItem m_item;
    bool m_checked;
};

// The menu inside the popover: a scrolling column of rows with a keyboard cursor. It shows the
// items as they were when it opened and reports the value of the row that was chosen, so the
// owner replacing its list meanwhile cannot turn a choice into another item's value.
class SelectMenu : public QScrollArea {
public:
    SelectMenu(const QList<BriskoSelectItem> &items, const QVariant &current,
               std::function<void(const QVariant &)> choose, QWidget *parent = nullptr)
        : QScrollArea(parent), m_choose(std::move(choose))
    {
        setObjectName(QStringLiteral("select-menu"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setFocusPolicy(Qt::StrongFocus);
        // Its arrows move the cursor over the rows and Return chooses: a control, no bare area.
        focus_handover::holdsKeysItself(this);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

        // Created without a parent, because setWidget() below takes ownership of it.
        auto *column = new QWidget;
        column->setAutoFillBackground(false);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_cursor = -1;
        for (int i = 0; i < items.size(); ++i) {
            const bool isCurrent = items[i].value == current;
            // Several items may equal the current value. Each of them is shown as checked, but the
            // cursor starts on the first.
            if (isCurrent && m_cursor < 0)
                m_cursor = i;
            // A row reports its index, not its value. m_rows and m_values are filled together in
            // this loop, so one index is valid for both.
            auto *row = new PopoverRow(new SelectRowContent(items[i], isCurrent), [this, i] { chooseRow(i); });
            row->setSelected(isCurrent);
            layout->addWidget(row);
            m_rows << row;
            m_values << items[i].value;
        }
        // Takes up the spare height when the viewport is taller than the rows, so they stay
        // together at the top.
        layout->addStretch();
        // When no item matches, the cursor goes to row 0, so Return at once chooses the first row.
        // An empty menu gets 0 as well, which is why the users of the cursor check the row count.
        m_cursor = std::max(0, m_cursor);
        setWidget(column);
        column->setAutoFillBackground(false); // setWidget turns it on; the panel paints the fill
        refresh();
    }

    int cursor() const { return m_cursor; }

    QSize sizeHint() const override
    {
        int h = 0;
        for (auto *row : m_rows)
            h += std::max(row->minimumHeight(), row->sizeHint().height());
        return QSize(240, h);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int n = int(m_rows.size());
        // Without rows, the remainders below would divide by zero and the clamp would get an upper
        // bound of -1.
        if (n == 0) {
            QScrollArea::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Down:
            m_cursor = (m_cursor + 1) % n;
            refresh();
            event->accept();
            return;
        case Qt::Key_Up:
            // Adding n first keeps the left side from going negative: with 4 rows, Up from row 0
            // gives (0 + 4 - 1) % 4 = 3. Down from row 3 gives 4 % 4 = 0.
            m_cursor = (m_cursor + n - 1) % n;
            refresh();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Accepted for repeats too, so that a held key does not travel on to the parent
            // widgets.
            event->accept();
            if (!event->isAutoRepeat()) // a held key chooses once
                chooseRow(std::clamp(m_cursor, 0, n - 1));
            return;
        default:
            event->ignore(); // Escape and the rest go on to the popover
        }
    }

private:
    // The callback closes the popover that holds this menu, so nothing here uses the menu's
    // members after the call.
    void chooseRow(int row) { m_choose(m_values[row]); }

    // Changing m_cursor alone shows nothing: every move has to end here, where the highlight is
    // set on that one row, removed from the others, and the row is scrolled into view.
    void refresh()
    {
        for (int i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setHighlighted(i == m_cursor);
        if (m_cursor >= 0 && m_cursor < m_rows.size())
            ensureWidgetVisible(m_rows[m_cursor], 0, 0);
    }

    std::function<void(const QVariant &)> m_choose;
    QList<PopoverRow *> m_rows;
    QList<QVariant> m_values; // the value of each row, as the menu showed it
    int m_cursor = 0;
};

} // namespace

BriskoSelect::BriskoSelect(QWidget *parent)
    : QWidget(parent), m_placeholder(QStringLiteral("Select"))
{
    // Both animated colours must exist before setEnabled(false) below. That call sends an
    // EnabledChange event at once, and changeEvent() answers it with refreshLook(), which
    // dereferences them.
    m_border = std::make_unique<Animated<QColor>>(this, ds::hoverMs);
    m_background = std::make_unique<Animated<QColor>>(this, ds::hoverMs);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(m_boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(false); // until someone listens
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { refreshLook(false); });
    refreshLook();
}

BriskoSelect::~BriskoSelect()
{
    // Closing on disposal never reports a choice.
    if (m_popover)
        m_popover->close();
}

void BriskoSelect::setItems(const QList<BriskoSelectItem> &items)
{
    m_items = items;
    updateGeometry();
    update();
}

void BriskoSelect::setValue(const QVariant &value)
{
    m_value = value;
    update();
}

void BriskoSelect::setOnChanged(OnChanged onChanged)
{
    m_onChanged = std::move(onChanged);
    const bool enabled = bool(m_onChanged);
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without a callback a choice would have nowhere to go, so an open menu is closed along with
    // the control being disabled.
    if (!enabled && m_popover)
        m_popover->close();
    refreshLook();
}

void BriskoSelect::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    update();
}

void BriskoSelect::setBoxHeight(int height)
{
    m_boxHeight = height;
    setFixedHeight(height);
}

// Read when the menu is opened, so a menu that is already open keeps its height limit.
void BriskoSelect::setMenuMaxHeight(int height)
{
    m_menuMaxHeight = height;
}

QColor BriskoSelect::borderColor() const
{
    return m_border->value();
}

QColor BriskoSelect::backgroundColor() const
{
    return m_background->value();
}

// The value is looked up on each call and no index is stored, so setItems() and setValue() may
// come in either order. If two items share the value, the first is shown.
int BriskoSelect::chosenIndex() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].value == m_value)
            return i;
    }
    return -1;
}

bool BriskoSelect::isOpen() const
{
    return m_popover && m_popover->isOpen();
}

QWidget *BriskoSelect::menu() const
{
    if (!isOpen())
        return nullptr;
    // The popover's content is the PopoverPanel built in toggleMenu(), and the menu is that
    // panel's child.
    auto *panel = qobject_cast<PopoverPanel *>(m_popover->content());
    return panel ? panel->child() : nullptr;
}

int BriskoSelect::menuCursor() const
{
    // SelectMenu has no Q_OBJECT macro, so qobject_cast cannot be used for it. A closed menu gives
    // a null pointer here and thus -1.
    auto *m = dynamic_cast<SelectMenu *>(menu());
    return m ? m->cursor() : -1;
}

void BriskoSelect::toggleMenu()
{
    if (!isEnabled() || !m_onChanged || m_items.isEmpty())
        return;
    if (isOpen()) {
        m_popover->close();
        m_popover.reset();
        refreshLook();
        return;
    }
    // The menu follows the width of the box within limits: a box 120 wide gets a menu of 180, one
    // 300 wide gets 300, and one 600 wide gets 480. A box without a width yet counts as 240.
    const int menuWidth = std::clamp(width() > 0 ? width() : 240, 180, 480);
    // The callbacks below may run when the control is already gone. The QPointer turns null then,
    // and each callback tests it before use.
    QPointer<BriskoSelect> self(this);
    const QList<BriskoSelectItem> items = m_items;
    const QVariant current = m_value;
    m_popover = ComposerPopover::open(this, [self, items, current](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *menu = new SelectMenu(items, current, [self, close](const QVariant &value) {
            close(); // closes, then the closed-callback restores the border
            // Tested only after close(), since closing runs the closed-callback first.
            if (self)
                self->choose(value);
        });
        // The menu is not in its panel yet; that happens on the next line. The zero timer puts off
        // the focus until control is back in the event loop, and having the menu as context drops
        // the call if the menu is destroyed earlier.
        QTimer::singleShot(0, menu, [menu] { menu->setFocus(Qt::PopupFocusReason); });
        return new PopoverPanel(menu, QMargins(4, 4, 4, 4), parent);
    }, menuWidth, {.maxHeight = m_menuMaxHeight, .onClosed = [self] {
        if (self)
            self->refreshLook();
    }});
    refreshLook();
}

// Runs after the popover has been closed. Letting go of it first makes isOpen() false, so both the
// look and the owner's callback find a closed control. m_value is deliberately left alone here.
void BriskoSelect::choose(const QVariant &value)
{
    m_popover.reset();
    refreshLook();
    if (m_onChanged) {
        QPointer<BriskoSelect> self(this);
        m_onChanged(value);
        // The owner's callback may destroy this control, for example by rebuilding the form around
        // it. No member may be touched in that case.
        if (!self)
            return;
    }
    // The menu held the keyboard focus, so it is given back to the box and the keyboard user can
    // go on from there.
    setFocus(Qt::OtherFocusReason);
}

void BriskoSelect::refreshLook(bool animate)
{
    const Theme &t = ds::theme(this);
    const KitColors k = KitColors::of(t);
    const bool enabled = isEnabled();
    m_background->setTarget(enabled ? k.inputBackground : k.softFill, animate);
    // A disabled box drops to the softer rule (in dark the control border would look live).
    const QColor idleBorder = enabled ? k.controlBorder : t.isDark() ? t.colors.softDivider : t.colors.hairline;
    // Being open is tested besides focus, because the keyboard focus is in the menu while it is
    // open and the box would otherwise lose its active border.
    m_border->setTarget((isOpen() || hasFocus()) ? k.primary : idleBorder, animate);
    update();
}

void BriskoSelect::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes on the current colours at once, so the box does not appear with a fade from those
    // picked before it was shown.
    refreshLook(false);
}

QSize BriskoSelect::sizeHint() const
{
    return QSize(200, m_boxHeight);
}

QSize BriskoSelect::minimumSizeHint() const
{
    return QSize(80, m_boxHeight);
}

void BriskoSelect::paintEvent(QPaintEvent *)
{
    const Theme &t = ds::theme(this);
    const KitColors k = KitColors::of(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel centres the 1-pixel pen on the pixels, so the border stays sharp
    // and is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_border->value(), 1));
    p.setBrush(m_background->value());
    p.drawRoundedRect(box, 6, 6);

    // Set after the box has been drawn, so only the chevron and the texts fade, not the fill and
    // border.
    if (!isEnabled())
        p.setOpacity(t.buttons.primary.disabledFactor); // the content fades as a disabled button's does
    // In a box 200 wide the content runs from 8 to 194, the chevron takes 181..194, and the text
    // must end at 175.
    QRectF r = QRectF(rect()).adjusted(8, 0, -6, 0);
    const QRectF chevron(r.right() - 13, r.top(), 13, r.height());
    ds::drawIcon(p, chevron, QStringLiteral("chevron-down"), 13, k.faintText);
    r.setRight(chevron.left() - 6);

    const int index = chosenIndex();
    // The placeholder stands for any value that no item has, not just for an unset one.
    if (index < 0) {
        ds::drawLine(p, r, labelStyle(t), k.faintText, m_placeholder);
        return;
    }
    const BriskoSelectItem &item = m_items[index];
    if (!item.leading.isNull()) {
        const QSizeF s = item.leading.deviceIndependentSize();
        p.drawPixmap(QPointF(r.left(), r.center().y() - s.height() / 2), item.leading);
        r.setLeft(r.left() + s.width() + 8);
    }
    if (!item.detail.isEmpty()) {
        const TextStyle mono = BriskoType::mono(11);
        const qreal w = std::min(ds::textSize(mono, item.detail).width(), r.width() / 2);
        ds::drawLine(p, QRectF(r.right() - w, r.top(), w, r.height()), mono, k.faintText, item.detail);
        r.setRight(r.right() - w - 8);
    }
    ds::drawLine(p, r, labelStyle(t), k.ink, item.label);
}

void BriskoSelect::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        setFocus(Qt::MouseFocusReason);
        toggleMenu();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BriskoSelect::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        // The key is accepted even when the menu is open and nothing happens, so it does not reach
        // the parent. These keys open the menu but do not close it.
        event->accept();
        if (!isOpen())
            toggleMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BriskoSelect::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refreshLook();
}

void BriskoSelect::leaveEvent(QEvent *)
{
    m_hovered = false;
    refreshLook();
}

void BriskoSelect::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    refreshLook();
}

void BriskoSelect::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    refreshLook();
}

void BriskoSelect::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt also sends this when a parent widget is enabled or disabled, which passes through no
    // setter of this class.
    if (event->type() == QEvent::EnabledChange)
        refreshLook();
}
