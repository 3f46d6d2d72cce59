/*
 * Small painted widgets that dashboard tiles are built from: a change pill, a sparkline, labels,
 * an empty-state line, an icon and a row that shrinks its controls to fit. Theme colours are read
 * from DashTokens while painting, so a theme change needs only a repaint. Text is measured with
 * the same style it is painted with, which keeps size hints and drawing in step. DashFitRow
 * measures the natural sizes of its controls, derives one scale from them and sets it on the
 * scalable ones before placing the row.
 */
#include "src/features/dashboard/widgets/dash_kit.h"

#include "src/design/brisko_type.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/design/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

TextStyle dashMono(const QColor &color, qreal size, int weight)
{
    return BriskoType::mono(size, {.color = color, .weight = weight});
}

// ---- DeltaPill -----------------------------------------------------------------------------

DeltaPill::DeltaPill(std::optional<double> delta, int direction, QWidget *parent)
    : QWidget(parent), m_delta(delta), m_direction(direction)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void DeltaPill::setDelta(std::optional<double> delta, int direction)
{
    // An infinite or not-a-number change counts as no value. text(), arrow() and tone() test for
    // it again, since the constructor stores its argument as given.
    if (delta && !std::isfinite(*delta))
        delta.reset();
    m_delta = delta;
    m_direction = direction;
    // The text sets the pill's width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

// The direction says which way is good: a positive one makes a rise good, a negative one makes it
// bad. A delta of 3.2 with direction -1 gives 1 * -1 < 0, so bad; -3.2 with -1 gives good. No
// value has its own tone, apart from neutral.
DashTokens::Tone DeltaPill::tone(std::optional<double> delta, int direction)
{
    if (!delta || !std::isfinite(*delta))
        return DashTokens::Tone::none;
    // A change this small is shown as 0.0, for instance 0.04 as "+0.0%", so it is not coloured as
    // good or bad.
    if (direction == 0 || std::abs(*delta) < 0.05)
        return DashTokens::Tone::neutral;
    const double sign = *delta >= 0 ? 1 : -1;
    return sign * direction > 0 ? DashTokens::Tone::good : DashTokens::Tone::bad;
}

QString DeltaPill::text(std::optional<double> delta)
{
    if (!delta || !std::isfinite(*delta))
        return QStringLiteral("—");
    // The sign is written apart from the absolute value so that a fall gets the true minus sign,
    // not a hyphen: -2.34 reads "−2.3%".
    const QString sign = *delta >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return sign + QString::number(std::abs(*delta), 'f', 1) + QLatin1Char('%');
}

// Follows the sign alone, so a rise that is bad still points up. The empty name for a missing
// value makes sizeHint() and paintEvent() leave out the arrow and its space.
QString DeltaPill::arrow(std::optional<double> delta)
{
    if (!delta || !std::isfinite(*delta))
        return {};
    return *delta >= 0 ? QStringLiteral("arrow-up") : QStringLiteral("arrow-down");
}

namespace {
TextStyle pillStyle()
{
    return BriskoType::mono(11, {.weight = 600});
}
} // namespace

QSize DeltaPill::sizeHint() const
{
    const QSizeF label = ds::textSize(pillStyle(), text(m_delta));
    const qreal arrowWidth = arrow(m_delta).isEmpty() ? 0 : 11 + 2;
    // A label 40.2 wide with an arrow needs 3 + 13 + 40.2 + 5 = 61.2, rounded up to 62 so that the
    // text is not cut.
    return QSize(int(std::ceil(3 + arrowWidth + label.width() + 5)), int(std::ceil(label.height() + 2)));
}

void DeltaPill::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    const DashTokens::Tone which = tone();
    const QColor fg = t.toneForeground(which);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill keeps its hinted size at the top left, even when the widget has been given more
    // room.
    const QRectF box(QPointF(0, 0), sizeHint());
    p.setPen(Qt::NoPen);
    p.setBrush(t.toneBackground(which));
    p.drawRoundedRect(box, 4, 4);
    qreal x = 3;
    const QString icon = arrow(m_delta);
    if (!icon.isEmpty()) {
        ds::drawIcon(p, QRectF(x, 0, 11, box.height()), icon, 11, fg);
        // Arrow 11 plus gap 2, the same 13 that sizeHint() reserves.
        x += 13;
    }
    ds::drawLine(p, QRectF(x, 0, box.width() - x, box.height()), pillStyle(), fg, text(m_delta));
}

// ---- Sparkline -----------------------------------------------------------------------------

QList<QPointF> dashSparkPoints(const QList<std::optional<double>> &values, const QSizeF &box)
{
    return sparkPoints(values, box);
}

DashSparkline::DashSparkline(QList<std::optional<double>> values, Look look, int height, QWidget *parent)
    : QWidget(parent), m_values(std::move(values)), m_look(look)
{
    ds::repaintOnThemeChange(this);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse events pass through to the widget beneath, so the line does not block a clickable
    // tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashSparkline::setValues(QList<std::optional<double>> values)
{
    m_values = std::move(values);
    // The height is fixed and the values do not affect the size, so a repaint is enough.
    update();
}

void DashSparkline::setLook(Look look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

QColor DashSparkline::lineColor() const
{
    const DashTokens t = DashTokens::of(this);
    return m_look == Look::accent ? t.s1() : t.muted();
}

// Only the faint look goes without a fill. lineColor() tests for accent instead, so a look that is
// neither would get the muted line with a fill.
std::optional<QColor> DashSparkline::fillColor() const
{
    if (m_look == Look::faint)
        return std::nullopt;
    return DashTokens::of(this).s1Fill();
}

void DashSparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSparkline(p, size(), m_values, lineColor(), fillColor());
}

// ---- Eyebrow -------------------------------------------------------------------------------

Eyebrow::Eyebrow(const QString &text, qreal size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_text(text), m_size(size), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void Eyebrow::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

TextStyle Eyebrow::style(qreal size)
{
    return BriskoType::mono(size, {.weight = 600, .letterSpacing = 1.05, .tabular = false});
}

QSize Eyebrow::sizeHint() const
{
    const QSizeF s = ds::textSize(style(m_size), m_text);
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void Eyebrow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A colour given to the constructor stays the same in every theme; without one the label
    // follows the theme's muted colour.
    ds::drawLine(p, rect(), style(m_size), m_color.value_or(DashTokens::of(this).muted()), m_text);
}

// ---- HatchBox ------------------------------------------------------------------------------

HatchBox::HatchBox(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    ds::repaintOnThemeChange(this);
}

void HatchBox::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    paintDashHatch(p, rect(), t.hatchBackground(), t.hatchStripe());
    p.setRenderHint(QPainter::TextAntialiasing);
    ds::drawLine(p, QRectF(rect()).adjusted(6, 0, -6, 0), dashMono(t.softInk(), 9.5), t.softInk(), m_text, Qt::AlignHCenter);
}

// ---- DashEmpty -----------------------------------------------------------------------------

DashEmpty::DashEmpty(const QString &message, const QString &icon, const QString &linkLabel,
                     std::function<void()> linkAction, QWidget *parent)
    : QWidget(parent), m_message(message), m_icon(icon)
{
    if (!linkLabel.isEmpty())
        m_link = new DashLink(linkLabel, std::move(linkAction), this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not call heightForWidth(), and a message that wraps
    // would not get its extra lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(message);
    ds::repaintOnThemeChange(this);
}

TextStyle DashEmpty::messageStyle() const
{
    return BriskoType::sans(400, 12, {.height = 1.5});
}

// Leaves out the left padding 14, the icon 14, its gap 8 and the right padding 14: a width of 320
// gives 270, and 202 beside a link 60 wide. The floor of 40 keeps the wrapping width positive in a
// very narrow widget.
qreal DashEmpty::messageWidth(int width) const
{
    const qreal link = m_link ? m_link->sizeHint().width() + 8 : 0;
    return std::max<qreal>(40, width - 14 - 14 - 14 - 8 - link);
}

namespace {
// The height of text wrapped at a width, `lineHeight` per line.
qreal wrappedHeight(const QString &text, const QFont &font, qreal width, qreal lineHeight, QList<QString> *lines = nullptr)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), since it decides where this line
        // ends and the next one begins.
        line.setLineWidth(width);
        // Trimming drops the space at which the line was broken.
        if (lines)
            lines->append(text.mid(line.textStart(), line.textLength()).trimmed());
        ++count;
    }
    layout.endLayout();
    // At least one line is counted, so the height is never zero. The given line height is used,
    // not the font's own, to match the step by which paintEvent() moves down.
    return std::max(1, count) * lineHeight;
}
} // namespace

// Two lines of 18 need 6 + 36 + 14 = 56. A link taller than the text sets the height instead.
int DashEmpty::heightForWidth(int width) const
{
    const TextStyle style = messageStyle();
    const qreal h = wrappedHeight(m_message, style.font(), messageWidth(width), style.lineHeight());
    return int(std::ceil(6 + std::max<qreal>(h, m_link ? m_link->sizeHint().height() : 0) + 14));
}

QSize DashEmpty::sizeHint() const
{
    // The hint does not use a width below 320, as wrapping there would ask for a needlessly tall
    // widget.
    const int w = std::max(width(), 320);
    return QSize(w, heightForWidth(w));
}

void DashEmpty::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_link) {
        const QSize hint = m_link->sizeHint();
        // Lies in the space at the right that messageWidth() keeps free of text.
        m_link->setGeometry(width() - 14 - hint.width(), 6, hint.width(), hint.height());
    }
}

void DashEmpty::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    const TextStyle style = messageStyle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal line = style.lineHeight();
    ds::drawIcon(p, QRectF(14, 6, 14, line), m_icon, 14, t.muted());
    QList<QString> lines;
    const qreal width = messageWidth(this->width());
    // Breaks the text with the same font and width as heightForWidth(), so the lines drawn are the
    // ones the height was worked out for.
    wrappedHeight(m_message, style.font(), width, line, &lines);
    qreal y = 6;
    for (const QString &text : std::as_const(lines)) {
        ds::drawLine(p, QRectF(14 + 14 + 8, y, width, line), style, t.softInk(), text);
        y += line;
    }
}

// ---- DashFitRow ----------------------------------------------------------------------------

DashFitRow::DashFitRow(QWidget *parent, int spacing) : QWidget(parent), m_spacing(spacing)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void DashFitRow::addControl(QWidget *control)
{
    control->setParent(this);
    m_controls.append(control);
    // setParent() hides a widget, so it has to be shown again.
    control->show();
    updateGeometry();
    place();
}

void DashFitRow::setMaxWidth(int width)
{
    // The stored limit caps the size hint, while setMaximumWidth() caps the width a layout may
    // give.
    m_maxWidth = width;
    setMaximumWidth(width);
    updateGeometry();
    place();
}

// Scalable controls are measured at their natural size, whatever their present scale. Otherwise
// the scale that place() derives from this sum would depend on the one it set before. An empty row
// gives 0, as the count of gaps does not go below zero.
int DashFitRow::naturalWidth() const
{
    int w = 0;
    for (QWidget *c : m_controls) {
        auto *scalable = dynamic_cast<DashScalable *>(c);
        w += scalable ? scalable->naturalSize().width() : c->sizeHint().width();
    }
    return w + std::max<int>(0, int(m_controls.size()) - 1) * m_spacing;
}

QSize DashFitRow::sizeHint() const
{
    int h = 0;
    for (QWidget *c : m_controls) {
        auto *scalable = dynamic_cast<DashScalable *>(c);
        h = std::max(h, scalable ? scalable->naturalSize().height() : c->sizeHint().height());
    }
    return QSize(std::min(naturalWidth(), m_maxWidth), h);
}

void DashFitRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DashFitRow::event(QEvent *event)
{
    // A control asked for another size (its content changed): fit the row again at once, not
    // at the next resize, and tell the parent that the row's own width changes.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void DashFitRow::place()
{
    const int natural = naturalWidth();
    // Controls of 120 and 72 with spacing 8 have a natural width of 200. In 150 the scale is 0.75,
    // giving 90 + 6 + 54 = 150; in 260 it stays 1, as the row does not enlarge, and x starts at
    // 60. The test for natural > 0 avoids dividing by zero in an empty row.
    m_scale = natural > 0 && width() < natural ? qreal(width()) / natural : 1.0;
    // Right-aligned, like a header's trailing actions.
    qreal x = width() - natural * m_scale;
    for (QWidget *c : m_controls) {
        if (auto *scalable = dynamic_cast<DashScalable *>(c))
            scalable->setScale(m_scale);
        // Read after setScale(), so that a scalable control answers with its new size; other
        // controls keep their own.
        const QSize size = c->sizeHint();
        c->setGeometry(int(std::round(x)), (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + m_spacing * m_scale;
    }
}

DsText *dashText(const QString &text, std::function<TextStyle(const DashTokens &)> style, int maxLines, QWidget *parent)
{
    // Adapts a style based on the dashboard's tokens to the one DsText takes, based on the theme,
    // choosing the tokens by whether that theme is dark.
    auto *label = new DsText(text, [style = std::move(style)](const Theme &theme) { return style(DashTokens::forDark(theme.isDark())); },
                             parent);
    label->setMaxLines(maxLines);
    return label;
}

DashIcon::DashIcon(const QString &icon, qreal size, std::function<QColor(const DashTokens &)> color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color))
{
    const int side = int(std::ceil(size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box is at least 16 high, so an icon of 12 gets 12 by 16.
    setBox(QSize(side, std::max(side, 16)));
    ds::repaintOnThemeChange(this);
}

void DashIcon::setBox(const QSize &box)
{
    m_box = box;
    // m_box stays unscaled and the scale is applied only here, so repeated scaling does not add
    // up: 12 by 16 at 0.5 gives 6 by 8.
    setFixedSize(int(std::ceil(box.width() * m_scale)), int(std::ceil(box.height() * m_scale)));
}

void DashIcon::setScale(qreal scale)
{
    // A scale of 0, as a row without width would give, becomes 0.05, and rounding up then leaves a
    // box of at least a pixel.
    m_scale = std::clamp<qreal>(scale, 0.05, 1);
    setBox(m_box);
    update();
}

void DashIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is scaled along with its box, or it would be cut off in a shrunken row.
    ds::drawIcon(p, rect(), m_icon, m_size * m_scale, m_color(DashTokens::of(this)));
}
