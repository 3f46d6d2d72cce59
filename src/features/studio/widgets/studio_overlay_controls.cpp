/*
 * Draws and drives the menu, segmented switch, slider, colour button and colour picker of the
 * studio, with the hex and swatch helpers they use. The menu, segments and colour button report a
 * choice through a callback and leave their own shown value alone, so the owner has to hand the
 * new value back through setValue or setState; the slider instead moves itself first and then
 * reports. The setters do not call those callbacks, so pushing a value in does not echo. The
 * colour button opens a picker, whose picked signal carries the chosen colour back to the button's
 * callback.
 */
#include "src/features/studio/widgets/studio_overlay_controls.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/theme/active_theme.h"
#include "src/features/reports/widgets/report_flow_layout.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace studio_colours {

// The mask drops alpha and the zero fill keeps six digits: 0xFF0891B2 becomes 0x0891B2 and reads
// "#0891B2". Alpha is therefore lost on a round trip through parseHex, which returns an opaque
// colour.
QString hexText(quint32 argb)
{
    return QStringLiteral("#") + QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Returns nothing unless exactly six hex digits remain after trimming and removing the first "#":
// " #2f4a3a " gives 0xFF2F4A3A, while "#FFF" and "##2F4A3A" are refused.
std::optional<quint32> parseHex(const QString &text)
{
    QString digits = text.trimmed();
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    if (digits.size() != 6)
        return std::nullopt;
    // The length test alone is not enough, because toUInt in base 16 also takes a "0x" prefix:
    // "0x12AB" has six characters and would otherwise pass as a colour.
    for (const QChar c : digits)
        if (!std::isxdigit(c.toLatin1()))
            return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Alpha is forced to FF so the result can be compared as a whole number with the presets,
    // which are stored opaque too.
    return value | 0xFF000000u;
}

// The list is built on the first call and shared by reference afterwards. Entries must keep alpha
// FF, since the picker matches the full ARGB value when it decides which swatch to ring.
const QList<quint32> &presets()
{
    static const QList<quint32> colours{
        0xFFFFFFFF, 0xFFF5F5F4, 0xFFD6D3D1, 0xFF78716C, 0xFF292524, 0xFF000000, 0xFFDC2626, 0xFFEA580C,
        0xFFF59E0B, 0xFF16A34A, 0xFF0891B2, 0xFF2563EB, 0xFF7C3AED, 0xFFDB2777, 0xFFFECACA, 0xFFFED7AA,
        0xFFFEF08A, 0xFFBBF7D0, 0xFFA5F3FC, 0xFFBFDBFE, 0xFFDDD6FE, 0xFFFBCFE8, 0xFF7F1D1D, 0xFF1E3A8A,
    };
    return colours;
}

// Keeps the order and any duplicates of the input; empty texts and ones that do not read as hex
// are skipped, so the result can be shorter than the input or empty.
QList<quint32> brandSwatches(const QStringList &colours)
{
    QList<quint32> swatches;
    for (const QString &text : colours) {
        if (text.isEmpty())
            continue;
        QString digits = text;
        const qsizetype hash = digits.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            digits.remove(hash, 1);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (ok)
            swatches << (value | 0xFF000000u);
    }
    return swatches;
}

} // namespace studio_colours

namespace {

// A circle of a colour with a faint border; `ring` draws the 2 px selection ring around it.
class ColourDot : public QWidget {
public:
    // The inset pulls the circle in from the widget's edge to leave room for the ring. With side
    // 26 and inset 2 the circle is 22 px across and the ring takes the outer 2 px.
    ColourDot(int side, qreal inset, QColor border, QWidget *parent) : QWidget(parent), m_inset(inset), m_border(border)
    {
        setFixedSize(side, side);
        // Lets the press through to the StudioTap that wraps the dot; otherwise the dot would
        // swallow it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ds::repaintOnThemeChange(this);
    }
    // The hex field's preview: a rounded square with a `lineStrong` border, all four channels.
    void setSquare(bool square) { m_square = square; }
    void setBorder(const QColor &border)
    {
        m_border = border;
        update();
    }
    void set(quint32 argb, bool ring)
    {
        m_colour = QColor::fromRgba(argb);
        m_ring = ring;
        update();
    }

protected:
    // A pen is centred on its path, so shapes are pulled in by half the pen width to stay inside
    // the widget: 1 px for the 2 px ring, 0.5 px for the 1 px borders. The square form returns
    // early, so it shows neither the ring nor m_border.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        if (m_square) {
            p.setPen(QPen(StudioPalette::of(this).lineStrong, 1));
            p.setBrush(m_colour);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            return;
        }
        if (m_ring) {
            p.setPen(QPen(StudioPalette::of(this).ink, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_colour);
        p.drawEllipse(box.adjusted(m_inset + 0.5, m_inset + 0.5, -m_inset - 0.5, -m_inset - 0.5));
    }

private:
    qreal m_inset;
    QColor m_border;
    QColor m_colour;
    bool m_ring = false;
    bool m_square = false;
};

} // namespace

// ---- Menu.

constexpr int kMenuListMaxHeight = 300;

StudioMenu::StudioMenu(QList<Entry> entries, std::function<void(const QVariant &)> onPick, QString hint, QWidget *parent)
    : QWidget(parent), m_entries(std::move(entries)), m_onPick(std::move(onPick)), m_hint(std::move(hint))
{
    auto *content = new QWidget;
    auto *row = studioRow(content, 4);
    m_text = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.ink, 13); });
    row->addWidget(m_text, 1);
    row->addWidget(new StudioGlyph(QStringLiteral("chevron-down"), 14, [](const StudioPalette &p) { return p.inkSoft; }));
    // The press handler flips m_open through setOpen, the same route the popover's dismissal and
    // pick take, so the flag and the popover stay in step.
    m_box = new StudioTap(content, {.onTap = [this] { setOpen(!m_open); }, .radius = 8, .hover = QColor(Qt::transparent),
                                    .padding = QMargins(10, 0, 4, 0), .height = 34},
                          this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box);
    m_popover = new StudioAnchoredPopover(
        m_box,
        [this](QWidget *parent) -> QWidget * {
            auto *list = new QWidget;
            auto *column = studioColumn(list);
            // The widest row is gathered while the rows are built, and later decides whether the
            // card must outgrow the field.
            int widest = 0;
            // Entries shown in their own family need the shipped families registered first
            // (they load on a worker while the studio opens; this waits only when that is
            // still on its way).
            if (std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return !e.family.isEmpty(); }))
                StudioTextPainter::registerFonts();
            for (const Entry &entry : std::as_const(m_entries)) {
                const QString family = entry.family;
                const int weight = entry.weight;
                auto *text = studioText(entry.text, [family, weight](const StudioPalette &p) {
                    TextStyle style = studioSans(weight, p.ink, family.isEmpty() ? 13 : 13.5);
                    if (!family.isEmpty())
                        style.family = family;
                    return style;
                });
                // Copied out of the entry so the row's press handler owns its value and does not
                // depend on the loop's reference.
                const QVariant value = entry.value;
                auto *row = new StudioTap(text, {.onTap = [this, value] { pick(value); }, .radius = 6, .padding = QMargins(8, 6, 8, 6)},
                                          list);
                row->setObjectName(QStringLiteral("studio-menu-entry"));
                row->setAccessibleName(entry.text);
                if (m_value && *m_value == value)
                    row->setBase(StudioPalette::of(m_box).selectedFill);
                column->addWidget(row);
                widest = std::max(widest, row->sizeHint().width());
            }
            // A long list scrolls inside the card rather than running off the window.
            auto *scroll = studioScrollArea(list);
            // The list's natural height decides both limits: a 420 px list is held at 300 and
            // scrolls, a 120 px list gets exactly 120 and needs no room for a scroll bar.
            const bool scrolls = list->sizeHint().height() > kMenuListMaxHeight;
            scroll->setFixedHeight(std::min(list->sizeHint().height(), kMenuListMaxHeight));
            // As wide as the field, or wider where an entry (a long family name in its own face)
            // would otherwise be cut.
            const int needed = widest + 8 + (scrolls ? scroll->verticalScrollBar()->sizeHint().width() : 0);
            // The 8 in `needed` is the card's 4 px margin on the left and right. With a widest row
            // of 210 and a 12 px scroll bar, 230 is needed, so a 180 px field still gets a 230 px
            // card.
            return new StudioPopoverCard(scroll, std::max(m_box->width(), needed), QMargins(4, 4, 4, 4), parent);
        },
        [this] { setOpen(false); }, {.offset = QPoint(0, 4)});
    // The box's fill and border are plain colours copied from the palette, so a theme change has
    // to run refresh to read them again.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &StudioMenu::refresh);
    refresh();
}

// A value that matches no entry clears the selection, and refresh then falls back to the hint.
// m_onPick is not called.
void StudioMenu::setValue(const QVariant &value)
{
    m_value.reset();
    for (const Entry &entry : m_entries)
        if (entry.value == value)
            m_value = value;
    refresh();
}

// The flag is set before setOpen and refresh because both read it. Disabling also closes an open
// list.
void StudioMenu::setMenuEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        setOpen(false);
    refresh();
}

// The one place that changes m_open. A request to open a disabled menu turns into a close.
void StudioMenu::setOpen(bool open)
{
    m_open = open && m_enabled;
    m_popover->setOpen(m_open);
}

// The list closes before the callback runs, so the callback finds the menu shut. m_value is not
// touched here: the field goes on showing the old entry until the owner calls setValue.
void StudioMenu::pick(const QVariant &value)
{
    setOpen(false);
    if (!m_enabled)
        return;
    if (m_onPick)
        m_onPick(value);
}

QString StudioMenu::shownText() const
{
    return m_text->text();
}

// Brings text, colours and press handler in line with m_value and m_enabled. If two entries carry
// the same value, the last one's text is shown.
void StudioMenu::refresh()
{
    const StudioPalette &palette = StudioPalette::of(this);
    QString shown;
    bool hint = false;
    for (const Entry &entry : m_entries)
        if (m_value && entry.value == *m_value)
            shown = entry.text;
    // The hint stands in when nothing is selected, and also when the selected entry has an empty
    // text; it is drawn in the muted colour to set it apart from a choice.
    if (shown.isEmpty() && !m_hint.isEmpty()) {
        shown = m_hint;
        hint = true;
    }
    m_text->setText(shown);
    m_text->setStyleFn(studioStyle([hint](const StudioPalette &p) { return studioSans(500, hint ? p.muted : p.ink, 13); }));
    m_box->setBase(m_enabled ? palette.surface : palette.sunken);
    m_box->setBorder(palette.lineStrong);
    // A disabled menu gets an empty handler, so the box itself stops taking presses; setOpen and
    // pick check the flag as well.
    m_box->setOnTap(m_enabled ? std::function<void()>([this] { setOpen(!m_open); }) : nullptr);
    m_box->setAccessibleName(shown);
}

// ---- Segments.

StudioSegments::StudioSegments(QList<Segment> segments, std::function<void(const QVariant &)> onPick, QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments)), m_onPick(std::move(onPick))
{
    setFixedHeight(34);
    // Without tracking, Qt sends move events only while a button is held, and the hover fill would
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    ds::repaintOnThemeChange(this);
    // One Tab stop: the arrows move along the segments, Return or Space picks one.
    m_keys = new item_keys::SegmentCursor(this, {.count = [this] { return int(m_segments.size()); },
                                                 .chosen = [this] {
                                                     for (int i = 0; i < m_segments.size(); ++i)
                                                         if (m_segments.at(i).value == m_value)
                                                             return i;
                                                     return -1;
                                                 },
                                                 .choose = [this](int i) {
                                                     // The local copy keeps the function object alive for
                                                     // the length of the call, even if the call replaces
                                                     // m_onPick.
                                                     if (const auto onPick = m_onPick)
                                                         onPick(m_segments.at(i).value);
                                                 }});
}

void StudioSegments::setValue(const QVariant &value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

// Splits the width inside a 2 px margin evenly. At 304 px with three segments each is 100 wide,
// and index 1 spans 102 to 202. The minimum of 1 avoids dividing by zero when there are no
// segments. Painting and hit testing share this, so they cannot drift apart.
QRectF StudioSegments::segmentRect(int index) const
{
    const qreal w = (width() - 4.0) / std::max<qsizetype>(1, m_segments.size());
    return QRectF(2 + index * w, 2, w, height() - 4);
}

// Neighbours share an edge and QRectF counts edges as inside, so a point on the border belongs to
// the lower index: x = 202 in the 304 px example gives 1. The outer margin gives -1.
int StudioSegments::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

void StudioSegments::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.sunken);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment &segment = m_segments[i];
        const bool selected = segment.value == m_value;
        const QRectF box = segmentRect(i);
        // Selection wins over hover: a selected segment keeps the surface fill under the pointer.
        if (selected || i == m_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(selected ? palette.surface : palette.sunken.darker(104));
            p.drawRoundedRect(box, 6, 6);
        }
        const QColor colour = selected ? palette.ink : palette.inkSoft;
        if (!segment.icon.isEmpty())
            ds::drawIcon(p, box, segment.icon, 14, colour);
        else
            ds::drawLine(p, box, studioSans(700, colour, 12.5), colour, segment.label, Qt::AlignHCenter);
        if (i == m_keys->segment())
            item_keys::paintFocusRing(p, box.adjusted(1, 1, -1, -1), 5, this);
    }
}

int StudioSegments::keyboardSegment() const
{
    return m_keys->segment();
}

void StudioSegments::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = segmentAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another segment, not on each move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void StudioSegments::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

// The segment under the release counts, not the one under the press, and a release outside them
// all picks nothing. Picking the segment already selected still calls back.
void StudioSegments::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = segmentAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && m_onPick)
        m_onPick(m_segments[index].value);
}

// ---- Slider.

StudioSlider::StudioSlider(double min, double max, int steps, std::function<void(double)> onChanged,
                           std::function<QString(double)> dragLabel, QWidget *parent)
    : QWidget(parent), m_min(min), m_max(max), m_steps(steps), m_onChanged(std::move(onChanged)), m_dragLabel(std::move(dragLabel)),
      m_value(min)
{
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    new StudioFocusRing(this, 8);
    ds::repaintOnThemeChange(this);
}

// Clamps into the range and stays silent, unlike moveTo, which is the path for user input and
// reports the change. The value is not snapped to a step.
void StudioSlider::setValue(double value)
{
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

// The 8 px at each end leave room for the thumb's 7 px radius at the extremes. A 216 px slider has
// a track from 8 to 208.
QRectF StudioSlider::track() const
{
    return QRectF(8, height() / 2.0 - 1.5, width() - 16, 3);
}

// Turns a position into the nearest step, with positions beyond the track held at its ends. For 0
// to 1 in 20 steps on the 200 px track from 8, x = 59 is 0.255 of the way, 5.1 steps, rounded to
// 5, so 0.25.
double StudioSlider::valueAt(qreal x) const
{
    const QRectF t = track();
    const double fraction = std::clamp((x - t.left()) / std::max<qreal>(1, t.width()), 0.0, 1.0);
    const double step = std::round(fraction * m_steps);
    return m_min + (m_max - m_min) * step / m_steps;
}

// Shared by drag and keys. The tolerance absorbs floating-point noise, so moving within one step,
// or pushing against an end, does not call back again. m_value is set before the callback, which
// can therefore read the new state.
void StudioSlider::moveTo(double value)
{
    value = std::clamp(value, m_min, m_max);
    if (std::abs(value - m_value) < 1e-9)
        return;
    m_value = value;
    update();
    if (m_onChanged)
        m_onChanged(value);
}

void StudioSlider::paintEvent(QPaintEvent *)
{
    const StudioPalette &palette = StudioPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = track();
    // The inverse of valueAt: 0.25 on a 0 to 1 range and a 200 px track starting at 8 puts the
    // thumb at 58.
    const qreal x = t.left() + t.width() * (m_value - m_min) / (m_max - m_min);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.lineStrong);
    p.drawRoundedRect(t, 1.5, 1.5);
    p.setBrush(palette.ink);
    p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), 1.5, 1.5);
    p.setBrush(palette.ink);
    p.drawEllipse(QPointF(x, t.center().y()), 7, 7);
    // The bubble shows only during a mouse drag, not for key steps. Its width is the text plus 5
    // px on each side, centred on the thumb.
    if (m_dragging && m_dragLabel) {
        const QString text = m_dragLabel(m_value);
        const TextStyle style = studioMono(palette.onInverse, 10, {.w = 600});
        const qreal w = ds::textSize(style, text).width() + 10;
        const QRectF bubble(x - w / 2, 0, w, 14);
        p.setBrush(palette.inverse);
        p.drawRoundedRect(bubble, 4, 4);
        ds::drawLine(p, bubble, style, palette.onInverse, text, Qt::AlignHCenter);
    }
}

// A press jumps the thumb to the pointer at once, without waiting for a move.
void StudioSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    moveTo(valueAt(event->position().x()));
    // Needed although moveTo repaints: it returns early when the value is unchanged, and the
    // bubble must still appear.
    update();
}

void StudioSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        moveTo(valueAt(event->position().x()));
}

// Only ends the drag and hides the bubble; the last value was already reported by moveTo.
void StudioSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    update();
}

// Steps are added to the current value, so one set off the grid stays off it: with a step of 0.05,
// 0.33 goes to 0.38. moveTo holds the result in the range, and other keys go on to QWidget.
void StudioSlider::keyPressEvent(QKeyEvent *event)
{
    const double step = (m_max - m_min) / m_steps;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        moveTo(m_value - step);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        moveTo(m_value + step);
    else
        QWidget::keyPressEvent(event);
}

// ---- Colour button.

StudioColourButton::StudioColourButton(QString label, std::function<void(quint32)> onPicked, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_onPicked(std::move(onPicked))
{
    auto *content = new QWidget;
    // Three share the brief column's 284 pixels: tight margins keep "Badge" whole.
    auto *row = studioRow(content, 5);
    auto *dot = new ColourDot(16, 0, QColor(0, 0, 0, 51), content);
    // Kept under its base type because ColourDot is local to this source; setState casts it back,
    // so nothing but a ColourDot may be stored here.
    m_circle = dot;
    row->addWidget(dot, 0, Qt::AlignVCenter);
    m_text = studioText(m_label, [](const StudioPalette &p) { return studioSans(600, p.ink, 12.5); });
    row->addWidget(m_text, 1);
    m_tap = new StudioTap(content, {.onTap = [this] { openPicker(); }, .radius = 8, .padding = QMargins(6, 0, 6, 0), .height = 34}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tap);
    // The dot's edge and the tap's fill and border are copied colours, so the current state is
    // applied again to take them from the new theme.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { setState(m_label, m_colour, m_brand); });
    setState(m_label, m_colour, m_brand);
}

// Replaces label, colour and brand list together. An open picker is not affected, since it was
// given its own starting values.
void StudioColourButton::setState(const QString &label, quint32 colour, const QList<quint32> &brand)
{
    m_label = label;
    m_colour = colour;
    m_brand = brand;
    m_text->setText(label);
    static_cast<ColourDot *>(m_circle)->set(colour, false);
    const StudioPalette &palette = StudioPalette::of(this);
    // The swatch's edge in the ink at 20 %: dark on light, light on dark, so a near-black
    // colour still shows on the dark surface.
    QColor edge = palette.ink;
    edge.setAlphaF(0.2f);
    static_cast<ColourDot *>(m_circle)->setBorder(edge);
    m_tap->setBase(palette.surface);
    m_tap->setBorder(palette.lineStrong);
    m_tap->setTooltip(label + QStringLiteral(" colour"));
    m_tap->setAccessibleName(label + QStringLiteral(" colour"));
}

// Each call makes a new picker from the current state. The choice goes only to m_onPicked: the
// button's own dot changes when the owner answers with setState.
StudioColourPicker *StudioColourButton::openPicker()
{
    auto *picker = new StudioColourPicker(window(), m_label + QStringLiteral(" colour"), m_colour, m_brand);
    QPointer<StudioColourButton> self(this);
    // With the button as context object, Qt drops the connection when the button is destroyed, so
    // the handler cannot run on a dead `this`.
    connect(picker, &StudioColourPicker::picked, this, [this](quint32 argb) {
        if (m_onPicked)
            m_onPicked(argb);
    });
    picker->openOn(picker->hexField());
    return picker;
}

// ---- Colour picker.

StudioColourPicker::StudioColourPicker(QWidget *anchor, const QString &title, quint32 initial, const QList<quint32> &brand)
    : StudioDialog(anchor, title, 300, std::nullopt), m_current(initial)
{
    setObjectName(QStringLiteral("studio-colour-picker"));
    auto *column = studioColumn(body());
    // Adds one titled group and appends to m_swatches and m_swatchColours in the same step. The
    // two lists must stay parallel, because refresh pairs them by index.
    const auto swatchRow = [this, column](const QString &eyebrow, const QList<quint32> &colours, int after) {
        column->addWidget(new StudioEyebrow(eyebrow, body()));
        column->addSpacing(6);
        auto *wrap = new QWidget(body());
        auto *flow = new ReportFlowLayout(4, false, wrap);
        for (const quint32 colour : colours) {
            // The 26 px dot plus the tap's 2 px padding on each side makes the 30 px swatch.
            auto *dot = new ColourDot(26, 2, QColor::fromRgba(0x22000000), nullptr);
            auto *swatch = new StudioTap(dot, {.onTap = [this, colour] { pickSwatch(colour); }, .radius = 15,
                                               .padding = QMargins(2, 2, 2, 2), .height = 30, .width = 30,
                                               .tooltip = studio_colours::hexText(colour)},
                                         wrap);
            swatch->setObjectName(QStringLiteral("studio-swatch"));
            flow->addWidget(swatch);
            m_swatches << swatch;
            m_swatchColours << colour;
        }
        // The body's height is settled before the wrap is laid out: it keeps the rows it needs.
        wrap->setFixedHeight(flow->heightForWidth(300));
        column->addWidget(wrap);
        column->addSpacing(after);
    };
    // Without brand colours the group is left out altogether, heading included.
    m_hasBrand = !brand.isEmpty();
    if (m_hasBrand)
        swatchRow(QStringLiteral("BRAND"), brand, 12);
    swatchRow(QStringLiteral("PRESETS"), studio_colours::presets(), 14);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The empty border colour is never drawn: the square form takes its border from the palette.
    auto *preview = new ColourDot(34, 0, QColor(), body());
    preview->setSquare(true);
    m_preview = preview;
    m_preview->setObjectName(QStringLiteral("studio-colour-preview"));
    row->addWidget(m_preview, 0, Qt::AlignTop);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(5);
    fieldColumn->addWidget(studioText(QStringLiteral("Hex"), [](const StudioPalette &p) { return studioSans(600, p.inkSoft, 11.5); }, body()));
    m_hex = new QLineEdit(studio_colours::hexText(initial));
    text_limits::limit(m_hex, cloud::limits::kMaxColourText);
    m_hex->setFrame(false);
    m_hex->setObjectName(QStringLiteral("studio-hex"));
    fieldColumn->addWidget(new StudioFieldBox(m_hex, {.padding = QMargins(10, 6, 10, 6),
                                                      .style = [](const StudioPalette &p) { return studioMono(p.ink, 13); }},
                                              body()));
    m_errorText = studioText(QString(), [](const StudioPalette &p) { return studioSans(500, p.bad, 11.5); }, body());
    fieldColumn->addWidget(m_errorText);
    row->addLayout(fieldColumn, 1);
    column->addLayout(row);
    // textEdited fires for the user's typing but not for setText, so pickSwatch can fill the field
    // without coming back through typed.
    connect(m_hex, &QLineEdit::textEdited, this, &StudioColourPicker::typed);
    // A colour typed or chosen is not thrown away by a click beside, Escape or the window's close
    // unasked.
    m_openedWith = m_hex->text();
    keepTypedText();

    addAction(studioTextButton(QStringLiteral("Cancel"), [this] { finish(); }));
    m_use = new StudioInkButton({.label = QStringLiteral("Use colour"), .onTap = [this] { use(); }});
    m_use->setObjectName(QStringLiteral("studio-use-colour"));
    addAction(m_use);
    refresh();
}

// Compares the field's text with what it held on opening, ignoring case and outer spaces:
// "#2f4a3a" for "#2F4A3A" is no edit, but dropping the "#" is. Choosing a swatch counts too, since
// pickSwatch writes its code into the field, and going back to the first colour clears it.
bool StudioColourPicker::holdsEdits() const
{
    return m_hex->text().trimmed().compare(m_openedWith, Qt::CaseInsensitive) != 0;
}

// While the text is not a full code, m_current keeps the last valid colour, so the preview does
// not jump during typing. The error is what stops use from returning that older colour.
void StudioColourPicker::typed(const QString &text)
{
    if (const std::optional<quint32> colour = studio_colours::parseHex(text)) {
        m_current = *colour;
        m_error.reset();
    } else {
        m_error = QStringLiteral("A 6-digit hex code, like #2F4A3A");
    }
    refresh();
}

// Does by hand what typed does for a keystroke: any error from half-typed text is cleared, as the
// field now holds a valid code.
void StudioColourPicker::pickSwatch(quint32 argb)
{
    m_current = argb;
    m_hex->setText(studio_colours::hexText(argb));
    m_error.reset();
    refresh();
}

// True only for a colour that is both current and among the swatches. One present in both brand
// and presets is ringed in both places.
bool StudioColourPicker::isRinged(quint32 argb) const
{
    return argb == m_current && m_swatchColours.contains(argb);
}

// Stops on an error or when the dialog is no longer open. The colour is copied first and the
// dialog finished before the signal, so receivers run after the picker is done.
void StudioColourPicker::use()
{
    if (m_error || !isOpen())
        return;
    const quint32 chosen = m_current;
    finish();
    emit picked(chosen);
}

// Pushes m_current and m_error to the swatches, preview, message and button; anything that changes
// either must call it. The cast relies on each swatch's content being the ColourDot put there by
// the constructor.
void StudioColourPicker::refresh()
{
    for (int i = 0; i < m_swatches.size(); ++i)
        static_cast<ColourDot *>(m_swatches[i]->content())->set(m_swatchColours[i], m_swatchColours[i] == m_current);
    static_cast<ColourDot *>(m_preview)->set(m_current, false);
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(bool(m_error));
    // An error leaves the button with an empty handler; it returns as soon as the text parses or a
    // swatch is chosen.
    static_cast<StudioInkButton *>(m_use)->setProps({.label = QStringLiteral("Use colour"),
                                                     .onTap = m_error ? std::function<void()>() : std::function<void()>([this] { use(); })});
}
