/*
 * Keeps the studio's canvas in step with the composer controller. Changes of the controller,
 * theme, palette or size lead to sync(), which works out the layout, updates or rebuilds the
 * frames, brings the toolbar, strip and notices up to date, and then places them. Placement comes
 * last because it reads the frames' sizes and which notices are hidden. A frame that reports a new
 * size triggers placeFrames() alone. Painting stands apart: the ground is drawn from the stage's
 * size, its palette and the dirty area.
 */
#include "src/features/studio/stage/studio_stage.h"

#include "src/design/theme/active_theme.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/stage/studio_stage_frame.h"
#include "src/features/studio/stage/studio_stage_notices.h"
#include "src/features/studio/stage/studio_stage_toolbar.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using namespace studio_stage;

namespace {

// The scrolled content of the frames area: transparent, so the stage's dots show through.
class FramesContent : public QWidget {
public:
    using QWidget::QWidget;
};

} // namespace

const StudioCompositeRenderer &StudioStage::renderer()
{
    static const StudioCompositeRenderer shared;
    return shared;
}

// Delegates with a render source that asks the controller anew on each call. The lambda holds the
// controller by reference, so the controller must still exist whenever it is called.
StudioStage::StudioStage(StudioComposerController &controller, QString brandName, StudioStageOpeners openers,
                         StudioNoticeHost notice, QWidget *parent)
    : StudioStage(controller, std::move(brandName), std::move(openers), std::move(notice),
                  [&controller] { return controller.compositeRender(StudioStage::renderer()); }, parent)
{
}

StudioStage::StudioStage(StudioComposerController &controller, QString brandName, StudioStageOpeners openers,
                         StudioNoticeHost notice, StudioVariantStrip::RenderSource render, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_brandName(std::move(brandName))
    , m_notice(std::move(notice))
{
    setObjectName(QStringLiteral("studio-stage"));
    setMinimumSize(200, 200);
    m_toolbar = new StudioStageToolbar(controller, this);
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("studio-frames-area"));
    m_area->setFrameShape(QFrame::NoFrame);
    // placeFrames() sizes the content itself; a resizable one would be sized by the scroll area
    // instead.
    m_area->setWidgetResizable(false);
    m_area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_area->viewport()->setAutoFillBackground(false);
    m_content = new FramesContent;
    m_area->setWidget(m_content);
    m_content->setAutoFillBackground(false); // after setWidget, which turns it on: the dots show through
    m_strip = new StudioVariantStrip(controller, std::move(openers), m_notice, std::move(render), this);
    m_adapt = new StudioAdaptCard(controller, this);
    m_adapt->hide();
    m_toast = new StudioStageToast(controller, this);
    m_toast->hide();
    ds::repaintOnThemeChange(this);
    // The tabs', toggles' and buttons' fills are taken from the palette when they sync: a new
    // brightness, the application's or one pinned on a window around the stage, syncs again.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioStage::sync);
    connect(&controller, &StudioComposerController::changed, this, &StudioStage::sync);
    // No signal has arrived yet: the first frame and the state of the notices come from this call.
    sync();
}

StudioStage::~StudioStage() = default;

// The frames are held by QPointer, so one destroyed elsewhere reads as null and is left out.
QList<StudioStageFrame *> StudioStage::frames() const
{
    QList<StudioStageFrame *> shown;
    for (const QPointer<StudioStageFrame> &frame : m_frames)
        if (frame)
            shown << frame.data();
    return shown;
}

void StudioStage::sync()
{
    // Worked out first, since the compare choice, the frame size and the chrome below are all
    // taken from it.
    m_layout = StageLayout::of(m_controller, freeSize(QSizeF(size())));
    const int selected = m_controller.selectedVariant();
    QList<StudioStageFrame::Props> wanted;
    if (m_layout.compare) {
        // The selected variant first, then V1 (or V2 when V1 is the selected one).
        const int other = selected == 0 ? 1 : 0;
        wanted << StudioStageFrame::Props{.frameSize = m_layout.frameSize,
                                          .index = selected,
                                          .label = QStringLiteral("V%1").arg(selected + 1),
                                          .interactive = false,
                                          .chrome = false,
                                          .brandName = m_brandName};
        wanted << StudioStageFrame::Props{.frameSize = m_layout.frameSize,
                                          .index = other,
                                          .label = QStringLiteral("V%1").arg(other + 1),
                                          .interactive = false,
                                          .chrome = false,
                                          .brandName = m_brandName};
    } else {
        wanted << StudioStageFrame::Props{.frameSize = m_layout.frameSize,
                                          .index = selected,
                                          .label = QString(),
                                          .interactive = true,
                                          .chrome = m_layout.chrome,
                                          .brandName = m_brandName};
    }
    // The frames are rebuilt only when their number changes: at the first sync, and between one
    // frame and two. Otherwise the same widgets stay and take new props, for instance when another
    // variant is selected.
    if (m_frames.size() != wanted.size()) {
        for (const QPointer<StudioStageFrame> &frame : m_frames)
            delete frame.data();
        m_frames.clear();
        for (const StudioStageFrame::Props &props : wanted) {
            auto *frame = new StudioStageFrame(m_controller, props, m_content);
            connect(frame, &StudioStageFrame::resized, this, &StudioStage::placeFrames);
            // A child added to a parent that is already visible stays hidden until it is shown.
            frame->show();
            m_frames << frame;
        }
    } else {
        for (int i = 0; i < wanted.size(); ++i)
            if (m_frames[i])
                m_frames[i]->setProps(wanted[i]);
    }
    m_toolbar->sync(m_layout.frameSize.width());
    m_strip->sync();

    m_adapt->setVisible(m_controller.status() == StudioJobStatus::adapting);
    // isHidden() tells whether the card itself was switched off. isVisible() would also be false
    // while the stage's window is not shown yet, and the card would miss its sync.
    if (!m_adapt->isHidden())
        m_adapt->sync();
    const bool toast = m_controller.toast();
    if (toast) {
        m_toast->sync();
        m_toast->show();
        // Only the step from off to on calls enter(). If the toast stays on over three syncs, the
        // first calls it and the other two just refresh the toast.
        if (!m_toastShown)
            m_toast->enter();
    } else {
        m_toast->hide();
    }
    m_toastShown = toast;
    placeFrames();
    placeNotices();
    update();
}

//   ┌ toolbar 44 ─────────────────────────────────────────┐
//   │ frames area: inset 16, centred; scrolls when zoomed  │
//   │                                   [adapt card] 16↘  │
//   │            [toast] 100 above the stage's bottom      │
//   ├ variant strip 84 ───────────────────────────────────┤
void StudioStage::placeFrames()
{
    const int w = width();
    const int h = height();
    m_toolbar->setGeometry(0, 0, w, toolbarHeight);
    m_strip->setGeometry(0, h - stripHeight, w, stripHeight);
    // A stage 700 high leaves 700 - 44 - 84 = 572 for the frames.
    const QRect areaRect(0, toolbarHeight, w, std::max(0, h - toolbarHeight - stripHeight));
    m_area->setGeometry(areaRect);
    const bool zoomed = m_controller.zoom().has_value();
    const Qt::ScrollBarPolicy policy = zoomed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_area->setHorizontalScrollBarPolicy(policy);
    m_area->setVerticalScrollBarPolicy(policy);
    // Fitted, the frames area has nothing to scroll: no Tab stop of its own (the frame's controls
    // inside it still are). Zoomed, its arrows scroll the frame.
    m_area->setFocusPolicy(zoomed ? Qt::StrongFocus : Qt::NoFocus);

    QList<StudioStageFrame *> shown = frames();
    int rowWidth = 0;
    int rowHeight = 0;
    for (StudioStageFrame *frame : shown) {
        rowWidth += frame->width();
        rowHeight = std::max(rowHeight, frame->height());
    }
    // One gap for two frames, none for one. With no frame, size - 1 is -1, which the signed
    // maximum turns into 0.
    rowWidth += std::max<qsizetype>(0, shown.size() - 1) * compareGap;
    // At least the visible area, so a small frame stays centred; a larger one scrolls to every edge.
    const QSize viewport = zoomed ? m_area->maximumViewportSize() : areaRect.size();
    // maximumViewportSize() counts the scroll bars as hidden, so a bar on show does not alter the
    // content's size. With 800 visible, a row of 500 gives max(800, 532) = 800 and starts at 150;
    // a row of 1000 gives 1032 and starts at 16.
    const QSize content(std::max(viewport.width(), rowWidth + 2 * inset), std::max(viewport.height(), rowHeight + 2 * inset));
    m_content->resize(content);
    int x = (content.width() - rowWidth) / 2;
    for (StudioStageFrame *frame : shown) {
        frame->move(x, (content.height() - frame->height()) / 2);
        x += frame->width() + compareGap;
    }
}

void StudioStage::placeNotices()
{
    if (!m_adapt->isHidden()) {
        // The card keeps room for its shadow around it: its visible edge is 16 from the corner.
        const QSize card = m_adapt->sizeHint();
        m_adapt->setGeometry(width() - card.width(), height() - stripHeight - card.height(), card.width(), card.height());
        m_adapt->raise();
    }
    if (!m_toast->isHidden()) {
        const QSize hint = m_toast->sizeHint();
        // Keeps 16 free on either side: a hint of 420 in a stage 400 wide is cut to 368 and starts
        // at 16.
        const int tw = std::min(hint.width(), width() - 32);
        m_toast->setGeometry((width() - tw) / 2, height() - 100 - hint.height(), tw, hint.height());
        // Raised after the card, so the toast lies on top where the two overlap.
        m_toast->raise();
    }
}

void StudioStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placing alone would not do: the layout, and with it the frame size, depends on the stage's
    // size.
    sync();
}

void StudioStage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change may arrive while the constructor is still running. Of the child widgets'
    // pointers only m_toast starts as null, so it is the one that can be tested before it is set.
    if (event->type() == QEvent::PaletteChange && m_toast) // m_toast: built last
        sync();
}

void StudioStage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const StudioPalette &palette = StudioPalette::of(this);
    paintStudioStageGround(p, size(), event->rect(), palette.stageFill, palette.stageDot);
}

// Lays the plain fill over the dirty part first, then the dots over the cells that have one, from
// a cached tile where a cell covers whole device pixels.
void paintStudioStageGround(QPainter &p, QSize size, const QRect &dirty, const QColor &fill, const QColor &dot)
{
    constexpr int cell = 16;
    const QRect area = dirty & QRect(QPoint(0, 0), size);
    p.fillRect(area, fill);
    // Cells whose dot's centre lies inside the stage; the rest is fill only.
    const QRect dotted = area & QRect(0, 0, int(DsDotGrid::centres(size.width(), cell).size()) * cell,
                                      int(DsDotGrid::centres(size.height(), cell).size()) * cell);
    // A stage 100 wide has centres from 8 to 88, so six cells or 96 pixels carry dots; a dirty
    // strip within the last 4 is finished with the fill.
    if (dotted.isEmpty())
        return;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const qreal side = cell * ratio;
    // A ratio of 1.25 makes a cell 20 device pixels and can be tiled; 1.1 makes it 17.6, and a
    // rounded tile would drift off the grid. The tolerance absorbs floating-point error.
    if (std::abs(side - std::round(side)) > 1e-6) {
        // A pixel ratio that splits a cell's pixels: the dots one by one.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // Starts at the cell holding the region's first pixel; bottom() and right() are the last
        // pixels inside, hence <=. Rows 20 to 50 touch cells 1 to 3.
        for (int y = dotted.top() / cell; y * cell <= dotted.bottom(); ++y)
            for (int x = dotted.left() / cell; x * cell <= dotted.right(); ++x)
                p.drawEllipse(QPointF(x * cell + cell / 2.0, y * cell + cell / 2.0), 1, 1);
        p.restore();
        return;
    }
    // The cache is shared by the whole application, hence the prefix. New colours or a screen of
    // another pixel ratio make a new key, so an outdated tile is never picked up.
    const QString key = QStringLiteral("studio-stage-cell:%1:%2:%3").arg(fill.rgba()).arg(dot.rgba()).arg(ratio);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        // Drawn as the window's own pixels are (premultiplied), so the dot blends the same.
        QImage image(int(std::round(side)), int(std::round(side)), QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the dot is drawn in logical units: at ratio 2 the image is 32
        // pixels wide and the centre at 8 falls on pixel 16.
        image.setDevicePixelRatio(ratio);
        image.fill(fill);
        QPainter t(&image);
        t.setRenderHint(QPainter::Antialiasing);
        t.setPen(Qt::NoPen);
        t.setBrush(dot);
        t.drawEllipse(QPointF(cell / 2.0, cell / 2.0), 1, 1);
        // The painter must let go of the image before it is converted.
        t.end();
        tile = QPixmap::fromImage(image);
        QPixmapCache::insert(key, tile);
    }
    // The offset starts the tile where the region cuts into its cell: a region from x = 20 begins
    // 4 pixels into the tile. Without it the dots would shift with each partial repaint.
    p.drawTiledPixmap(dotted, tile, QPoint(dotted.left() % cell, dotted.top() % cell));
}
