/*
 * Shows picture tiles in wrapping rows and loads a tile's picture once that tile is painted. The
 * model holds the tiles and the busy key, the view holds the tile size, hover state and pictures,
 * and the delegate reads both as it paints. Painting drives loading: the delegate asks the view
 * for a missing picture, which comes from the cache within the same paint or joins a queue. A
 * queued call starts the fetches later, and a finished fetch repaints the tiles of its address and
 * lets the next one start. Clicks and keys meet in one activation method, which emits the row.
 */
#include "src/features/studio/widgets/studio_picker_grid.h"

#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// ---- shape ----------------------------------------------------------------------------------

int StudioPickerShape::columnsFor(int rowWidth) const
{
    // The inner floor keeps the divisor above zero, the outer one gives a row narrower than a tile
    // its single column. Square tiles take 140 + 8 = 148 each, so a 640 row holds 640 / 148 = 4.
    return std::max(1, rowWidth / std::max(1, width + gap));
}

// Shares the row equally among the columns and takes the gap off each share; the division rounds
// down, so the cells never add up to more than the row. Square tiles in 640: 640 / 4 - 8 = 152
// wide. A single column in a row of 100 shrinks instead, to 92.
StudioPickerShape StudioPickerShape::fitted(int rowWidth) const
{
    const int columns = columnsFor(rowWidth);
    StudioPickerShape out = *this;
    out.width = std::max(1, rowWidth / columns - gap);
    // A picture as tall as its tile marks a square tile, which stays square. Otherwise only the
    // picture scales and the text strip keeps its height: product tiles in 640 become 150 wide,
    // the picture 120 * 150 / 140 = 129 high, and the tile 129 + 60 = 189.
    if (pictureHeight >= height) {
        out.height = out.pictureHeight = out.width;
    } else {
        out.pictureHeight = int(std::lround(double(pictureHeight) * out.width / std::max(1, width)));
        out.height = out.pictureHeight + (height - pictureHeight);
    }
    return out;
}

// ---- model ------------------------------------------------------------------------------------

StudioPickerModel::StudioPickerModel(QObject *parent) : QAbstractListModel(parent) {}

// Compares keys and addresses position by position, so an added, removed or moved tile resets the
// model, while a new caption on one of twenty tiles gives a single dataChanged for that row.
void StudioPickerModel::setTiles(const QList<StudioPickerTile> &tiles)
{
    const auto same = [](const StudioPickerTile &a, const StudioPickerTile &b) { return a.key == b.key && a.url == b.url; };
    bool sameRows = tiles.size() == m_tiles.size();
    for (qsizetype i = 0; sameRows && i < tiles.size(); ++i)
        sameRows = same(tiles[i], m_tiles[i]);
    if (!sameRows) {
        beginResetModel();
        m_tiles = tiles;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].tip == m_tiles[i].tip && tiles[i].hatchWhenBroken == m_tiles[i].hatchWhenBroken
            && tiles[i].title == m_tiles[i].title && tiles[i].caption == m_tiles[i].caption)
            continue;
        m_tiles[i] = tiles[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

// Notifies the row that loses the veil and the row that gains it. The old row has to be looked up
// before the key is replaced, as the lookup for `before` goes by the key still held.
void StudioPickerModel::setBusyKey(std::optional<QString> key)
{
    if (key == m_busy)
        return;
    const auto rowOf = [this](const std::optional<QString> &k) {
        // No key ends the loop at once and gives -1, as does a key that no tile has; the loop
        // below skips such rows. Where tiles share a key, the first one is notified.
        for (qsizetype i = 0; k && i < m_tiles.size(); ++i) {
            if (m_tiles[i].key == *k)
                return int(i);
        }
        return -1;
    };
    const int before = rowOf(m_busy);
    m_busy = std::move(key);
    const int after = rowOf(m_busy);
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {BusyRole});
    }
}

int StudioPickerModel::rowCount(const QModelIndex &parent) const
{
    // A list has rows only under the root, so a valid parent, which is a tile, reports none.
    return parent.isValid() ? 0 : int(m_tiles.size());
}

QVariant StudioPickerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StudioPickerTile &tile = m_tiles.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return tile.tip;
    case KeyRole:
        return tile.key;
    case UrlRole:
        return tile.url;
    case BusyRole:
        // An empty optional equals no string, so without a busy key this is false for every tile,
        // even one whose key is empty.
        return m_busy == tile.key;
    case HatchWhenBrokenRole:
        return tile.hatchWhenBroken;
    case TitleRole:
        return tile.title;
    case CaptionRole:
        return tile.caption;
    default:
        return {};
    }
}

// ---- delegate ---------------------------------------------------------------------------------

QSize StudioPickerDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The cell includes the gap, which is how the tiles are spaced: the view's own spacing is 0,
    // and the grid's tileRect() cuts the gap off again for painting and hit tests. Another kind of
    // view gets the square shape.
    const auto *grid = qobject_cast<const StudioPickerGrid *>(option.widget);
    const StudioPickerShape shape = grid ? grid->shape() : StudioPickerShape::square();
    return {shape.width + shape.gap, shape.height + shape.gap};
}

namespace {

// Up to two lines of a title wrapped to the box's width, the second cut with an ellipsis when
// more of the title remains.
void paintTitle(QPainter &p, const QRectF &box, const TextStyle &style, const QString &text)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QList<QTextLine> lines;
    layout.beginLayout();
    // The layout only finds where the lines break; the text is drawn by hand below so that the
    // style's line height applies instead of the font's own spacing.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 2; line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines << line;
    }
    layout.endLayout();
    const qreal lineHeight = style.lineHeight();
    p.setFont(font);
    p.setPen(*style.color);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines[i];
        const bool last = i + 1 == lines.size();
        // The last line takes all the text from its start (-1 means to the end), not just what
        // fitted, because elidedText() adds the ellipsis only when it is given more than the width
        // holds. Trimming removes the space left at a wrap.
        QString part = text.mid(line.textStart(), last ? -1 : line.textLength()).trimmed();
        if (last)
            part = metrics.elidedText(part, Qt::ElideRight, box.width());
        // Centres the font's height in the style's line. With a line height of 18, a font height
        // of 15 and an ascent of 12, the baseline lies 1.5 + 12 = 13.5 below the top of the line.
        const qreal baseline = box.top() + i * lineHeight + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        p.drawText(QPointF(box.left(), baseline), part);
    }
}

} // namespace

// +-- tile (shape: 140 × 140, or 140 × 180) ----+
// | 1 px border: `line`, hovered `lineActive`   |
// |  art: picture cover-fit, radius 7           |
// |       (hatch while loading; broken:         |
// |        finer hatch + image-off, or          |
// |        `sunken`)                            |
// |  busy: black veil 40 % + white spinner      |
// |  (product: picture 120 high, then 4, title  |
// |   on two lines, 4, caption; 6 px insets)    |
// +---------------------------------------------+   the gap to the right and below
void StudioPickerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option hands out the view as const, but painting has to call want(), which changes the
    // grid's queue and picture store.
    auto *grid = qobject_cast<StudioPickerGrid *>(const_cast<QWidget *>(option.widget));
    if (!grid)
        return;
    const StudioPalette &palette = StudioPalette::of(grid);
    const StudioPickerShape &shape = grid->shape();
    const QRectF tile = QRectF(grid->tileRect(option.rect));
    const QRectF inner = tile.adjusted(1, 1, -1, -1);
    const bool square = shape.pictureHeight >= shape.height;
    const QRectF art = square ? inner : QRectF(inner.topLeft(), QSizeF(inner.width(), shape.pictureHeight));
    const QString url = index.data(StudioPickerModel::UrlRole).toString();
    const bool hovered = index.row() == grid->hoveredRow() && !grid->tapsOff();

    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hovered ? palette.lineActive : palette.line);
    // A square tile is filled whole, since its art covers everything but the 1 px border. With
    // text below the picture, the fill must leave the middle open: the two outlines in one path
    // cancel out under the path's default odd-even rule.
    if (square) {
        p.drawRoundedRect(tile, kRadius, kRadius);
    } else {
        QPainterPath ring;
        ring.addRoundedRect(tile, kRadius, kRadius);
        ring.addRoundedRect(inner, kRadius - 1, kRadius - 1);
        p.drawPath(ring); // an outline: the card shows through under the text

        const QString title = index.data(StudioPickerModel::TitleRole).toString();
        const QString caption = index.data(StudioPickerModel::CaptionRole).toString();
        const TextStyle heading = studioSans(500, palette.ink, 12);
        const QRectF text(inner.left() + 6, art.bottom() + 4, inner.width() - 12, 2 * heading.lineHeight());
        paintTitle(p, text, heading, title);
        if (!caption.isEmpty()) {
            const TextStyle small = studioMono(palette.muted, 10);
            const QRectF line(text.left(), text.bottom() + 4, text.width(), small.lineHeight());
            ds::drawLine(p, line, small, palette.muted, caption);
        }
    }

    // This must come before faceOf() and the failed() test below. A cached picture is stored
    // during the call and drawn in this same paint, and an address that is refused shows its
    // broken look at once.
    if (!grid->pictureOf(url) && !grid->failed(url))
        grid->want(url); // a tile on screen: its picture is fetched, or taken from the cache at once
    const bool busy = index.data(StudioPickerModel::BusyRole).toBool();
    const QImage face = grid->faceOf(url, art, inner);
    if (!face.isNull() && !busy) {
        // The usual tile: its rounded picture copied in place, with no clip to set up.
        p.drawImage(art.topLeft(), face);
        p.restore();
        return;
    }
    // A second save, for the clip alone; the two restores at the end undo the clip and then the
    // state saved at the top. The rounding follows the whole inside of the tile, and the
    // intersection with `art` keeps the hatch and the veil off the text.
    p.save();
    beginPictureBox(p, inner, kRadius - 1);
    p.setClipRect(art, Qt::IntersectClip);
    if (!face.isNull()) {
        // want() ignores an empty address, so it never enters the failed set and has to be tested
        // for here; otherwise the tile would show the loading hatch for good.
        p.drawImage(art.topLeft(), face);
    } else if (grid->failed(url) || url.isEmpty()) {
        if (index.data(StudioPickerModel::HatchWhenBrokenRole).toBool()) {
            HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 6).paint(p, art);
            ds::drawIcon(p, art, QStringLiteral("image-off"), 14, palette.muted);
        } else {
            p.fillRect(art, palette.sunken);
        }
    } else {
        HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 10).paint(p, art);
    }
    if (busy) {
        p.fillRect(art, QColor(0, 0, 0, 102));
        const QRectF spinner(art.center() - QPointF(9, 9), QSizeF(18, 18));
        paintStudioSpinner(p, spinner, 1.6, Qt::white, QColor(255, 255, 255, 80), grid->spinnerTurns());
    }
    p.restore();
    p.restore();
}

// ---- view -------------------------------------------------------------------------------------

StudioPickerGrid::StudioPickerGrid(StudioPickerShape shape, QWidget *parent)
    : QListView(parent), m_nominal(shape), m_shape(shape), m_model(new StudioPickerModel(this)), m_spinner(new StudioLoop(viewport(), 800))
{
    setObjectName(QStringLiteral("studio-picker-grid"));
    setModel(m_model);
    setItemDelegate(new StudioPickerDelegate(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Lets the view measure one tile and use that size for the rest, which holds because
    // sizeHint() depends on the grid's shape and not on the row.
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Reached by Tab, its tiles by the arrows; a click picks a tile and leaves the keyboard be.
    setFocusPolicy(Qt::TabFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // Without tracking, move events arrive only while a button is held, and the hover look and the
    // hand cursor depend on them.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The grid paints the card's fill under its tiles itself: a scroll moves what is on screen
    // and a tile's update repaints that tile, never the card, overlay and page beneath.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    ds::repaintOnThemeChange(viewport());
    m_spinner->setEnabled(false);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { m_spinner->setEnabled(m_model->busyKey().has_value()); });
    // Row numbers mean nothing after a reset, so the hovered row is forgotten until the mouse
    // moves again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_hovered = -1;
        m_spinner->setEnabled(m_model->busyKey().has_value());
    });
}

// The hovered row is kept while taps are off, only its look is dropped, so the highlight and the
// hand cursor return without a mouse move once taps are on again.
void StudioPickerGrid::setTapsOff(bool off)
{
    if (m_tapsOff == off)
        return;
    m_tapsOff = off;
    viewport()->setCursor(!off && m_hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

// Clicks and keys both come through here, so the taps-off rule and the range check sit in one
// place. Callers may pass the -1 that tileAt() gives for a gap.
void StudioPickerGrid::activateRow(int row)
{
    if (m_tapsOff || row < 0 || row >= m_model->rowCount())
        return;
    emit tileActivated(row);
}

// Empty while the picture is wanted and also after its load failed; failed() tells the two apart.
// The copy is cheap, as QImage shares its pixels.
std::optional<QImage> StudioPickerGrid::pictureOf(const QString &url) const
{
    const auto found = m_pictures.constFind(url);
    if (found == m_pictures.constEnd())
        return std::nullopt;
    return *found;
}

QImage StudioPickerGrid::faceOf(const QString &url, const QRectF &art, const QRectF &inner) const
{
    const QSizeF box = art.size();
    const auto picture = m_pictures.constFind(url);
    if (picture == m_pictures.constEnd())
        return {};
    const qreal ratio = std::max(devicePixelRatioF(), 1.0);
    // Faces are keyed by address alone, so the size and pixel ratio are checked as well: after a
    // resize or a move to another screen the old face no longer matches and is drawn anew over its
    // entry.
    if (const QImage *face = m_faces.object(url); face && face->deviceIndependentSize() == box && face->devicePixelRatio() == ratio)
        return *face;
    // `inner` is moved so that the art's corner is the origin, which makes the face independent of
    // where the tile is on screen and lets it survive scrolling.
    QImage face = studioRoundedFace(*picture, box, StudioPickerDelegate::kRadius - 1, ratio, inner.translated(-art.topLeft()));
    // The cache owns the copy it gets and may delete it during insert() if it costs more than the
    // whole limit, so the local image is what is returned. The cost is in KB and at least 1: 150
    // by 150 pixels of four bytes count as 87.
    m_faces.insert(url, new QImage(face), std::max<int>(1, int(face.sizeInBytes() / 1024)));
    return face;
}

qreal StudioPickerGrid::spinnerTurns() const
{
    return m_spinner->value();
}

void StudioPickerGrid::want(const QString &url)
{
    // Every repaint of a tile without a picture asks again, so an address already queued, held or
    // failed is left alone. A held picture stays as it was decoded after a resize, and faceOf()
    // fits it to the new size.
    if (url.isEmpty() || m_loading.contains(url) || m_pictures.contains(url) || m_failed.contains(url))
        return;
    const qreal ratio = std::max(devicePixelRatioF(), 1.0);
    // The size asked for is the art the delegate paints, in device pixels: the 1 px borders come
    // off the width, and off the height only where the picture fills the tile. A 152 square tile
    // at ratio 2 gives 150 * 2 = 300 each way.
    const int pictureHeight = m_shape.pictureHeight >= m_shape.height ? m_shape.height - 2 : m_shape.pictureHeight;
    const QSize box = (QSizeF(m_shape.width - 2, pictureHeight) * ratio).toSize();
    if (std::optional<QImage> hit = thumbnail_loader::cached(url, box)) {
        m_pictures.insert(url, *hit);
        return;
    }
    if (!thumbnail_loader::canLoad(url)) {
        m_failed.insert(url); // a refused address never starts a fetch
        return;
    }
    m_loading.insert(url);
    m_waiting.append({url, box});
    // One paint may want dozens of pictures; the flag folds them into a single queued call, which
    // runs once control is back in the event loop.
    if (!m_startScheduled) {
        m_startScheduled = true;
        QMetaObject::invokeMethod(this, &StudioPickerGrid::startLoads, Qt::QueuedConnection);
    }
}

// Starting a fetch costs the UI thread a request of its own, so a painted screen's pictures do not
// all start within its frame: at most as many run at once as the client opens connections to a
// server.
void StudioPickerGrid::startLoads()
{
    constexpr int kFetchesAtOnce = 6;
    // Cleared first, so that an address wanted from here on schedules a new call.
    m_startScheduled = false;
    while (m_fetching < kFetchesAtOnce && !m_waiting.isEmpty()) {
        // The entry is copied out of the queue and the count raised before load() runs, so a
        // startLoads() call made from inside load() finds both up to date. With 20 wanted tiles on
        // screen 6 start and 14 wait, and each one that ends lets another in.
        const auto [url, box] = m_waiting.takeFirst();
        if (!isShown(url)) {
            m_loading.remove(url); // asked for again when it is painted again
            continue;
        }
        ++m_fetching;
        load(url, box);
    }
}

// Looks at every row with the address, since several tiles may share one picture and a single
// visible one is reason enough to fetch it.
bool StudioPickerGrid::isShown(const QString &url) const
{
    const QRect shown = viewport()->rect();
    const QList<StudioPickerTile> &tiles = m_model->tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].url == url && visualRect(m_model->index(int(i))).intersects(shown))
            return true;
    }
    return false;
}

// Takes its arguments by value because the coroutine outlives the call that started it; references
// would dangle after the first suspension.
QCoro::Task<> StudioPickerGrid::load(QString url, QSize box)
{
    QPointer<StudioPickerGrid> self(this);
    const safe_url::ImageFetchResult result = co_await thumbnail_loader::load(url, box);
    // The grid may be destroyed while the fetch runs. Past this point members are used, so the
    // check has to come straight after the wait.
    if (!self)
        co_return;
    // The slot is given back whether the load worked or not. Leaving this out on any path would
    // lower the number of fetches at once until none started.
    --m_fetching;
    m_loading.remove(url);
    if (result.ok())
        m_pictures.insert(url, result.image);
    else
        m_failed.insert(url); // nothing is retried: the tile shows its broken look
    repaintUrl(url);
    startLoads();
}

void StudioPickerGrid::repaintUrl(const QString &url)
{
    const QList<StudioPickerTile> &tiles = m_model->tiles();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].url == url)
            viewport()->update(visualRect(m_model->index(int(i))));
    }
}

// Stores the new row before it asks for repaints, because the delegate compares against
// hoveredRow(). Just the tile left and the tile entered are repainted; -1 stands for no tile.
void StudioPickerGrid::setHovered(int row)
{
    if (row == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = row;
    for (const int r : {old, row}) {
        if (r >= 0)
            viewport()->update(visualRect(m_model->index(r)));
    }
    viewport()->setCursor(row >= 0 && !m_tapsOff ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

namespace {

// The row under a point, only inside a tile (the gaps belong to none).
int tileAt(const StudioPickerGrid &grid, const QPoint &point)
{
    // indexAt() answers for the whole cell, gap included. In a 160 cell with a 152 tile, a point
    // 155 from the left has a valid index but lies in the gap, so the result is -1.
    const QModelIndex index = grid.indexAt(point);
    if (!index.isValid() || !grid.tileRect(grid.visualRect(index)).contains(point))
        return -1;
    return index.row();
}

} // namespace

void StudioPickerGrid::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setHovered(tileAt(*this, event->position().toPoint()));
}

void StudioPickerGrid::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    setHovered(-1);
}

void StudioPickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        activateRow(tileAt(*this, event->position().toPoint()));
}

void StudioPickerGrid::keyPressEvent(QKeyEvent *event)
{
    // The key is used up here even when taps are off and nothing is emitted, so it reaches neither
    // the base view's own handling nor a parent such as a dialog with a default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && currentIndex().isValid()) {
        activateRow(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// The width the view lays its rows out in: the viewport with room kept for the scroll bar
// whether it shows or not, so the tiles do not change size as it comes and goes.
void StudioPickerGrid::fitTiles()
{
    int rowWidth = maximumViewportSize().width();
    const QScrollBar *bar = verticalScrollBar();
    // Room is taken off only for a bar that appears as needed and takes space of its own; a bar
    // the style draws over the content costs no width. Some styles also put the frame around the
    // contents alone, and then its two sides count too.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)) {
        int frame = 0;
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
            QStyleOption option;
            option.initFrom(this);
            frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        }
        rowWidth -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) + frame;
    }
    // Fits the nominal shape, never the last fitted one, so the result depends on the width alone.
    // From 640 to 740 the nominal 148 gives five columns, while the widened 160 would stay at
    // four.
    const StudioPickerShape fitted = m_nominal.fitted(rowWidth);
    if (fitted.width == m_shape.width && fitted.height == m_shape.height)
        return;
    m_shape = fitted;
    scheduleDelayedItemsLayout();
}

void StudioPickerGrid::resizeEvent(QResizeEvent *event)
{
    // Runs before the base class handles the resize, so the new tile size is in place when the
    // rows are wrapped again.
    fitTiles();
    QListView::resizeEvent(event);
}

void StudioPickerGrid::paintEvent(QPaintEvent *event)
{
    {
        // The viewport is marked opaque, so Qt clears nothing and this fill has to cover the whole
        // exposed area. The block ends the painter before the base class opens its own, as a
        // widget takes one active painter at a time.
        QPainter p(viewport());
        p.fillRect(event->rect(), StudioPalette::of(this).surface);
    }
    QListView::paintEvent(event);
    // The tile the keyboard is on.
    if (hasFocus() && currentIndex().isValid()) {
        QPainter p(viewport());
        const QRectF tile = QRectF(tileRect(visualRect(currentIndex())));
        item_keys::paintFocusRing(p, tile.adjusted(1, 1, -1, -1), StudioPickerDelegate::kRadius - 1, this);
    }
}

bool StudioPickerGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Only over a tile, never over the gap beside it.
        auto *help = static_cast<QHelpEvent *>(event);
        // Returning true keeps the event from the base view, which would show the tile's tip for
        // the gap as well, since the gap belongs to the cell. Over a tile the base view reads the
        // tip from the model.
        if (tileAt(*this, help->pos()) < 0) {
            QToolTip::hideText();
            return true;
        }
    }
    return QListView::viewportEvent(event);
}
