/*
 * Displays markdown as selectable, read-only text whose wide tables scroll sideways one by one.
 * Measuring, hit testing and painting ask MarkdownLayout::cached for a layout by text, width,
 * theme and table setting, so a change only has to call updateGeometry and update. The selection
 * is a pair of layout positions, m_anchor and m_cursor, and m_tableOffsets holds how far tables
 * are scrolled; new text resets both. Painting also settles whether Tab can reach the view,
 * because by then a layout for the present width exists.
 */
#include "src/features/agent/widgets/markdown_view.h"

#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

MarkdownView::MarkdownView(const QString &text, StyleFn style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    // The style is a function of the theme and not a fixed value, so the text follows a theme
    // switch.
    if (!m_style)
        m_style = [](const Theme &theme) { return theme.text.bodyMedium; };
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text needs more height as it gets narrower, and Qt's layouts call heightForWidth
    // only when the policy asks for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // A theme can change font sizes and with them the height, so a repaint alone would not be
    // enough.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void MarkdownView::setText(const QString &text)
{
    // Setting the same text again keeps the selection and the scrolled tables.
    if (text == m_text)
        return;
    m_text = text;
    // Positions and offsets refer to pieces and tables of the old text and could point past the
    // end of the new one.
    m_anchor = m_cursor = {};
    m_tableOffsets.clear();
    updateGeometry();
    update();
}

void MarkdownView::setTables(MarkdownLayout::Tables tables)
{
    if (tables == m_tables)
        return;
    m_tables = tables;
    // Offsets were limited by the old table widths, so the tables start from the left again.
    m_tableOffsets.clear();
    updateGeometry();
    update();
}

QList<int> MarkdownView::overflowingTables() const
{
    QList<int> out;
    const QList<MarkdownLayout::Table> &tables = currentLayout().tables();
    for (int t = 0; t < tables.size(); ++t) {
        // Half a pixel of tolerance keeps rounding from counting as overflow: in a box of 300,
        // content of 300.4 fits and 301 does not. scrollBarOf uses the same limit, so each table
        // listed here has a bar.
        if (tables.at(t).contentWidth > tables.at(t).box.width() + 0.5)
            out << t;
    }
    return out;
}

void MarkdownView::updateFocusPolicy()
{
    // From the layout drawn last only (a long narrative lays its text out a slice a turn): the
    // view takes the keyboard once a table wider than its box has been in sight.
    if (!m_layout || m_layout->width() != std::max(1, width()))
        return;
    // Tab stops here only when there is a table for the arrow keys to scroll.
    setFocusPolicy(overflowingTables().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
}

// Returns the track and the thumb, both empty for an unknown table or one that fits; that early
// return also keeps room above zero for the division below.
std::pair<QRectF, QRectF> MarkdownView::scrollBarOf(int table) const
{
    const MarkdownLayout &layout = currentLayout();
    if (table < 0 || table >= layout.tables().size())
        return {};
    const MarkdownLayout::Table &t = layout.tables().at(table);
    if (t.contentWidth <= t.box.width() + 0.5)
        return {};
    // In the gap under the table, inside its rounded corners.
    const qreal inset = MarkdownLayout::kTableRadius;
    const QRectF track(t.box.left() + inset, t.box.bottom() + 2, t.box.width() - 2 * inset, 5);
    const qreal room = t.contentWidth - t.box.width();
    // The thumb takes the visible share of the track. With a track of 380, a box of 400 and
    // content of 800 it is 190 wide, and at offset 200 of 400 it starts 95 in. The minimum of 24
    // leaves something to grab on very wide tables.
    const qreal thumbWidth = std::max<qreal>(24, track.width() * t.box.width() / t.contentWidth);
    const qreal left = track.left() + (track.width() - thumbWidth) * std::clamp<qreal>(tableOffset(table) / room, 0, 1);
    return {track, QRectF(left, track.top(), thumbWidth, track.height())};
}

void MarkdownView::scrollTable(int table, qreal offset)
{
    const MarkdownLayout &layout = currentLayout();
    if (table < 0 || table >= layout.tables().size())
        return;
    const MarkdownLayout::Table &t = layout.tables().at(table);
    const qreal room = std::max<qreal>(0, t.contentWidth - t.box.width());
    // The list starts empty and grows with zeros only as far as the table being scrolled, so it
    // may be shorter than the list of tables.
    while (m_tableOffsets.size() <= table)
        m_tableOffsets.append(0);
    // Callers may pass any offset, past either end, and rely on this limit.
    m_tableOffsets[table] = std::clamp<qreal>(offset, 0, room);
    update();
}

std::shared_ptr<const MarkdownLayout> MarkdownView::layoutFor(int width) const
{
    const Theme &theme = AppTheme::of(this);
    return MarkdownLayout::cached(m_text, std::max(1, width), theme, m_style(theme), m_tables);
}

const MarkdownLayout &MarkdownView::currentLayout() const
{
    // m_layout keeps the returned reference alive. A later call after a change of text, width or
    // theme replaces it, so the reference should not be held across such a change.
    m_layout = layoutFor(width());
    return *m_layout;
}

int MarkdownView::heightForWidth(int width) const
{
    // Goes through layoutFor so that asking about another width leaves m_layout alone; rounding up
    // keeps the last line from being cut.
    return int(std::ceil(layoutFor(width)->height()));
}

QSize MarkdownView::sizeHint() const
{
    // Without a usable width yet, the hint is worked out for 480.
    const int w = width() > 1 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize MarkdownView::minimumSizeHint() const { return {40, 0}; }

void MarkdownView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Theme &theme = AppTheme::of(this);
    QColor selection = theme.scheme.primary;
    selection.setAlphaF(0.25);
    currentLayout().paint(painter, QPointF(0, 0), m_tableOffsets, m_anchor, m_cursor, selection, event->rect());
    // Has to follow currentLayout above, which brings m_layout to the present width.
    updateFocusPolicy();
    // A bar under each table wider than its box: where it is scrolled, and a handle to drag.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const int table : overflowingTables()) {
        const auto [track, thumb] = scrollBarOf(table);
        QColor trackColor = theme.scheme.onSurface;
        trackColor.setAlphaF(0.08);
        // With the keyboard here the thumb takes the full primary colour, a sign that the arrow
        // keys scroll; otherwise it is dimmed.
        QColor thumbColor = hasFocus() ? theme.scheme.primary : theme.scheme.onSurface;
        if (!hasFocus())
            thumbColor.setAlphaF(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(trackColor);
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        painter.setBrush(thumbColor);
        painter.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    }
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A change of height alone drops the selection too. After a change of width the call below
    // returns early, as m_layout still has the old one, and the next paint settles the policy.
    m_anchor = m_cursor = {};
    updateFocusPolicy();
}

void MarkdownView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragTable = -1;
    for (const int table : overflowingTables()) {
        const auto [track, thumb] = scrollBarOf(table);
        // The bar is only 5 high, so the area that takes a press is widened to 10.
        if (!track.adjusted(0, -2, 0, 3).contains(event->position()))
            continue;
        // On the thumb it drags; beside it, a box's width at a time towards the press.
        if (!thumb.adjusted(0, -2, 0, 3).contains(event->position())) {
            // A tenth of the box stays in view from page to page: a box of 400 moves by 360.
            const qreal page = currentLayout().tables().at(table).box.width() * 0.9;
            scrollTable(table, tableOffset(table) + (event->position().x() < thumb.left() ? -page : page));
        }
        m_dragTable = table;
        m_dragFrom = event->position().x();
        // Read after any paging above, so that holding the button and moving on drags from the new
        // place.
        m_dragOffset = tableOffset(table);
        return;
    }
    // Both ends at the same position make an empty selection, which also clears the old one.
    m_anchor = m_cursor = currentLayout().hitTest(event->position(), m_tableOffsets);
    update();
}

void MarkdownView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragTable = -1;
    QWidget::mouseReleaseEvent(event);
}

void MarkdownView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragTable >= 0 && (event->buttons() & Qt::LeftButton)) {
        const auto [track, thumb] = scrollBarOf(m_dragTable);
        const MarkdownLayout::Table &t = currentLayout().tables().at(m_dragTable);
        const qreal travel = std::max<qreal>(1, track.width() - thumb.width());
        // Measured from the press and not from the last move, so going past the end and coming
        // back loses nothing. With 190 of thumb travel and 400 of hidden content, moving 95 pixels
        // scrolls 200.
        scrollTable(m_dragTable, m_dragOffset + (event->position().x() - m_dragFrom) * (t.contentWidth - t.box.width()) / travel);
        return;
    }
    // The anchor is invalid when the press met no text or when the selection was reset during the
    // drag; moving then selects nothing.
    if (!(event->buttons() & Qt::LeftButton) || !m_anchor.isValid())
        return;
    m_cursor = currentLayout().hitTest(event->position(), m_tableOffsets);
    update();
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const MarkdownLayout &layout = currentLayout();
    const MarkdownLayout::Position at = layout.hitTest(event->position(), m_tableOffsets);
    if (!at.isValid())
        return;
    const auto [start, end] = wordAround(layout.pieces()[size_t(at.piece)].layout->text(), at.offset);
    m_anchor = {at.piece, start};
    m_cursor = {at.piece, end};
    update();
}

// Grows both ways from the offset over letters and digits. In "one two", offset 5 gives 4 to 7 and
// offset 3, just after a word, gives 0 to 3. Between two spaces the range is empty, and an offset
// outside the text is brought to its nearest end.
std::pair<int, int> MarkdownView::wordAround(const QString &text, int offset)
{
    int start = std::clamp(offset, 0, int(text.size()));
    int end = start;
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    return {start, end};
}

// Returns true when the key was used, so that the caller stops there; matches follows the
// platform's own shortcuts.
bool MarkdownView::selectionKey(const QKeyEvent *event, const std::function<void()> &copy, const std::function<void()> &selectAll)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

void MarkdownView::selectionMenu(QWidget *owner, const QPoint &globalPos, bool canCopy, const std::function<void()> &copy,
                                 const std::function<void()> &selectAll)
{
    // Opened without a loop of its own: text made again while the menu is open (a reply
    // streaming in, a page rebuilt) takes the menu with it, where a menu running its own loop on
    // the stack would be freed from under that loop.
    auto *menu = new QMenu(owner);
    // popup returns at once, so the menu has to delete itself on closing, or it would stay until
    // its owner goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The owner is also the context of both callbacks, so they cannot run once it has been
    // destroyed.
    menu->addAction(QStringLiteral("Copy"), owner, copy)->setEnabled(canCopy);
    menu->addAction(QStringLiteral("Select all"), owner, selectAll);
    menu->popup(globalPos);
}

QString MarkdownView::selectedText() const
{
    return currentLayout().text(m_anchor, m_cursor);
}

void MarkdownView::selectAll()
{
    const MarkdownLayout &layout = currentLayout();
    // An empty text has no pieces, and back() below needs at least one.
    if (layout.pieces().empty())
        return;
    m_anchor = {0, 0};
    m_cursor = {int(layout.pieces().size()) - 1, int(layout.pieces().back().layout->text().size())};
    update();
}

void MarkdownView::copySelection() const
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MarkdownView::keyPressEvent(QKeyEvent *event)
{
    if (selectionKey(event, [this] { copySelection(); }, [this] { selectAll(); }))
        return;
    const QList<int> wide = overflowingTables();
    const int key = event->key();
    // Without a wide table, or with a modifier held, these keys go on to the base class.
    if (!wide.isEmpty() && event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)) {
        // The table the selection is in, else the first one wider than its box.
        const MarkdownLayout &layout = currentLayout();
        int table = wide.first();
        if (m_cursor.isValid() && m_cursor.piece < int(layout.pieces().size()) && wide.contains(layout.pieces()[size_t(m_cursor.piece)].table))
            table = layout.pieces()[size_t(m_cursor.piece)].table;
        const qreal step = 48;
        const qreal offset = key == Qt::Key_Left ? tableOffset(table) - step
            : key == Qt::Key_Right                ? tableOffset(table) + step
            : key == Qt::Key_Home                 ? 0
                                                  : layout.tables().at(table).contentWidth;
        // End asks for the full content width and relies on scrollTable to stop at the last
        // position.
        scrollTable(table, offset);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownView::wheelEvent(QWheelEvent *event)
{
    const MarkdownLayout &layout = currentLayout();
    const int table = layout.tableAt(event->position());
    QPoint delta = event->angleDelta();
    // Shift turns an ordinary wheel into a sideways one.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    if (table < 0 || delta.x() == 0) {
        // Ignoring the event passes it to the parent, so a page still scrolls up and down with the
        // pointer over a table.
        event->ignore();
        return;
    }
    const MarkdownLayout::Table &t = layout.tables().at(table);
    const qreal room = std::max<qreal>(0, t.contentWidth - t.box.width());
    if (room <= 0) {
        event->ignore();
        return;
    }
    // One notch of 120 moves the table by 60 pixels; a positive delta goes towards its start.
    scrollTable(table, tableOffset(table) - delta.x() / 2.0);
    event->accept();
}

void MarkdownView::contextMenuEvent(QContextMenuEvent *event)
{
    selectionMenu(this, event->globalPos(), !selectedText().isEmpty(), [this] { copySelection(); }, [this] { selectAll(); });
}
