/*
 * Shows the library's headings and run cards in a scroll area that paints them itself instead of
 * making a widget per card. relayout computes the rows' rectangles in content coordinates and the
 * scroll range; paintEvent draws the rows in view, from cached card images where it can. The
 * "More" button, the chip and "Load more" are real widgets that placeLiveWidgets moves over the
 * painted content. Mouse and keyboard both end in tapRow, which, like the menu and the chip, emits
 * signals and changes no run itself. Menu and keyboard cursor remember a run's id, because row
 * numbers do not survive a model reset.
 */
#include "src/features/studio/library/studio_library_grid.h"

#include "src/features/studio/library/studio_tile_art.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kMenuWidth = 210;
constexpr int kMenuRow = 38;

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

// An entry that cannot be used stays in the menu disabled, except the board's, which is left out
// where there is no board. A run that is still running and has no cover yet can only be opened; a
// finished one with a cover offers everything, though "Add to campaign" also needs a live grid.
QList<StudioRunMenuItem> studioRunMenu(const StudioJob &run, bool live, bool board)
{
    const bool cover = run.cover().has_value();
    QList<StudioRunMenuItem> items{{StudioRunAction::open, QStringLiteral("Open in composer"), QStringLiteral("square-pen"), true},
                                   {StudioRunAction::add, QStringLiteral("Add to campaign"), QStringLiteral("megaphone"), live && cover}};
    if (board)
        items.append({StudioRunAction::board, QStringLiteral("Show in placement board"), QStringLiteral("layout-grid"), cover});
    items.append({StudioRunAction::download, QStringLiteral("Download"), QStringLiteral("download"), cover});
    items.append({StudioRunAction::remove, QStringLiteral("Delete"), QStringLiteral("trash-2"), !run.running()});
    return items;
}

StudioLibraryGrid::StudioLibraryGrid(StudioLibraryModel &model, StudioTileArt &art, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_art(art)
{
    setObjectName(QStringLiteral("studio-library-grid"));
    setAccessibleName(QStringLiteral("Creatives"));
    // A Tab stop for the cards while there are any; a click on one acts on it and leaves the
    // keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves would arrive only while a button is held, and no card would react to
    // hovering.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(48);
    ds::repaintOnThemeChange(viewport());

    m_menuButton = new StudioTap(new StudioGlyph(QStringLiteral("ellipsis"), 16, [](const StudioPalette &p) { return p.ink; }),
                                 {.onTap = [this] { setMenuOpen(!m_menuOpen); }, .radius = 8,
                                  .padding = QMargins(6, 6, 6, 6), .height = int(StudioRunCardGeometry::kMenuSide),
                                  .width = int(StudioRunCardGeometry::kMenuSide), .tooltip = QStringLiteral("More")},
                                 viewport());
    m_menuButton->setLook([](const StudioPalette &p) { return StudioTap::Look{withAlpha(p.surface, 0.92), p.line}; });
    m_menuButton->setObjectName(QStringLiteral("studio-run-menu"));
    m_menuButton->setAccessibleName(QStringLiteral("More"));
    m_menuButton->hide();

    auto *chipContent = new QWidget;
    auto *chipRow = studioRow(chipContent, 6);
    chipRow->addWidget(new StudioGlyph(QStringLiteral("plus"), 12, [](const StudioPalette &p) { return p.inkSoft; }));
    m_chipLabel = studioText(QStringLiteral("Add to campaign"), [](const StudioPalette &p) { return studioSans(600, p.ink, 12); });
    chipRow->addWidget(m_chipLabel, 1);
    m_chip = new StudioTap(chipContent,
                           {.onTap = [this] {
                                // The run is looked up when the chip is tapped, since the one chip
                                // serves whichever card is hovered at that moment.
                                if (const StudioJob *run = m_model.runAt(m_hovered))
                                    emit actionRequested(*run, StudioRunAction::add);
                            },
                            .radius = 8, .padding = QMargins(8, 0, 10, 0),
                            .height = int(StudioRunCardGeometry::kChipHeight)},
                           viewport());
    m_chip->setLook([](const StudioPalette &p) { return StudioTap::Look{p.surface, p.lineStrong}; });
    m_chip->setObjectName(QStringLiteral("studio-run-chip"));
    m_chip->setAccessibleName(QStringLiteral("Add to campaign"));
    m_chip->hide();

    m_loadMore = new StudioOutlineButton({.label = QStringLiteral("Load more"), .onTap = [this] { emit loadMoreRequested(); }},
                                         viewport());
    m_loadMore->setObjectName(QStringLiteral("studio-library-load-more"));
    m_loadMore->hide();

    // A close that starts in the popover also goes through setMenuOpen, so m_menuOpen and the
    // popover stay in step and the hover is taken up again.
    m_menu = new StudioAnchoredPopover(m_menuButton, [this](QWidget *parent) { return buildMenu(parent); },
                                       [this] { setMenuOpen(false); }, {.alignRight = true, .offset = QPoint(0, 4)});

    // The cached cards have to be forgotten here: cardImage finds them by run id and compares the
    // look, not the run's contents, so a changed run would keep its old picture.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        forgetCards(); // the runs may have changed
        bool cards = false;
        for (int row = 0; row < m_model.rowCount() && !cards; ++row)
            cards = m_model.runAt(row) != nullptr;
        setFocusPolicy(cards ? Qt::TabFocus : Qt::NoFocus);
        // The open menu belongs to a run that may have gone.
        if (m_menuOpen && m_model.rowOf(m_menuRunId) < 0)
            setMenuOpen(false);
        relayout();
    });
    // The cards are kept here, because a changed pick is part of the look that cardImage compares.
    // A change in a run's own contents has to arrive as a reset to be seen.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] {
        placeLiveWidgets();
        viewport()->update();
    });
    // The repaint asks for the pictures again; one that has arrived has another cache key, which
    // makes its card be painted anew.
    connect(&m_art, &StudioTileArt::ready, viewport(), qOverload<>(&QWidget::update));
}

StudioLibraryGrid::~StudioLibraryGrid() = default;

void StudioLibraryGrid::setLive(bool live)
{
    m_live = live;
    placeLiveWidgets();
}

void StudioLibraryGrid::setBoardAvailable(bool available)
{
    // Read when a menu is built, so nothing in the grid itself needs painting again.
    m_board = available;
}

void StudioLibraryGrid::setMayHaveMore(bool more)
{
    if (m_more == more)
        return;
    m_more = more;
    // The layout sets aside the place for the "Load more" button, so a change moves the content's
    // end as well as the button.
    relayout();
}

int StudioLibraryGrid::scrollY() const
{
    // Layout rectangles are in content coordinates: adding this turns a viewport y into a content
    // y, subtracting it goes the other way.
    return verticalScrollBar()->value();
}

QRect StudioLibraryGrid::visualRect(int row) const
{
    if (row < 0 || row >= m_layout.rects.size())
        return {};
    return m_layout.rects[row].translated(0, -scrollY()).toAlignedRect();
}

// Scrolls as little as needed: up when the card's top is hidden, else down when its bottom is,
// leaving the grid's padding beside it. In a view 600 high at offset 0, a card ending at 900
// scrolls to 300 plus the padding. The scroll bar clamps values beyond its range.
void StudioLibraryGrid::scrollToRow(int row)
{
    if (row < 0 || row >= m_layout.rects.size())
        return;
    const QRectF rect = m_layout.rects[row];
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < bar->value())
        bar->setValue(int(rect.top()) - int(StudioLibraryGridLayout::kPadding));
    else if (rect.bottom() > bar->value() + viewport()->height())
        bar->setValue(int(std::ceil(rect.bottom())) - viewport()->height() + int(StudioLibraryGridLayout::kPadding));
}

void StudioLibraryGrid::relayout(bool keepPlace)
{
    // A new width packs the tiles in other rows: the tile (or heading) at the top of the view
    // stays there, as far into it as before, rather than the pixel offset showing other runs.
    QScrollBar *bar = verticalScrollBar();
    // The place is kept by row number, so keepPlace suits calls where the model's rows are the
    // same before and after, as in a resize.
    int placeRow = -1;
    qreal placeInto = 0;
    if (keepPlace && bar->value() > 0) {
        const QList<int> rows = m_layout.rowsBetween(bar->value(), bar->value() + 1);
        placeRow = rows.isEmpty() ? -1 : rows.first();
        // The view's top edge may lie in a gap between rows; then the first row further down in
        // the view is the anchor, and placeInto becomes negative.
        if (placeRow < 0) {
            const QList<int> below = m_layout.rowsBetween(bar->value(), bar->value() + viewport()->height());
            placeRow = below.isEmpty() ? -1 : below.first();
        }
        if (placeRow >= 0) {
            const QRectF at = m_layout.rects.at(placeRow);
            // A fraction of the height, not pixels, since the tile may change size. A tile at
            // 1000, 200 high, with the view at 1050 gives 0.25; if it moves to 1400 and is 300
            // high, the view goes to 1475.
            placeInto = at.height() > 0 ? (bar->value() - at.top()) / at.height() : 0;
        }
    }
    // The new layout is stored before the range is set, because clamping the scroll value calls
    // scrollContentsBy, which already reads m_layout. The kept place comes after the range, or it
    // would be clamped to the old one.
    m_layout = StudioLibraryGridLayout::compute(m_model.headingRows(), viewport()->width(), m_more, m_model.selecting());
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(m_layout.height)) - viewport()->height()));
    if (placeRow >= 0 && placeRow < m_layout.rects.size()) {
        const QRectF at = m_layout.rects.at(placeRow);
        bar->setValue(int(std::lround(at.top() + placeInto * at.height())));
    }
    // Painted cards for the screen in view and as much again, so scrolling back finds them; the
    // slots are made on idle turns, never inside a frame.
    const int rowsInView = m_layout.tileHeight > 0 ? int(viewport()->height() / m_layout.tileHeight) + 2 : 2;
    // In a view 700 high with tiles of 300 and four columns, rowsInView is 2 + 2 = 4 and the limit
    // 2 * 4 * 4 = 32 cards.
    m_cardLimit = 2 * rowsInView * m_layout.columns;
    // The slots share one pixel size, so looking at the first tells whether all of them still fit.
    if (int(m_cards.size()) > m_cardLimit || (!m_cards.empty() && m_cards.front().image.size() != cardPixels())) {
        forgetCards();
        m_cards.clear();
    }
    growCardsLater();
    syncHoverFromCursor();
    placeLiveWidgets();
    viewport()->update();
}

void StudioLibraryGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout(true);
}

void StudioLibraryGrid::scrollContentsBy(int, int)
{
    // The content moved under the pointer: the card beneath it may be another one.
    syncHoverFromCursor();
    // Children of the viewport do not move with the painted content, so they are placed again even
    // when the hovered row is the same.
    placeLiveWidgets();
    viewport()->update();
}

void StudioLibraryGrid::syncHoverFromCursor()
{
    // While the menu is open the hover stays frozen, so its card keeps its look and its button as
    // the pointer moves into the menu.
    if (m_menuOpen)
        return;
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    // The point (-1, -1) is outside the viewport, so hoverAt clears the hover.
    hoverAt(viewport()->underMouse() && viewport()->rect().contains(pos) ? pos : QPoint(-1, -1));
}

void StudioLibraryGrid::hoverAt(const QPoint &viewportPos)
{
    int row = -1;
    if (viewport()->rect().contains(viewportPos)) {
        row = m_layout.rowAt(QPointF(viewportPos) + QPointF(0, scrollY()));
        // Headings are rows too, but without a run, and count as nothing hovered.
        if (!m_model.runAt(row))
            row = -1;
    }
    hoverRow(row);
}

void StudioLibraryGrid::hoverRow(int row)
{
    if (m_menuOpen || row == m_hovered)
        return;
    m_hovered = row;
    const StudioJob *run = m_model.runAt(row);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    // The forbidden cursor matches tapRow, which ignores a running run while selecting.
    if (run)
        cursor = m_model.selecting() && run->running() ? Qt::ForbiddenCursor : Qt::PointingHandCursor;
    viewport()->setCursor(cursor);
    placeLiveWidgets();
    viewport()->update();
}

// Puts the shared widgets where the current state wants them. It has to run after whatever moves
// or changes the shown card: hover, scroll, layout, menu, selection or the live flag. Hiding is
// decided first, so an early return leaves no stale button behind.
void StudioLibraryGrid::placeLiveWidgets()
{
    const int shownRow = m_menuOpen ? m_model.rowOf(m_menuRunId) : m_hovered;
    const StudioJob *run = m_model.runAt(shownRow);
    const bool showMenu = run && m_live && !m_model.selecting();
    // The chip needs a cover on top of what the menu button needs: a run without one still has its
    // menu, with adding disabled in it.
    const bool canAct = showMenu && run->cover().has_value();
    if (m_more) {
        m_loadMore->setGeometry(m_layout.loadMore.translated(0, -scrollY()).toAlignedRect());
        m_loadMore->show();
    } else {
        m_loadMore->hide();
    }
    if (!showMenu) {
        m_menuButton->hide();
        m_chip->hide();
        return;
    }
    const StudioRunCardGeometry g = StudioRunCardGeometry::of(m_layout.rects[shownRow].translated(0, -scrollY()));
    m_menuButton->setGeometry(g.menu.toAlignedRect());
    m_menuButton->show();
    m_menuButton->raise();
    if (!canAct) {
        m_chip->hide();
        return;
    }
    m_chipCompact = studioChipCompact(g.card.width(), int(run->usedPlatforms().size()));
    // The label is shown or hidden before sizeHint() is asked below, so the measured width fits
    // what the chip will contain.
    m_chipLabel->setVisible(!m_chipCompact);
    m_chip->setTooltip(m_chipCompact ? QStringLiteral("Add to campaign") : QString());
    QRectF chip = g.chip(m_chipCompact);
    if (!m_chipCompact) {
        const int wanted = m_chip->sizeHint().width();
        // The right edge stays and the left one moves: a chip wanting 130 in a row of 180 becomes
        // 130 wide, one wanting 200 is held to 180.
        chip.setLeft(chip.right() - std::min<qreal>(wanted, g.bottomRow.width()));
    }
    m_chip->setGeometry(chip.toAlignedRect());
    m_chip->show();
    m_chip->raise();
}

// Opening takes the hovered run, and does nothing without one. Its id is stored before the popover
// opens, since buildMenu looks the run up by it. On closing, the flag falls first, because
// syncHoverFromCursor returns early while the menu counts as open.
void StudioLibraryGrid::setMenuOpen(bool open)
{
    if (open) {
        const StudioJob *run = m_model.runAt(m_hovered);
        if (!run)
            return;
        m_menuRunId = run->id;
    }
    m_menuOpen = open;
    m_menu->setOpen(open);
    if (!open)
        syncHoverFromCursor();
    placeLiveWidgets();
    viewport()->update();
}

QWidget *StudioLibraryGrid::buildMenu(QWidget *parent)
{
    auto *list = new QWidget;
    auto *column = studioColumn(list);
    const StudioJob *run = m_model.runAt(m_model.rowOf(m_menuRunId));
    // The run can have left the model since the menu was asked for; an empty card is returned
    // then, so the popover still gets a widget.
    if (!run)
        return new StudioPopoverCard(list, kMenuWidth, QMargins(4, 4, 4, 4), parent);
    for (const StudioRunMenuItem &item : studioRunMenu(*run, m_live, m_board)) {
        if (item.action == StudioRunAction::remove)
            column->addWidget(new StudioDivider(list));
        const bool danger = item.action == StudioRunAction::remove && item.enabled;
        const bool enabled = item.enabled;
        auto *content = new QWidget;
        auto *row = studioRow(content, 10);
        row->addWidget(new StudioGlyph(item.icon, 15, [danger, enabled](const StudioPalette &p) {
            return !enabled ? p.muted : danger ? p.bad : p.inkSoft;
        }));
        row->addWidget(studioText(item.label, [danger, enabled](const StudioPalette &p) {
            return studioSans(500, !enabled ? p.muted : danger ? p.bad : p.ink, 13);
        }), 1);
        // The handler outlives the loop's item, so it captures a copy of the action.
        const StudioRunAction action = item.action;
        StudioTap::Options options{.radius = 6, .padding = QMargins(10, 0, 10, 0), .height = kMenuRow};
        // A disabled row gets no handler at all, so tapping it does not reach choose().
        if (enabled)
            options.onTap = [this, action] { choose(action); };
        auto *tap = new StudioTap(content, options, list);
        tap->setObjectName(QStringLiteral("studio-run-menu-item"));
        tap->setAccessibleName(item.label);
        column->addWidget(tap);
    }
    return new StudioPopoverCard(list, kMenuWidth, QMargins(4, 4, 4, 4), parent);
}

StudioTap *StudioLibraryGrid::menuRow(const QString &label) const
{
    if (!m_menu->content())
        return nullptr;
    // Rows are told apart by their accessible name, which buildMenu sets to the label.
    for (StudioTap *tap : m_menu->content()->findChildren<StudioTap *>(QStringLiteral("studio-run-menu-item")))
        if (tap->accessibleName() == label)
            return tap;
    return nullptr;
}

// The run is copied out and the menu closed before the signal goes: a receiver may replace the
// model's rows, and the pointer from runAt would not survive that.
void StudioLibraryGrid::choose(StudioRunAction action)
{
    const StudioJob *found = m_model.runAt(m_model.rowOf(m_menuRunId));
    const std::optional<StudioJob> run = found ? std::optional<StudioJob>(*found) : std::nullopt;
    setMenuOpen(false);
    if (run)
        emit actionRequested(*run, action);
}

void StudioLibraryGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const StudioPalette &palette = StudioPalette::of(this);
    p.fillRect(event->rect(), palette.stageFill);
    const int top = scrollY();
    const qreal dpr = viewport()->devicePixelRatioF();
    // The exposed strip in content coordinates, so just the rows crossing it are drawn: a strip
    // from 0 to 100 at scroll offset 900 covers 900 to 1000. The painter is shifted by the same
    // offset, so rectangles are used as the layout gives them.
    const QRectF band = QRectF(event->rect()).translated(0, top);
    const TextStyle heading = StudioEyebrow::style(palette.muted);
    p.translate(0, -top);
    for (const int row : m_layout.rowsBetween(band.top(), band.bottom())) {
        const QRectF rect = m_layout.rects[row];
        const StudioJob *run = m_model.runAt(row);
        if (!run) {
            ds::drawLine(p, rect, heading, palette.muted, m_model.headingAt(row));
            continue;
        }
        const StudioRunCardLook look = lookOf(row, *run, dpr, true);
        // No image means the cache has no fitting slot for this card yet; it is then painted
        // straight to the view, with the same painter and look.
        if (const QImage *card = cardImage(*run, rect.size(), look, palette, dpr))
            p.drawImage(rect.topLeft(), *card);
        else
            m_painter.paint(p, rect, *run, look, palette);
    }
    if (hasFocus()) {
        // The ring is drawn over the cards and not into their images, so moving the keyboard
        // cursor does not outdate any of them.
        if (const int row = keyboardRow(); row >= 0)
            item_keys::paintFocusRing(p, StudioRunCardGeometry::of(m_layout.rects[row]).card.adjusted(-1, -1, 1, 1),
                                      StudioRunCardGeometry::kRadius + 1, this);
    }
    prepareNearLater();
}

// Collects what a card's appearance depends on besides the run itself. With `ask` false the
// picture is taken just from what the art already holds. chipShown reads the real widget, so
// placeLiveWidgets has to come before the painting.
StudioRunCardLook StudioLibraryGrid::lookOf(int row, const StudioJob &run, qreal dpr, bool ask)
{
    StudioRunCardLook look;
    look.hovered = row == (m_menuOpen ? m_model.rowOf(m_menuRunId) : m_hovered);
    look.selecting = m_model.selecting();
    look.picked = look.selecting && m_model.isPicked(row);
    look.chipShown = look.hovered && m_chip->isVisible();
    if (const std::optional<StudioJobOutput> cover = run.cover()) {
        // A video shows its first picture; none of the grid's videos plays.
        const QString address = studioCoverAddress(*cover);
        const QRectF art = StudioRunCardGeometry::of(m_layout.rects[row]).art;
        // The longer side in device pixels: art of 240 by 300 at a ratio of 1.5 asks for 450.
        const int side = int(std::ceil(std::max(art.width(), art.height()) * dpr));
        look.art = ask ? m_art.image(address, side, cover->isVideo()) : m_art.cached(address, side);
        look.artFailed = m_art.failed(address);
    }
    return look;
}

// The flag folds many paints into one queued call, and it is cleared first in that call so that
// later paints can queue another. With `this` as the context, the call is dropped if the grid is
// destroyed before it runs.
void StudioLibraryGrid::prepareNearLater()
{
    if (m_prepareQueued)
        return;
    m_prepareQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_prepareQueued = false;
            // The cards of the row just under the view and the one just over it are painted on
            // an idle turn, so a scroll step brings them in without painting them in its frame.
            // Their pictures are not asked for here: the cards in view keep the first turn.
            const int top = scrollY();
            // One tile plus a section gap and heading, so the neighbouring line is reached even
            // across a section break.
            const qreal reach = m_layout.tileHeight + StudioLibraryGridLayout::kSectionGap + StudioLibraryGridLayout::kHeading;
            const qreal dpr = viewport()->devicePixelRatioF();
            const StudioPalette &palette = StudioPalette::of(this);
            QList<int> rows = m_layout.rowsBetween(top + viewport()->height(), top + viewport()->height() + reach);
            rows += m_layout.rowsBetween(top - reach, top);
            for (const int row : std::as_const(rows))
                if (const StudioJob *run = m_model.runAt(row))
                    cardImage(*run, m_layout.rects[row].size(), lookOf(row, *run, dpr, false), palette, dpr);
        },
        Qt::QueuedConnection);
}

// Frees the slots without giving up their image memory: `shown` 0 marks a slot as free, and
// cardImage takes the lowest value first.
void StudioLibraryGrid::forgetCards()
{
    for (PaintedCard &card : m_cards) {
        card.runId.clear();
        card.shown = 0;
    }
    m_cardSlots.clear();
}

// Must round as cardImage does for a tile: 220.5 at a ratio of 1.5 is 330.75, so 331 in both. If
// they differed, cardImage would find its slots unfit and throw them all away again and again.
QSize StudioLibraryGrid::cardPixels() const
{
    const qreal dpr = viewport()->devicePixelRatioF();
    return {int(std::ceil(m_layout.tileWidth * dpr)), int(std::ceil(m_layout.tileHeight * dpr))};
}

// Adds up to four slots per event loop turn and queues itself until the limit is reached, so 32
// slots take eight turns. It is also the way back after the cache has been cleared.
void StudioLibraryGrid::growCardsLater()
{
    if (m_growQueued || int(m_cards.size()) >= m_cardLimit)
        return;
    m_growQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_growQueued = false;
            // A few slots a turn: the first touch of fresh memory is what costs.
            const QSize pixels = cardPixels();
            for (int i = 0; i < 4 && int(m_cards.size()) < m_cardLimit && !pixels.isEmpty(); ++i) {
                PaintedCard &card = m_cards.emplace_back();
                card.image = QImage(pixels, QImage::Format_RGB32);
                card.image.fill(0);
            }
            growCardsLater();
        },
        Qt::QueuedConnection);
}

// Returns the run's card as an image, painting it if the kept one no longer matches, or null when
// the caller should paint directly. The pointer is for immediate use: a later call may repaint the
// slot for another run or clear them all.
const QImage *StudioLibraryGrid::cardImage(const StudioJob &run, const QSizeF &size, const StudioRunCardLook &look,
                                           const StudioPalette &palette, qreal dpr)
{
    const qint64 art = look.art ? look.art->cacheKey() : 0;
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    int slot = m_cardSlots.value(run.id, -1);
    if (slot >= 0) {
        PaintedCard &card = m_cards[slot];
        // m_paints serves as a clock: the higher the value, the more recently the card was used.
        card.shown = ++m_paints;
        // Whatever can change a card's picture has to be compared here, apart from the run's
        // contents, which a model reset covers. A new field in the look that is missing here would
        // leave old images on screen.
        if (card.image.size() == pixels && card.image.devicePixelRatio() == dpr && card.palette == &palette && card.art == art
            && card.look.artFailed == look.artFailed && card.look.hovered == look.hovered && card.look.picked == look.picked
            && card.look.selecting == look.selecting && card.look.chipShown == look.chipShown)
            return &card.image;
    } else {
        // The slot of the card shown longest ago; a free one first.
        for (int i = 0; i < int(m_cards.size()); ++i)
            if (slot < 0 || m_cards[i].shown < m_cards[slot].shown)
                slot = i;
        // Until every slot is there, a card is painted as it is rather than evict one in view.
        if (slot < 0 || (m_cards[slot].shown != 0 && int(m_cards.size()) < m_cardLimit)) {
            growCardsLater();
            return nullptr;
        }
        // The old run's entry goes before the slot changes hands; otherwise two ids would lead to
        // one image.
        m_cardSlots.remove(m_cards[slot].runId);
        m_cards[slot].runId = run.id;
        m_cardSlots.insert(run.id, slot);
    }
    PaintedCard &card = m_cards[slot];
    if (card.image.size() != pixels) {
        // Slots of another size (a resize): painted as it is meanwhile, the slots made again.
        forgetCards();
        m_cards.clear();
        growCardsLater();
        return nullptr;
    }
    // With the ratio set on the image, the painter below works in logical units, as it does on the
    // view.
    card.image.setDevicePixelRatio(dpr);
    // The format has no transparency, so what the card leaves unpainted must already have the
    // grid's background colour.
    card.image.fill(palette.stageFill);
    {
        QPainter p(&card.image);
        m_painter.paint(p, QRectF(QPointF(0, 0), size), run, look, palette);
    }
    card.look = look;
    card.look.art = nullptr; // the picture may leave the art's cache; only its key is compared
    card.art = art;
    card.palette = &palette;
    card.shown = ++m_paints;
    return &card.image;
}

bool StudioLibraryGrid::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        hoverAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        // A Leave clears the hover only if the pointer is really outside the viewport; otherwise
        // the card's button and chip would vanish while the pointer is still over the grid.
        if (!viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
            hoverRow(-1);
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The row is remembered so that the release can be compared with it; other buttons store
        // -1.
        m_pressed = mouse->button() == Qt::LeftButton ? m_layout.rowAt(QPointF(mouse->position()) + QPointF(0, scrollY())) : -1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = m_layout.rowAt(QPointF(mouse->position()) + QPointF(0, scrollY()));
        const int pressed = std::exchange(m_pressed, -1);
        // A tap needs press and release on the same row, so dragging off a card cancels it. If
        // both fell into a gap, both rows are -1 and tapRow finds no run.
        if (mouse->button() != Qt::LeftButton || row != pressed)
            return true;
        if (const StudioJob *run = m_model.runAt(row))
            m_keyRunId = run->id; // the keyboard goes on from the card last tapped
        tapRow(row);
        return true;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = m_layout.rowAt(QPointF(help->pos()) + QPointF(0, scrollY()));
        const StudioJob *run = m_model.runAt(row);
        if (run && !run->usedPlatforms().isEmpty()) {
            const StudioRunCardGeometry g = StudioRunCardGeometry::of(m_layout.rects[row]);
            // The badge's width depends on whether the chip takes part of the bottom row, so the
            // tooltip's area is worked out with the chip's present state.
            const qreal width = StudioRunCardPainter::usedInWidth(*run, row == m_hovered && m_chip->isVisible(), g.bottomRow.width());
            const QRectF badge(g.bottomRow.topLeft(), QSizeF(width, g.bottomRow.height()));
            if (badge.contains(QPointF(help->pos()) + QPointF(0, scrollY()))) {
                QToolTip::showText(help->globalPos(), studioUsedInTooltip(*run), viewport());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The common end of a click and of the keyboard's open key: it opens the run, or while selecting
// asks for its pick to be changed. Running runs cannot be picked.
void StudioLibraryGrid::tapRow(int row)
{
    const StudioJob *found = m_model.runAt(row);
    if (!found)
        return;
    const StudioJob run = *found; // the handler may replace the rows
    if (!m_model.selecting())
        emit openRequested(run);
    else if (!run.running())
        emit pickRequested(run);
}

// Finds the cursor's row anew from the run's id, so it follows its card when rows shift. It is -1
// when there is no cursor, its run has gone or the layout has no rectangle for that row.
int StudioLibraryGrid::keyboardRow() const
{
    const int row = m_keyRunId.isEmpty() ? -1 : m_model.rowOf(m_keyRunId);
    return row >= 0 && row < m_layout.rects.size() ? row : -1;
}

int StudioLibraryGrid::keyTarget(int row, int key) const
{
    // Bounded by both, since the layout is computed separately from the model and may hold another
    // number of rows.
    const int count = int(std::min<qsizetype>(m_model.rowCount(), m_layout.rects.size()));
    const auto isRun = [this](int r) { return m_model.runAt(r) != nullptr; };
    switch (key) {
    case Qt::Key_Home:
        for (int r = 0; r < count; ++r)
            if (isRun(r))
                return r;
        return row;
    case Qt::Key_End:
        for (int r = count - 1; r >= 0; --r)
            if (isRun(r))
                return r;
        return row;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Reading order, across the sections' headings.
        const int step = key == Qt::Key_Right ? 1 : -1;
        for (int r = row + step; r >= 0 && r < count; r += step)
            if (isRun(r))
                return r;
        return row;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The card of the nearest line of cards above or below, the one nearest across.
        const QRectF from = m_layout.rects[row];
        const bool down = key == Qt::Key_Down;
        int best = row;
        qreal bestLine = 0;
        qreal bestAcross = 0;
        // From a card at top 400 with centre 350, Down with cards at top 700 and centres 110 and
        // 350 gives both a line distance of 300; across it is 240 against 0, so the second wins.
        // Tops within half a unit count as one line, which absorbs rounding. Where the next line
        // is shorter, its nearest card is taken.
        for (int r = 0; r < count; ++r) {
            if (!isRun(r))
                continue;
            const QRectF to = m_layout.rects[r];
            const qreal line = down ? to.top() - from.top() : from.top() - to.top();
            if (line <= 0.5)
                continue;
            const qreal across = std::abs(to.center().x() - from.center().x());
            if (best == row || line < bestLine - 0.5 || (std::abs(line - bestLine) <= 0.5 && across < bestAcross)) {
                best = r;
                bestLine = line;
                bestAcross = across;
            }
        }
        return best;
    }
    default:
        return row;
    }
}

void StudioLibraryGrid::moveKeyboardTo(int row)
{
    const StudioJob *run = m_model.runAt(row);
    // Headings and rows out of range are ignored, so the cursor can only rest on a run.
    if (!run)
        return;
    m_keyRunId = run->id;
    scrollToRow(row);
    viewport()->update();
}

void StudioLibraryGrid::keyPressEvent(QKeyEvent *event)
{
    const int row = keyboardRow();
    // Keys a card's own buttons leave are not the grid's.
    if (row < 0 || !hasFocus()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (item_keys::actionOf(event)) {
    case item_keys::Action::open:
        // A held key repeats; without this test it would open the run or change its pick over and
        // over. The repeats are still swallowed.
        if (!event->isAutoRepeat())
            tapRow(row);
        return;
    case item_keys::Action::menu:
        // The card's menu, as its "More" button opens it (with a backend, never while selecting).
        if (m_live && !m_model.selecting() && !m_menuOpen) {
            scrollToRow(row);
            // setMenuOpen takes the hovered row, so the keyboard's card is made the hovered one.
            // This must follow the scrolling, which can set the hover back to the card under the
            // pointer.
            m_hovered = row;
            setMenuOpen(true);
        }
        return;
    case item_keys::Action::none:
        break;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The keypad modifier is let through because arrow keys can carry it; combinations with
        // other modifiers go to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            moveKeyboardTo(keyTarget(row, event->key())); // at an edge the cursor stays
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void StudioLibraryGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard comes back to its card while it is still there, else to the first card in view.
    if (keyboardRow() < 0) {
        const int top = scrollY();
        for (const int r : m_layout.rowsBetween(top, top + viewport()->height())) {
            // Takes the first card whose top edge is in view and passes over one that is cut off
            // above, with half a unit allowed for rounding.
            if (const StudioJob *run = m_model.runAt(r); run && m_layout.rects[r].top() >= top - 0.5) {
                m_keyRunId = run->id;
                break;
            }
        }
        // No card begins in view, so the first run of all is used. Should there be none, keyTarget
        // gives back row 0 and moveKeyboardTo ignores it.
        if (keyboardRow() < 0)
            moveKeyboardTo(keyTarget(0, Qt::Key_Home));
    }
    if (const int row = keyboardRow(); row >= 0)
        scrollToRow(row);
    viewport()->update();
}

void StudioLibraryGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The ring is drawn only while the grid has focus, so a repaint is needed to take it away.
    viewport()->update();
}
