/*
 * Draws three small notices over the stage: a pill that tells how a frame is cropped, a toast for
 * a finished run and a card that counts renditions as they are adapted. Their texts are read from
 * the composer controller whenever they are measured or painted, so after a change sync() has to
 * run for a notice to follow. The buttons supply the clicks, while the notice itself paints their
 * glyph or word at the button's geometry. Each sizeHint adds up the same insets that the painting
 * uses, so the two must be changed together.
 */
#include "src/features/studio/stage/studio_stage_notices.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Shared by sizeHint and paintEvent, so the pill is measured in the font it is drawn with.
TextStyle hintStyle(const StudioPalette &palette)
{
    return studioSans(600, palette.inkSoft, 11);
}

QString methodLabel(AdaptMethod method)
{
    switch (method) {
    case AdaptMethod::native: return QStringLiteral("Native");
    case AdaptMethod::crop: return QStringLiteral("Smart crop");
    case AdaptMethod::extend: return QStringLiteral("AI extend");
    }
    return {};
}

// The card alone; with the margin on both sides the widget is 252 + 32 = 284 wide.
constexpr int kCardWidth = 252;
constexpr int kCardMargin = 16; // room for the shadow around the card

} // namespace

// ---- StudioReframeHint ------------------------------------------------------------------------

StudioReframeHint::StudioReframeHint(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("studio-reframe-hint"));
    m_spinner = new StudioSpinner(11, this);
    // The index and ratio are read at the moment of the tap, so the button follows the last
    // setTarget without being rebuilt.
    m_reset = new StudioTap({.onTap = [this] { m_controller.resetFocus(m_index, m_ratio); },
                             .radius = 99,
                             .padding = QMargins(4, 4, 4, 4),
                             .height = 20,
                             .width = 20,
                             .tooltip = QStringLiteral("Back to the smart crop")},
                            this);
    m_reset->setObjectName(QStringLiteral("studio-reframe-reset"));
    ds::repaintOnThemeChange(this);
    // Settles which children are hidden before anyone asks for sizeHint, which depends on it.
    sync();
}

void StudioReframeHint::setTarget(qint64 index, StudioRatio ratio)
{
    m_index = index;
    m_ratio = ratio;
    sync();
}

// Saving goes before the framing state and is asked without an index or ratio, so the hint shows
// it whichever target it has.
QString StudioReframeHint::text() const
{
    if (m_controller.savingFrame())
        return QStringLiteral("Saving framing\u2026");
    return m_controller.isFramed(m_index, m_ratio) ? QStringLiteral("Your framing \u00B7 drag to adjust")
                                                   : QStringLiteral("Smart crop \u00B7 drag to reframe");
}

// isVisibleTo leaves out whether the hint itself is on screen, so the button is also found before
// the window is shown; null means that there is nothing to reset now.
StudioTap *StudioReframeHint::resetButton() const
{
    return m_reset->isVisibleTo(this) ? m_reset : nullptr;
}

//   ( ⟲  Your framing · drag to adjust  (↺) )   inset 10 · 4 · 4 · 4, glyph 12, gaps 6 and 4
QSize StudioReframeHint::sizeHint() const
{
    const qreal text = ds::textSize(hintStyle(StudioPalette::of(this)), this->text()).width();
    // isHidden reads the button's own flag, not its parents'. A text 150.2 wide gives 206.2, so
    // 207 with the button, and 188.2, so 189 without it.
    const bool reset = !m_reset->isHidden();
    return QSize(int(std::ceil(10 + 12 + 6 + text + (reset ? 4 + 20 : 6) + 4)), 28);
}

// The order matters: the button's visibility decides sizeHint, the size decides the geometry, and
// the children are placed by the final width and height.
void StudioReframeHint::sync()
{
    const bool saving = m_controller.savingFrame();
    const bool framed = m_controller.isFramed(m_index, m_ratio);
    m_spinner->setVisible(saving);
    // While a save runs the button is gone, so the framing cannot be reset from here until it
    // ends.
    m_reset->setVisible(framed && !saving);
    const QSize hint = sizeHint();
    // A parent 400 wide and a hint of 207 give x = 96. The y is kept, as the owner chooses it.
    // With an unchanged size nothing moves, so a resized parent has to place the hint itself.
    if (parentWidget() && size() != hint) {
        // Stays centred at the top of its frame as the text changes.
        setGeometry((parentWidget()->width() - hint.width()) / 2, y(), hint.width(), hint.height());
    }
    m_spinner->move(10, (height() - 11) / 2);
    m_reset->move(width() - 4 - 20, (height() - 20) / 2);
    update();
}

void StudioReframeHint::paintEvent(QPaintEvent *)
{
    // The owner can resize the hint without a sync(), so the children are placed again before
    // their geometry is used below.
    m_spinner->move(10, (height() - 11) / 2);
    m_reset->move(width() - 4 - 20, (height() - 20) / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    QColor fill = palette.surface;
    fill.setAlphaF(0.92f);
    // Half a pixel in on each side keeps the whole 1 pixel outline inside the widget and sharp on
    // its straight edges.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette.line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The spinner stands in the same spot during a save, so only one of the two is shown.
    if (!m_controller.savingFrame())
        ds::drawIcon(p, QRectF(10, height() / 2.0 - 6, 12, 12), QStringLiteral("move"), 12, palette.inkSoft);
    const qreal textLeft = 10 + 12 + 6;
    // Mirrors the sums of sizeHint: 28 on the right with the button, 10 without. A change to only
    // one of them would squeeze the text.
    const qreal textRight = m_reset->isHidden() ? width() - 10 : width() - 4 - 20 - 4;
    ds::drawLine(p, QRectF(textLeft, 0, textRight - textLeft, height()), hintStyle(palette), palette.inkSoft, text());
    if (!m_reset->isHidden()) {
        const QRectF r = m_reset->geometry();
        ds::drawIcon(p, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12), QStringLiteral("rotate-ccw"), 12, palette.inkSoft);
    }
}

// ---- StudioStageToast -------------------------------------------------------------------------

StudioStageToast::StudioStageToast(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_entrance(this, 280, [] {
        // Starts fast and settles slowly: at about 30 percent of the time the value is already at
        // 0.875.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.16, 1), QPointF(0.3, 1), QPointF(1, 1));
        return curve;
    }())
{
    setObjectName(QStringLiteral("studio-stage-toast"));
    QColor hover = StudioPalette::of(this).onInverse;
    hover.setAlphaF(0.12f);
    m_dismiss = new StudioTap({.onTap = [this] { m_controller.dismissToast(); },
                               .radius = 6,
                               .hover = hover,
                               .padding = QMargins(8, 4, 8, 4)},
                              this);
    m_dismiss->setObjectName(QStringLiteral("studio-toast-dismiss"));
    // The button is given no text, since its word is painted by the toast, so assistive tools need
    // the name from here.
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    ds::repaintOnThemeChange(this);
    // Rests at the end value, so a toast that is shown without enter() is fully opaque and in
    // place.
    m_entrance.setTarget(1, false);
}

// The same sentence is built again in two parts in paintEvent, for the two weights; the wording
// must stay equal, because sizeHint measures this one.
QString StudioStageToast::text() const
{
    return QStringLiteral("%1 variants ready \u00B7 %2 renditions adapted")
        .arg(m_controller.variants())
        .arg(m_controller.quote().renditions.size());
}

void StudioStageToast::enter()
{
    // Jumps back to the start first; a toast already at 1 would otherwise have no way to go and
    // would not animate again.
    m_entrance.setTarget(0, false);
    m_entrance.setTarget(1, true);
}

QSize StudioStageToast::sizeHint() const
{
    const StudioPalette &palette = StudioPalette::of(this);
    // The whole sentence is measured in bold although its second half is painted in regular
    // weight, which leaves a little to spare.
    const qreal words = ds::textSize(studioSans(700, palette.onInverse, 13), text()).width() + 4;
    const qreal dismiss = ds::textSize(studioSans(600, palette.onInverse, 13), QStringLiteral("Dismiss")).width() + 16;
    return QSize(int(std::ceil(14 + 15 + 10 + words + 10 + dismiss + 6)), 38);
}

void StudioStageToast::sync()
{
    // Only announces a new size hint; unlike the other two notices, the toast leaves its resizing
    // to its owner.
    updateGeometry();
    update();
}

void StudioStageToast::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const StudioPalette &palette = StudioPalette::of(this);
    // Rounded up before the padding of 8 on each side is added: a word of 49.3 gives 66, which in
    // a toast 421 wide puts the button at x = 349.
    const int dismiss = int(std::ceil(ds::textSize(studioSans(600, palette.onInverse, 13), QStringLiteral("Dismiss")).width())) + 16;
    m_dismiss->setGeometry(width() - 6 - dismiss, 6, dismiss, height() - 12);
}

//   [ ✓  4 variants ready · 5 renditions adapted          ( Dismiss ) ]   inverse, radius 8
void StudioStageToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    // One value drives both the fade and the rise: at 0.25 the toast is a quarter opaque and 6
    // pixels below its place.
    const qreal t = m_entrance.value();
    p.setOpacity(t);
    p.translate(0, 8 * (1 - t));
    const QRectF box(rect());
    paintBoxShadows(p, box, 8, {BoxShadow{QColor::fromRgba(0x1F0F1B3D), QPointF(0, 6), 16, -4}});
    p.setPen(Qt::NoPen);
    p.setBrush(palette.inverse);
    p.drawRoundedRect(box, 8, 8);
    ds::drawIcon(p, QRectF(14, height() / 2.0 - 7.5, 15, 15), QStringLiteral("check"), 15, palette.onInverse);
    const qreal left = 14 + 15 + 10;
    const qreal right = m_dismiss->geometry().left() - 10;
    const QString bold = QStringLiteral("%1 variants ready").arg(m_controller.variants());
    const QString rest = QStringLiteral(" \u00B7 %1 renditions adapted").arg(m_controller.quote().renditions.size());
    const TextStyle strong = studioSans(700, palette.onInverse, 13);
    const TextStyle plain = studioSans(400, palette.onInverse, 13);
    // The bold part gets its room first and is cut at the button; the rest takes what remains and
    // is left out when that is 8 pixels or less.
    const qreal boldWidth = std::min(ds::textSize(strong, bold).width(), right - left);
    ds::drawLine(p, QRectF(left, 0, boldWidth, height()), strong, palette.onInverse, bold);
    if (right - left - boldWidth > 8)
        ds::drawLine(p, QRectF(left + boldWidth, 0, right - left - boldWidth, height()), plain, palette.onInverse, rest);
    QColor soft = palette.onInverse;
    soft.setAlphaF(0.8f);
    // Painted here and not by the button, so the word fades and moves with the toast.
    ds::drawLine(p, QRectF(m_dismiss->geometry()), studioSans(600, soft, 13), soft, QStringLiteral("Dismiss"), Qt::AlignHCenter);
}

// ---- StudioAdaptCard --------------------------------------------------------------------------

StudioAdaptCard::StudioAdaptCard(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("studio-adapt-card"));
    // Clicks pass through to what lies beneath, which matters as the widget is larger than the
    // visible card by its shadow margin.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinner = new StudioSpinner(11, this);
    // Set once, as the header does not move: 12 below the card's top centres a glyph of 11 in the
    // 36 high header, to the half pixel.
    spinner->move(kCardMargin + 12, kCardMargin + 10 + 2);
    ds::repaintOnThemeChange(this);
}

QString StudioAdaptCard::counter() const
{
    const int n = int(m_controller.quote().renditions.size());
    // The clamp keeps the text sensible if the count runs past the list: 7 of 5 reads "5/5", and
    // an empty list reads "0/0".
    return QStringLiteral("%1/%2").arg(std::clamp(m_controller.adapted(), 0, n)).arg(n);
}

QSize StudioAdaptCard::sizeHint() const
{
    const int rows = int(m_controller.quote().renditions.size());
    // Five rows need 8 + 80 + 28 + 10 = 126, so the widget is 36 + 126 + 32 = 194 high. Without
    // rows the max keeps the gaps from counting as -7.
    const int body = 8 + rows * 16 + std::max(0, rows - 1) * 7 + 10;
    return QSize(kCardWidth + 2 * kCardMargin, 36 + body + 2 * kCardMargin);
}

void StudioAdaptCard::sync()
{
    // The number of rows can change with the quote, so the card resizes itself; its position is
    // left alone.
    resize(sizeHint());
    update();
}

//   ┌ ◌  Adapting renditions           3/5 ┐  header, divider below
//   │ ●  1:1    Native             1080×1080 │  done: good disc with a check
//   │ ○  4:5    Smart crop         1080×1350 │  current: ink ring; pending: faint ring
//   └──────────────────────────────────────┘
void StudioAdaptCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    const QRectF card = QRectF(rect()).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    paintBoxShadows(p, card, 12, palette.popoverShadow());
    p.setPen(QPen(palette.divider, 1));
    p.setBrush(palette.surface);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF header(card.left() + 12, card.top(), card.width() - 24, 36);
    const TextStyle mono = studioMono(palette.inkSoft, 10.5);
    const QString count = counter();
    const qreal countWidth = ds::textSize(mono, count).width();
    // Starts 19 into the header, past the spinner of 11 and a gap of 8, and ends 6 before the
    // counter, whose width is measured first.
    ds::drawLine(p, QRectF(header.left() + 11 + 8, header.top(), header.width() - 19 - countWidth - 6, 36),
                 studioSans(700, palette.ink, 13), palette.ink, QStringLiteral("Adapting renditions"));
    ds::drawLine(p, QRectF(header.right() - countWidth, header.top(), countWidth, 36), mono, palette.inkSoft, count,
                 Qt::AlignRight);
    p.fillRect(QRectF(card.left() + 1, card.top() + 36, card.width() - 2, 1), palette.divider);

    const QList<StudioRendition> renditions = m_controller.quote().renditions;
    const int adapted = m_controller.adapted();
    qreal y = card.top() + 37 + 8;
    for (int k = 0; k < renditions.size(); ++k) {
        const StudioRendition &r = renditions[k];
        // Rows are adapted in list order: with a count of 2 in five, rows 0 and 1 are done, row 2
        // is current and the others wait. Once the count reaches the list's size, no row is
        // current.
        const bool done = k < adapted;
        const bool current = k == adapted;
        const QRectF circle(card.left() + 12, y + 1, 14, 14);
        if (done) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.good);
            p.drawEllipse(circle);
            ds::drawIcon(p, circle.adjusted(2.5, 2.5, -2.5, -2.5), QStringLiteral("check"), 9, palette.surface);
        } else {
            p.setPen(QPen(current ? palette.ink : palette.faint, 1.5));
            p.setBrush(Qt::NoBrush);
            // Half of the 1.5 stroke goes inwards, so the ring is as large as the filled disc and
            // a row does not jump when it is done.
            p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        const QColor ink = done || current ? palette.ink : palette.muted;
        const qreal x = circle.right() + 8;
        // A fixed column of 46 lines up the method names whatever the ratio's text.
        ds::drawLine(p, QRectF(x, y, 46, 16), studioMono(ink, 11, {.w = 600}), ink, aspectLabel(r.ratio));
        const TextStyle px = studioMono(palette.muted, 10.5);
        const qreal pxWidth = ds::textSize(px, r.pixels).width();
        // Gets what is left between the ratio column and the pixel size: with a pixel text 60
        // wide, 252 - 12 - 60 - 6 - 34 - 46 = 94.
        ds::drawLine(p, QRectF(x + 46, y, card.right() - 12 - pxWidth - 6 - x - 46, 16), studioSans(400, ink, 12.5), ink,
                     methodLabel(r.method));
        ds::drawLine(p, QRectF(card.right() - 12 - pxWidth, y, pxWidth, 16), px, palette.muted, r.pixels, Qt::AlignRight);
        // The same step of row and gap that sizeHint counts; a different one would run out of the
        // card or leave a hole at its foot.
        y += 16 + 7;
    }
}
