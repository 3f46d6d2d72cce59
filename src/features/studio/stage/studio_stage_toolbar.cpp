/*
 * Draws and runs a stage toolbar of three groups: a scrolling row of ratio tabs, three toggles and
 * the zoom controls. State comes in through sync(), which reads the controller, rewires every
 * tap's action and look, and then calls place(). The taps only call the controller, so a click
 * shows here at the next sync(). place() alone positions the children; scrollTabs(), revealTab()
 * and the wheel handling change m_tabScroll and rely on place() to clamp and apply it.
 * paintEvent() derives the boxes behind the groups from the children's geometry, so it has to run
 * after place().
 */
#include "src/features/studio/stage/studio_stage_toolbar.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_paint.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace studio_stage;

namespace {

// A ratio tab: the ratio's glyph and its label (" MASTER" after the master's).
class RatioTab : public StudioTap {
public:
    RatioTab(StudioRatio ratio, bool master, QWidget *parent)
        : StudioTap({.radius = 6, .padding = QMargins(8, 0, 8, 0), .height = 22}, parent)
        , m_ratio(ratio)
        , m_master(master)
    {
        setObjectName(QStringLiteral("studio-ratio-tab"));
        setAccessibleName(text());
        setFixedWidth(sizeHint().width());
    }
    QString text() const { return aspectLabel(m_ratio) + (m_master ? QStringLiteral(" MASTER") : QString()); }
    StudioRatio ratio() const { return m_ratio; }
    // Changes the ink only; the fill behind a selected tab is set separately, through setBase() in
    // sync().
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    // Compact, in a strip too narrow for the whole of the widest tab: the label without the glyph.
    void setCompact(bool compact)
    {
        // The early return matters because place() calls this on each layout pass, and most passes
        // change nothing.
        if (compact == m_compact)
            return;
        m_compact = compact;
        setFixedWidth(sizeHint().width());
        update();
    }
    QSize sizeHint() const override { return QSize(widthFor(m_compact), 22); }
    // Takes the mode as an argument so that place() can measure the full width while the tab is
    // compact. With text 40.2 wide, the full tab is 8 + 17 + 40.2 + 8 = 73.2, rounded up to 74,
    // and the compact one is 56.2, rounded up to 57.
    int widthFor(bool compact) const
    {
        const qreal w = ds::textSize(studioMono(Qt::black, 10.5, {.w = 600}), text()).width();
        return int(std::ceil(8 + (compact ? 0 : 11 + 6) + w + 8));
    }

protected:
    void paintContent(QPainter &p, const QRectF &r) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        const QColor ink = m_selected ? palette.ink : palette.inkSoft;
        // The glyph's 11 plus its gap of 6, the same sum widthFor() reserves; if the two differ,
        // the label no longer fits its tab.
        const qreal glyph = m_compact ? 0 : 17;
        if (!m_compact)
            RatioGlyph::paint(p, QPointF(r.left() + 5.5, r.center().y()), m_ratio, 11, ink);
        ds::drawLine(p, QRectF(r.left() + glyph, r.top(), r.width() - glyph, r.height()), studioMono(ink, 10.5, {.w = 600}), ink, text());
    }

private:
    StudioRatio m_ratio;
    bool m_master;
    bool m_selected = false;
    bool m_compact = false;
};

// A tap showing one icon, or a short text, in `inkSoft` (or `ink` when on, `faint` when off).
class GlyphTap : public StudioTap {
public:
    GlyphTap(QString icon, qreal size, Options options, QWidget *parent)
        : StudioTap(std::move(options), parent)
        , m_icon(std::move(icon))
        , m_size(size)
    {
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    // `faint` takes precedence over `on` for the icon's colour. A tap with text draws in `ink`
    // whatever the look, with only the opacity applied.
    void setLook(bool on, qreal opacity, bool faint = false)
    {
        m_on = on;
        m_opacity = opacity;
        m_faint = faint;
        setBase(on ? std::optional<QColor>(StudioPalette::of(this).selectedFill) : std::nullopt);
        update();
    }

protected:
    void paintContent(QPainter &p, const QRectF &r) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        const QColor colour = m_faint ? palette.faint : m_on ? palette.ink : palette.inkSoft;
        p.setOpacity(m_opacity);
        // Text replaces the icon, which is why the percentage tap can be made with an empty icon
        // name and size 0.
        if (!m_text.isEmpty())
            ds::drawLine(p, r, studioMono(palette.ink, 10.5, {.w = 600}), palette.ink, m_text, Qt::AlignHCenter);
        else
            ds::drawIcon(p, QRectF(r.center().x() - m_size / 2, r.center().y() - m_size / 2, m_size, m_size), m_icon, m_size, colour);
    }

private:
    QString m_icon;
    qreal m_size;
    QString m_text;
    bool m_on = false;
    bool m_faint = false;
    qreal m_opacity = 1;
};

// The end of the ratio tabs' strip where more tabs lie beyond: the tabs fade out under a
// chevron, whose click scrolls them on. The keyboard needs none: a tab it reaches scrolls into
// sight.
class TabScrollArrow : public QWidget {
public:
    // The fade's 10 plus the button's 16. place() and revealTab() both count on this width, so a
    // tab scrolled into sight ends up beside the arrow and not under it.
    static constexpr int kWidth = 26;
    TabScrollArrow(bool forward, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_forward(forward), m_onTap(std::move(onTap))
    {
        setObjectName(forward ? QStringLiteral("studio-ratio-tabs-on") : QStringLiteral("studio-ratio-tabs-back"));
        setToolTip(forward ? QStringLiteral("More formats") : QStringLiteral("Earlier formats"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const StudioPalette &palette = StudioPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        //   forward: [fade 10 → surface][ › 16 ]      back: [ ‹ 16 ][surface ← fade 10]
        QLinearGradient fade(m_forward ? QPointF(0, 0) : QPointF(width(), 0), m_forward ? QPointF(10, 0) : QPointF(width() - 10, 0));
        // The fade starts from the surface colour at zero alpha. Past its 10 pixels the gradient
        // holds its last colour, so the area under the chevron is opaque and hides the tabs there.
        QColor clear = palette.surface;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(1, palette.surface);
        p.fillRect(rect(), fade);
        const QRectF button = m_forward ? QRectF(width() - 16, 2, 15, height() - 4) : QRectF(1, 2, 15, height() - 4);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.sunken);
            p.drawRoundedRect(button, 5, 5);
        }
        ds::drawIcon(p, button, m_forward ? QStringLiteral("chevron-right") : QStringLiteral("chevron-left"), 13, palette.inkSoft);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to land inside the arrow, so dragging off it before letting go cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    bool m_forward;
    std::function<void()> m_onTap;
};

} // namespace

StudioStageToolbar::StudioStageToolbar(StudioComposerController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("studio-stage-toolbar"));
    setFixedHeight(toolbarHeight);
    m_tabStrip = new QWidget(this);
    // The toolbar filters the strip for wheel events; rebuildTabs() adds the same filter to each
    // tab for keyboard focus.
    m_tabStrip->installEventFilter(this);
    m_tabsBack = new TabScrollArrow(false, [this] { scrollTabs(-1); }, m_tabStrip);
    m_tabsOn = new TabScrollArrow(true, [this] { scrollTabs(1); }, m_tabStrip);
    // The order here is the StageToggle order. The casts below, the header's accessors and the
    // `on` and `actions` arrays in sync() index by it, so they have to change together.
    const char *icons[3] = {"columns-2", "smartphone", "scan"};
    const char *names[3] = {"studio-toggle-compare", "studio-toggle-mockup", "studio-toggle-safe-zones"};
    for (int i = 0; i < 3; ++i) {
        m_toggles[i] = new GlyphTap(QLatin1String(icons[i]), 14, {.radius = 6, .height = 24, .width = 26}, this);
        m_toggles[i]->setObjectName(QLatin1String(names[i]));
        m_toggles[i]->setAccessibleName(toggleLabel(StageToggle(i)));
    }
    // Made in the order they stand, left to right: Tab walks them that way.
    m_zoomOut = new GlyphTap(QStringLiteral("zoom-out"), 13, {.radius = 6, .height = 24, .width = 24, .tooltip = QStringLiteral("Zoom out")}, this);
    m_zoomOut->setObjectName(QStringLiteral("studio-zoom-out"));
    m_percent = new GlyphTap(QString(), 0, {.radius = 6, .padding = QMargins(6, 0, 6, 0), .height = 24}, this);
    m_percent->setObjectName(QStringLiteral("studio-zoom-percent"));
    m_zoomIn = new GlyphTap(QStringLiteral("zoom-in"), 13, {.radius = 6, .height = 24, .width = 24, .tooltip = QStringLiteral("Zoom in")}, this);
    m_zoomIn->setObjectName(QStringLiteral("studio-zoom-in"));
    ds::repaintOnThemeChange(this);
}

// Keeps the existing tabs while the list of ratios is unchanged, so an ordinary sync() leaves
// keyboard focus and scroll position alone. A different list, even just reordered, deletes all the
// tabs and makes new ones.
void StudioStageToolbar::rebuildTabs(const QList<StudioRatio> &ratios)
{
    if (ratios == m_tabRatios)
        return;
    qDeleteAll(m_tabs);
    m_tabs.clear();
    m_tabRatios = ratios;
    const StudioRatio master = m_controller.master();
    for (const StudioRatio ratio : ratios) {
        auto *tab = new RatioTab(ratio, ratio == master, m_tabStrip);
        tab->installEventFilter(this); // a tab the keyboard reaches scrolls into sight
        // A child made after its parent is already visible stays hidden until it is shown
        // explicitly.
        tab->show();
        m_tabs << tab;
    }
}

// Safe to call repeatedly: it overwrites the looks and actions and does not add to them. The
// actions capture the controller's pointer and plain values, not locals by reference, because they
// run long after this method returns.
void StudioStageToolbar::sync(int frameWidth)
{
    const bool completed = m_controller.status() == StudioJobStatus::completed;
    const StudioRatio shown = m_controller.shownRatio();
    rebuildTabs(ratioTabs(m_controller.master(), shown, completed, m_controller.quote().renditions));
    StudioComposerController *c = &m_controller;
    for (StudioTap *tap : m_tabs) {
        auto *tab = static_cast<RatioTab *>(tap);
        tab->setSelected(tab->ratio() == shown);
        tab->setBase(tab->ratio() == shown ? std::optional<QColor>(StudioPalette::of(this).selectedFill) : std::nullopt);
        const StudioRatio ratio = tab->ratio();
        // An empty function leaves the tab without an action, so ratios can be switched only once
        // the job has completed.
        tab->setOnTap(completed ? std::function<void()>([c, ratio] { c->showRatio(ratio); }) : std::function<void()>());
    }

    const bool on[3] = {m_controller.compare(), m_controller.mockup(), m_controller.safeZones()};
    const std::function<void()> actions[3] = {[c] { c->toggleCompare(); }, [c] { c->toggleMockup(); }, [c] { c->toggleSafeZones(); }};
    for (int i = 0; i < 3; ++i) {
        const ToggleState state = toggleState(StageToggle(i), completed, m_controller.variants());
        auto *toggle = static_cast<GlyphTap *>(m_toggles[i]);
        toggle->setTooltip(state.tooltip);
        toggle->setOnTap(state.enabled ? actions[i] : std::function<void()>());
        toggle->setLook(on[i], state.enabled ? 1 : 0.45);
    }

    m_percentValue = zoomPercent(frameWidth, shown);
    const int p = m_percentValue;
    // A zoom value in the controller means the user has chosen one; without it the frame is fitted
    // to the stage, and the percentage only reports the result.
    const bool zoomed = m_controller.zoom().has_value();
    auto *out = static_cast<GlyphTap *>(m_zoomOut);
    auto *in = static_cast<GlyphTap *>(m_zoomIn);
    // The step starts from the percentage on show, passed as a fraction: at 50% the controller
    // gets 0.5. This lets zooming begin from the fitted size, when the controller has no zoom of
    // its own.
    out->setOnTap(canZoomOut(p) ? std::function<void()>([c, p] { c->zoomBy(-1, p / 100.0); }) : std::function<void()>());
    out->setLook(false, 1, !canZoomOut(p));
    in->setOnTap(canZoomIn(p) ? std::function<void()>([c, p] { c->zoomBy(1, p / 100.0); }) : std::function<void()>());
    in->setLook(false, 1, !canZoomIn(p));
    auto *percent = static_cast<GlyphTap *>(m_percent);
    // place() reads m_zoomed, m_percentText and m_percentValue to size and fill the percentage, so
    // all three have to be set before it runs.
    m_zoomed = zoomed;
    m_percentText = zoomed ? QStringLiteral("%1%").arg(p) : QStringLiteral("%1% \u00B7 fit").arg(p);
    percent->setTooltip(zoomed ? QStringLiteral("Fit to the stage") : QStringLiteral("Fitted to the stage"));
    percent->setOnTap(zoomed ? std::function<void()>([c] { c->zoomToFit(); }) : std::function<void()>());
    place();
    update();
}

//   [▯ 1:1 MASTER][▭ 4:5] …            [⊞][▯][⌗]  [ − ][ 50% · fit ][ + ]
//   tabs (clipped, scrolled to the shown one)  gap 6  toggles  gap 6  zoom group (28 high, 4 apart)
// Narrow, where the widest tab would not fit whole beside an arrow: the tabs without their glyph,
// the percentage without "· fit" (its tooltip still says so), 6 at the sides and 4 between.
void StudioStageToolbar::place()
{
    const int h = height();
    // Three toggles of 26, two gaps of 2 and a padding of 4 at each end: 78 + 4 + 8 = 90.
    const int togglesWidth = 3 * 26 + 2 * 2 + 8;
    const auto percentWidth = [](const QString &widest) {
        return int(std::ceil(ds::textSize(studioMono(Qt::black, 10.5, {.w = 600}), widest).width())) + 12;
    };
    // Sized for a fixed sample text and not for the current value, so the zoom buttons stay put
    // under the pointer while the percentage changes. The 12 added is the tap's padding of 6 on
    // both sides.
    const int fullPercent = percentWidth(m_zoomed ? QStringLiteral("200%") : QStringLiteral("200% \u00B7 fit"));
    const auto zoomWidthFor = [this](int percent) { return m_zoomOut->width() + 4 + percent + 4 + m_zoomIn->width() + 8; };
    int widest = 0;
    for (StudioTap *tab : m_tabs)
        widest = std::max(widest, static_cast<RatioTab *>(tab)->widthFor(false));
    // Measured from full-size widths even when the toolbar is already narrow; using the current
    // widths would let the compact layout make room for the full one and flip back and forth. With
    // a widest tab of 100 and a percentage of 90, the zoom group is 24 + 4 + 90 + 4 + 24 + 8 = 154
    // and the sum is 406, so a toolbar 405 wide is narrow and one 406 wide is not.
    m_narrow = 10 + widest + TabScrollArrow::kWidth + 4 + 6 + togglesWidth + 6 + zoomWidthFor(fullPercent) + 10 > width();
    const int side = m_narrow ? 6 : 10;
    const int gap = m_narrow ? 4 : 6;
    auto *percent = static_cast<GlyphTap *>(m_percent);
    percent->setText(m_narrow ? QStringLiteral("%1%").arg(m_percentValue) : m_percentText);
    percent->setFixedWidth(m_narrow ? percentWidth(QStringLiteral("200%")) : fullPercent);
    // Has to come before the tabs are measured below, since it changes their widths.
    for (StudioTap *tab : m_tabs)
        static_cast<RatioTab *>(tab)->setCompact(m_narrow);

    // Laid out from the right edge inwards: zoom group, then toggles, and the tabs get whatever is
    // left, down to zero.
    int right = width() - side;
    const int zoomWidth = zoomWidthFor(m_percent->width());
    const int zoomLeft = right - zoomWidth;
    int x = zoomLeft + 4;
    m_zoomOut->move(x, (h - 24) / 2);
    x += m_zoomOut->width() + 4;
    m_percent->move(x, (h - 24) / 2);
    x += m_percent->width() + 4;
    m_zoomIn->move(x, (h - 24) / 2);
    const int togglesLeft = zoomLeft - gap - togglesWidth;
    for (int i = 0; i < 3; ++i)
        m_toggles[i]->move(togglesLeft + 4 + i * 28, (h - 24) / 2);
    const int tabsWidth = std::max(0, togglesLeft - gap - side);
    m_tabStrip->setGeometry(side, (h - 26) / 2, tabsWidth, 26);
    int tx = 2;
    int selectedLeft = 0;
    int selectedRight = 0;
    for (StudioTap *tab : m_tabs) {
        if (static_cast<RatioTab *>(tab)->ratio() == m_controller.shownRatio()) {
            selectedLeft = tx;
            // The span includes the gap of 2 after the tab, in the row's unscrolled pixels as
            // revealTab() expects.
            selectedRight = tx + tab->width() + 2;
        }
        tx += tab->width() + 2;
    }
    // The row scrolls: to the shown ratio's tab when that changes (from its start when it is
    // wider than the room), else where the user scrolled it, never past either end. While tabs
    // lie beyond an end, that end fades under an arrow, and a tab scrolled into sight clears it.
    const int room = std::max(0, tx - tabsWidth);
    m_tabsWidth = tx;
    // Remembering the ratio keeps later layouts from undoing the user's own scrolling. A strip
    // without width is skipped, so that pass does not use up the reveal. revealTab() reads the
    // strip's width and m_tabsWidth, so both are set first.
    if (m_scrolledFor != m_controller.shownRatio() && tabsWidth > 0) {
        m_scrolledFor = m_controller.shownRatio();
        revealTab(selectedLeft, selectedRight);
    }
    // Also pulls the scroll back when the strip has grown or the row has shrunk since the last
    // pass.
    m_tabScroll = std::clamp(m_tabScroll, 0, room);
    tx = 2;
    for (StudioTap *tab : m_tabs) {
        tab->move(tx - m_tabScroll, 2);
        tx += tab->width() + 2;
    }
    // Inside the strip's border, which stays drawn around them.
    const int arrow = TabScrollArrow::kWidth;
    m_tabsBack->setGeometry(1, 1, arrow - 1, m_tabStrip->height() - 2);
    m_tabsBack->setVisible(m_tabScroll > 0);
    m_tabsOn->setGeometry(m_tabStrip->width() - arrow, 1, arrow - 1, m_tabStrip->height() - 2);
    m_tabsOn->setVisible(m_tabScroll < room);
    // Tabs made by rebuildTabs() are newer siblings than the arrows and would otherwise stack
    // above them.
    m_tabsBack->raise();
    m_tabsOn->raise();
}

// Changes m_tabScroll only; nothing moves until place() runs. With a strip of 100 and a row of
// 200, at scroll 0 a tab spanning 90 to 132 passes the clear edge at 74, so the scroll becomes 132
// - 74 = 58 and the tab then spans 32 to 74, just short of the arrow.
void StudioStageToolbar::revealTab(int left, int right)
{
    // In sight means clear of the arrows that would stand over it there.
    const int strip = m_tabStrip->width();
    const int room = std::max(0, m_tabsWidth - strip);
    const int arrow = TabScrollArrow::kWidth;
    const auto clearLeft = [&](int scroll) { return scroll > 0 ? arrow : 2; };
    const auto clearRight = [&](int scroll) { return strip - (scroll < room ? arrow : 2); };
    if (left - m_tabScroll < clearLeft(m_tabScroll))
        m_tabScroll = left - arrow;
    else if (right - m_tabScroll > clearRight(m_tabScroll))
        m_tabScroll = right - (strip - arrow);
    // For the first tab, at 2, the left branch gives 2 - 26 = -24, which becomes 0: the row's
    // start, where no back arrow is needed.
    m_tabScroll = std::clamp(m_tabScroll, 0, room);
}

void StudioStageToolbar::scrollTabs(int direction)
{
    // On to the first tab beyond the arrow in that direction, whole.
    const int strip = m_tabStrip->width();
    for (int i = 0; i < m_tabs.size(); ++i) {
        // Forward looks from the first tab on, backward from the last one down, so the match is
        // the hidden tab nearest to the sight in that direction.
        StudioTap *tab = m_tabs.at(direction > 0 ? i : int(m_tabs.size()) - 1 - i);
        const QRect g = tab->geometry();
        const bool hidden = direction > 0 ? g.right() >= strip - TabScrollArrow::kWidth : g.left() < TabScrollArrow::kWidth;
        if (hidden) {
            // The geometry is already scrolled; adding m_tabScroll turns it back into the row's
            // unscrolled pixels.
            const int left = g.left() + m_tabScroll;
            revealTab(left, left + g.width() + 1);
            break;
        }
    }
    place();
    update();
}

bool StudioStageToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabStrip && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A sideways swipe scrolls by its pixels; a wheel's notch (120) by 40 pixels.
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        int delta = 0;
        // Pixel deltas are used when the device reports them. In both cases the larger axis wins,
        // so an ordinary vertical wheel scrolls the row sideways.
        if (!pixels.isNull())
            delta = std::abs(pixels.x()) >= std::abs(pixels.y()) ? pixels.x() : pixels.y();
        else
            delta = (std::abs(angle.x()) >= std::abs(angle.y()) ? angle.x() : angle.y()) / 3;
        const int before = m_tabScroll;
        m_tabScroll -= delta;
        place();
        update();
        // At an end, the wheel goes on to whatever holds the toolbar.
        if (m_tabScroll == before)
            return false;
        event->accept();
        return true;
    }
    if (event->type() == QEvent::FocusIn && watched->parent() == m_tabStrip) {
        // Tab and Shift+Tab walk the tabs; the one with the keyboard is scrolled into sight.
        const QRect tab = static_cast<QWidget *>(watched)->geometry();
        const int before = m_tabScroll;
        // QRect::right() is the last pixel inside the tab, so 1 is added to get the edge after it.
        revealTab(tab.left() + m_tabScroll, tab.right() + 1 + m_tabScroll);
        if (m_tabScroll != before) {
            place();
            update();
        }
    }
    // The focus event is passed on, so the tab still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

void StudioStageToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void StudioStageToolbar::paintEvent(QPaintEvent *)
{
    // The tab, toggle and zoom groups each sit in a `surface` box with a `line` border.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StudioPalette &palette = StudioPalette::of(this);
    p.setPen(QPen(palette.line, 1));
    p.setBrush(palette.surface);
    if (!m_tabs.isEmpty()) {
        const QRect strip = m_tabStrip->geometry();
        // The box ends 2 after the last tab when the row is short, and is capped at the strip's
        // width when tabs run beyond it. The 3 is that 2 plus the 1 that QRect::right() leaves
        // out.
        const int used = std::min(strip.width(), m_tabs.last()->geometry().right() + 3);
        p.drawRoundedRect(QRectF(strip.left(), strip.top(), used, strip.height()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QRect first = m_toggles[0]->geometry();
    const QRect last = m_toggles[2]->geometry();
    // The 9 is a padding of 4 on both sides plus the 1 missing from QRect::right(): the toggles
    // span 0 to 81, and 81 + 9 gives the 90 that place() reserves. The half-pixel inset centres
    // the 1-pixel pen on whole pixels.
    p.drawRoundedRect(QRectF(first.left() - 4, (height() - 28) / 2.0, last.right() - first.left() + 9, 28).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRect zo = m_zoomOut->geometry();
    const QRect zi = m_zoomIn->geometry();
    p.drawRoundedRect(QRectF(zo.left() - 4, (height() - 28) / 2.0, zi.right() - zo.left() + 9, 28).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
