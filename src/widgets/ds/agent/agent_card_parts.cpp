/*
 * Builds the pieces an agent card is assembled from: the bordered shell, its header and footer,
 * field rows, buttons, chips, ticks, warnings and inputs. Painted colours are looked up from the
 * theme at paint time and text lines take theirs through a style callback, so neither stores a
 * colour. The header, footer and amount input have no layout of their own: heightForWidth() works
 * out the height for a width, and a resize then positions the children by the same rules, so both
 * paths must stay in step. The tick and the field frame each keep a 0 to 1 progress value that a
 * 120 ms animation drives and paintEvent() blends with.
 */
#include "src/widgets/ds/agent/agent_card_parts.h"

#include "src/widgets/ds/text_limits.h"

#include "src/core/ads/ad_platform.h"
#include "src/design/brisko_buttons.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/rounded_clip.h"

#include "cloud/value_limits.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Shared by the size hints of the ink and the quiet button, so the two come out equally high side
// by side.
constexpr int kButtonHeight = 30;

DsText *faintLine(const QString &text, qreal size, QWidget *parent)
{
    // The size is captured by value because the text keeps the callback and can run it after this
    // function has returned.
    return new DsText(text, [size](const Theme &t) {
        return BriskoType::sans(400, size, {.color = AgentChatTokens::of(t).textFaint});
    }, parent);
}

} // namespace

// ---- AgentCard ----

AgentCard::AgentCard(const QList<QWidget *> &children, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    // One pixel is left free on each side so that the children do not cover the border drawn in
    // paintEvent().
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    // Radius 11 is the card's outer 12 less the 1 px border, which keeps the corners of the
    // children concentric with the outline.
    new RoundedChildClip(this, 11, 1);
    for (QWidget *child : children)
        addChild(child);
    ds::repaintOnThemeChange(this);
}

void AgentCard::addChild(QWidget *child) { m_layout->addWidget(child); }

void AgentCard::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // The half-pixel inset centres the 1 px pen on a pixel row; without it the antialiased line
    // would spread over two rows and be cut at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- AgentCardHeader ----

QString AgentCardHeader::defaultGlyph() { return QStringLiteral("wand-sparkles"); }

AgentCardHeader::AgentCardHeader(const AgentCardHeaderOptions &o, QWidget *parent)
    : QWidget(parent), m_platform(o.platform)
{
    // An id the lookup does not know is dropped here, so the header falls back to an icon and
    // paintEvent() can dereference the lookup's result without testing it.
    if (m_platform && !adPlatformTryFromId(*m_platform))
        m_platform.reset();
    // The prefix tells the two kinds of leading mark apart. paintEvent() cuts "icon:" off again by
    // its length, so the prefix and that offset must change together.
    m_leading = m_platform ? QStringLiteral("platform:") + *m_platform
        : QStringLiteral("icon:") + (o.icon.isEmpty() ? defaultGlyph() : o.icon);

    // The lines wrap, so the height depends on the width; without this flag a parent layout would
    // not ask heightForWidth() and would use the size hint's height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title = new DsText(o.title, [](const Theme &t) {
        return BriskoType::sans(700, 13.5, {.color = AgentChatTokens::of(t).text, .height = 1.3});
    }, this);
    m_title->setMaxLines(3);
    // Tooltip, subtitle and body are trimmed first, so text of nothing but spaces counts as absent
    // and leaves no empty line or gap.
    const QString tip = o.tooltip.trimmed();
    if (!tip.isEmpty())
        m_title->setToolTip(tip);
    const QString subtitle = o.subtitle.trimmed();
    if (!subtitle.isEmpty())
        m_subtitle = faintLine(subtitle, 12, this);
    const QString body = o.body.trimmed();
    if (!body.isEmpty()) {
        m_body = new DsText(body, [](const Theme &t) {
            return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).textMuted, .height = 1.4});
        }, this);
        m_body->setMaxLines(20);
    }
    if (o.trailing) {
        // Reparenting makes the header the owner of the trailing view; place() positions it from
        // then on.
        m_trailing = o.trailing;
        m_trailing->setParent(this);
    }
    ds::repaintOnThemeChange(this);
}

namespace {
constexpr int kHeaderInsetX = 14;
constexpr int kHeaderInsetY = 12;
// 14 + 28 + 10 = 52, the left edge of the title, subtitle and body. paintEvent() draws the tile
// with the same inset and size as literals, so the two must agree.
constexpr int kColumnLeft = kHeaderInsetX + 28 + 10; // after the tile and its gap
constexpr int kHeaderTrailingGap = 10;
} // namespace

// Returns the height needed at a width, and moves the children only when apply is set. Example: at
// width 360 with a 60 × 24 trailing view, the full text width is 294 and the width beside the view
// 224. An 18-high title at y 12 and a 16-high subtitle at y 31 get 224; the body starts at y 51,
// below the view's bottom at 36, and gets 294.
int AgentCardHeader::place(int width, bool apply) const
{
    // At least 1, so that a very narrow header never asks a line for its height at a zero or
    // negative width.
    const int full = std::max(1, width - kColumnLeft - kHeaderInsetX);
    // The hint is capped by the view's maximum size. Without a view the default QSize has height
    // -1, which puts trailingBottom at 11, above the first line, so it does not affect the result.
    const QSize trailing = m_trailing ? m_trailing->sizeHint().boundedTo(m_trailing->maximumSize()) : QSize();
    const int beside = m_trailing ? std::max(1, full - kHeaderTrailingGap - trailing.width()) : full;
    const int trailingBottom = kHeaderInsetY + trailing.height();
    int y = kHeaderInsetY;
    for (auto [line, gap] : {std::pair{m_title, 0}, std::pair{m_subtitle, 1}, std::pair{m_body, 4}}) {
        if (!line)
            continue;
        y += gap;
        // The line's top alone decides: one that starts beside the trailing view keeps the narrow
        // width even where it wraps on below the view.
        const int lineWidth = y >= trailingBottom ? full : beside;
        const int height = line->hasHeightForWidth() ? line->heightForWidth(lineWidth) : line->sizeHint().height();
        if (apply)
            line->setGeometry(kColumnLeft, y, lineWidth, height);
        y += height;
    }
    if (apply && m_trailing)
        m_trailing->setGeometry(width - kHeaderInsetX - trailing.width(), kHeaderInsetY, trailing.width(), trailing.height());
    // A trailing view taller than the text sets the height; otherwise the last line's bottom does.
    return std::max(y, trailingBottom) + kHeaderInsetY;
}

int AgentCardHeader::heightForWidth(int width) const { return place(width, false); }

// The width at which the widest line fits unwrapped beside the trailing view, with the height that
// place() measures for that width.
QSize AgentCardHeader::sizeHint() const
{
    int column = 0;
    for (const DsText *line : {m_title, m_subtitle, m_body}) {
        if (line)
            column = std::max(column, line->sizeHint().width());
    }
    const int trailing = m_trailing ? kHeaderTrailingGap + std::min(m_trailing->sizeHint().width(), m_trailing->maximumWidth()) : 0;
    const int width = kColumnLeft + column + trailing + kHeaderInsetX;
    return {width, place(width, false)};
}

QSize AgentCardHeader::minimumSizeHint() const
{
    const int trailing = m_trailing ? kHeaderTrailingGap + std::min(m_trailing->sizeHint().width(), m_trailing->maximumWidth()) : 0;
    // The text column is left out of the least width, since its lines can wrap. The height is
    // taken at the hinted width, because at the narrowest one the wrapped text would demand a far
    // taller header.
    return {kColumnLeft + trailing + kHeaderInsetX, place(sizeHint().width(), false)};
}

bool AgentCardHeader::event(QEvent *event)
{
    // A line or the trailing view changed its size (a new subtitle, "Clear" for "Select all").
    if (event->type() == QEvent::LayoutRequest) {
        // The parent is told first, as the height may have changed. The lines are still placed at
        // once, because no resize event comes when the header's own size stays the same.
        updateGeometry();
        place(width(), true);
        return true;
    }
    return QWidget::event(event);
}

void AgentCardHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

void AgentCardHeader::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(14, 12, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surfaceMuted);
    p.drawRoundedRect(tile, 8, 8);
    if (m_platform) {
        const QPixmap logo = PlatformVisuals::logo(*adPlatformTryFromId(*m_platform), 15, devicePixelRatioF());
        // The pixmap is rendered for the screen's pixel ratio, so centring needs its logical size;
        // the raw pixel size would shift the logo on a high-density screen.
        const QSizeF size = logo.deviceIndependentSize();
        p.drawPixmap(QPointF(tile.center().x() - size.width() / 2, tile.center().y() - size.height() / 2), logo);
    } else {
        // Skips the five characters of "icon:" to leave the bare glyph name.
        ds::drawIcon(p, tile, m_leading.mid(5), 14, t.textMuted);
    }
}

// ---- AgentFieldRow, AgentFieldGrid ----

AgentFieldRow::AgentFieldRow(const QString &label, QWidget *field, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new DsText(label, [](const Theme &t) {
        return BriskoType::sans(400, 12.5, {.color = AgentChatTokens::of(t).textMuted});
    }, this);
    // A fixed label width makes the fields of all rows in a grid start at the same x: 110 + 12 =
    // 122 from the row's left edge.
    text->setFixedWidth(110);
    // The top margin lowers the label from the row's top, to which both it and the field are
    // aligned.
    text->setContentsMargins(0, 6, 0, 0);
    row->addWidget(text, 0, Qt::AlignTop);
    row->addWidget(field, 1, Qt::AlignTop);
}

AgentFieldGrid::AgentFieldGrid(const QList<AgentFieldRow *> &rows, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 4, 14, 12);
    column->setSpacing(8);
    for (AgentFieldRow *r : rows)
        column->addWidget(r);
}

// ---- AgentCardFooter ----

AgentCardFooter::AgentCardFooter(QWidget *note, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent), m_note(note), m_actions(actions)
{
    // The footer takes ownership of the note and the actions. There is no layout to do the
    // reparenting, so it has to happen here. The note may be null, the actions may not.
    if (m_note)
        m_note->setParent(this);
    for (QWidget *a : m_actions)
        a->setParent(this);
    // Its height follows its width (heightForWidth()); a fixed policy would hold its card at
    // the height of the size hint's width however wide the card is.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ds::repaintOnThemeChange(this);
}

// Estimates from counts, not from the real button widths: 120 per action and 160 for a note. Two
// actions and a note need 400, so 400 is one row and 399 stacks. An infinite or NaN width counts
// as one row.
bool AgentCardFooter::fitsOneRow(qreal width, int actionCount, bool hasNote)
{
    const qreal needed = 120.0 * actionCount + (hasNote ? 160 : 0);
    return !std::isfinite(width) || width >= needed;
}

// Returns the height needed at a width and, with apply set, also moves the children. A measuring
// call changes no member, which heightForWidth() relies on.
int AgentCardFooter::place(int width, bool apply)
{
    const int padX = 14, padY = 10;
    const int inner = width - 2 * padX;
    const bool oneRow = fitsOneRow(width, int(m_actions.size()), m_note != nullptr);
    // Recorded only when laying out for real, so that a layout probing other widths does not alter
    // it.
    if (apply)
        m_oneRow = oneRow;
    if (oneRow) {
        int rowHeight = 0;
        for (QWidget *a : m_actions)
            rowHeight = std::max(rowHeight, a->sizeHint().height());
        int right = padX + inner;
        // Runs from the last action to the first, so the list order reads left to right while the
        // run ends at the right inset. At width 400 with actions 80 and 90 wide, the second starts
        // at 296, the first at 212, and the note may reach to 204.
        for (qsizetype i = m_actions.size() - 1; i >= 0; --i) {
            QWidget *a = m_actions.at(i);
            const QSize s = a->sizeHint();
            right -= s.width();
            if (apply)
                a->setGeometry(right, padY + 1 + (rowHeight - s.height()) / 2, s.width(), s.height());
            // 4 between actions, but 8 after the first one, which separates the run from the note
            // on its left.
            right -= i == 0 ? 8 : 4;
        }
        if (m_note) {
            // The note is measured after the actions because its width is whatever they leave
            // over, held at zero or more.
            const int noteHeight = m_note->hasHeightForWidth() ? m_note->heightForWidth(std::max(0, right - padX))
                                                               : m_note->sizeHint().height();
            rowHeight = std::max(rowHeight, noteHeight);
            if (apply)
                m_note->setGeometry(padX, padY + 1 + (rowHeight - noteHeight) / 2, std::max(0, right - padX), noteHeight);
        }
        // The extra 1 is the divider that paintEvent() draws along the top edge.
        return padY * 2 + 1 + rowHeight;
    }
    int y = padY + 1;
    // When stacked, the note gets the full inner width and the actions follow 8 px below it.
    if (m_note) {
        const int noteHeight = m_note->hasHeightForWidth() ? m_note->heightForWidth(inner) : m_note->sizeHint().height();
        if (apply)
            m_note->setGeometry(padX, y, inner, noteHeight);
        y += noteHeight + 8;
    }
    // A wrapping run aligned to the right end: lines filled from the first action.
    QList<QList<QWidget *>> lines{QList<QWidget *>()};
    int lineWidth = 0;
    for (QWidget *a : m_actions) {
        const int w = a->sizeHint().width();
        // Wraps before an action that would overflow. With an inner width of 200, actions of 90,
        // 90 and 60 give 184 for the first two, and the third opens a second line since 184 + 4 +
        // 60 is 248. The test for an empty line keeps an action wider than the footer from leaving
        // a blank line above it.
        if (!lines.last().isEmpty() && lineWidth + 4 + w > inner) {
            lines.append(QList<QWidget *>());
            lineWidth = 0;
        }
        // Must run before the append: an empty line here means the action is the first on it and
        // needs no gap.
        lineWidth += (lines.last().isEmpty() ? 0 : 4) + w;
        lines.last().append(a);
    }
    for (qsizetype l = 0; l < lines.size(); ++l) {
        int h = 0;
        int total = 0;
        for (QWidget *a : lines.at(l)) {
            h = std::max(h, a->sizeHint().height());
            total += a->sizeHint().width() + (total ? 4 : 0);
        }
        // Each line is aligned right on its own: with an inner width of 200, the 184-wide line
        // starts at 30 and the 60-wide one at 154.
        int x = padX + inner - total;
        for (QWidget *a : lines.at(l)) {
            const QSize s = a->sizeHint();
            if (apply)
                a->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 4;
        }
        // The 6 px gap goes between lines only. With no actions the single empty line adds
        // nothing.
        y += h + (l + 1 < lines.size() ? 6 : 0);
    }
    return y + padY;
}

// The cast is sound because place() writes to the footer and its children only when apply is true.
int AgentCardFooter::heightForWidth(int width) const { return const_cast<AgentCardFooter *>(this)->place(width, false); }
QSize AgentCardFooter::sizeHint() const { return {360, heightForWidth(360)}; }
// The least height is that of one row: the height a width needs comes from heightForWidth(), and
// a minimum taken at the narrowest width would hold every card that holds a footer at its tallest.
QSize AgentCardFooter::minimumSizeHint() const { return {120, heightForWidth(QWIDGETSIZE_MAX)}; }

void AgentCardFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

void AgentCardFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 1), AgentChatTokens::of(this).divider);
}

// ---- AgentInkButton ----

AgentInkButton::AgentInkButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Connected once and reads m_onPressed at each click, so an action set later through
    // setOnPressed() takes effect without reconnecting. The busy test is needed because a busy
    // button stays enabled and still emits clicked.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed && !m_busy)
            m_onPressed();
    });
    refreshEnabled();
    ds::repaintOnThemeChange(this);
}

void AgentInkButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // An empty function disables the button, a callable one enables it again.
    refreshEnabled();
}

void AgentInkButton::setBusy(bool busy, const QString &busyLabel)
{
    m_busy = busy;
    m_busyLabel = busyLabel;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Releases a button that turns busy while still held down, so that it does not remain in the
    // pressed state.
    setDown(false);
    refreshEnabled();
    // The busy label and the ring change the width that sizeHint() reports, so the parent has to
    // lay out again as well as repaint.
    updateGeometry();
    update();
}

void AgentInkButton::setAgentStyle(bool agent)
{
    m_agent = agent;
    update();
}

// A busy button stays enabled, so that one holding the keyboard keeps it: disabled, Qt would hand
// the keyboard on to the next control of the chain (another card's Reject), where the rest of a
// double Return would decide that card. Presses do nothing while it is busy.
void AgentInkButton::refreshEnabled() { setEnabled(bool(m_onPressed)); }

// Used for both measuring and painting, so the width reserved is that of the label drawn. An empty
// busy label keeps the normal text.
QString AgentInkButton::shownLabel() const { return m_busy && !m_busyLabel.isEmpty() ? m_busyLabel : text(); }

QSize AgentInkButton::sizeHint() const
{
    const TextStyle style = BriskoType::sans(500, 13);
    const qreal textWidth = ds::textSize(style, shownLabel()).width();
    // 24 is the 12 px padding on both sides and 18 the 12 px ring plus its 6 px gap. A 61.3-wide
    // label gives 86 at rest and 104 while busy; rounding up avoids losing a fraction of the last
    // letter.
    return {int(std::ceil(textWidth + 24 + (m_busy ? 18 : 0))), kButtonHeight};
}

void AgentInkButton::enterEvent(QEnterEvent *) { m_hovered = true; update(); }
void AgentInkButton::leaveEvent(QEvent *) { m_hovered = false; update(); }

void AgentInkButton::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = t.ink;
    QColor label = t.onInk;
    if (m_agent) {
        const BriskoButtonStyle style = BriskoButtons::agentOf(this);
        // Resolved with no state flags, so only the resting colours are taken; hover, press and
        // disabled looks are applied below in the same way for both styles.
        const ButtonAppearance rest = BriskoButtons::resolve(style, {});
        fill = rest.background;
        label = rest.label;
    }
    // Scales the fill's own alpha, so a translucent fill gets fainter too. A busy button keeps its
    // full colour even when it has no action.
    if (!isEnabled() && !m_busy)
        fill.setAlphaF(fill.alphaF() * 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, 0);
    p.drawRoundedRect(box, 8, 8);
    // The press overlay is twice as strong as the hover one, and neither shows while busy, when a
    // press does nothing.
    if (isEnabled() && !m_busy && (m_hovered || isDown())) {
        QColor overlay = t.inkOverlay;
        overlay.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setBrush(overlay);
        p.drawRoundedRect(box, 8, 8);
    }
    const TextStyle style = BriskoType::sans(500, 13);
    qreal x = 12;
    if (m_busy) {
        const QRectF ring(x, (height() - 12) / 2.0, 12, 12);
        p.setPen(QPen(label, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree: from 12 o'clock, 270 degrees clockwise to 9
        // o'clock, leaving the upper left quarter open. The 0.75 inset is half the pen width and
        // keeps the stroke inside the 12 px ring.
        p.drawArc(ring.adjusted(0.75, 0.75, -0.75, -0.75), 90 * 16, -270 * 16);
        x += 18;
    }
    // While busy the label starts right after the ring; otherwise it is centred between the
    // paddings.
    ds::drawLine(p, QRectF(x, 0, width() - x - 12, height()), style, label, shownLabel(),
                 m_busy ? Qt::AlignLeft : Qt::AlignHCenter);
    if (hasFocus())
        item_keys::paintFocusRing(p, box.adjusted(1, 1, -1, -1), 7, this);
}

// ---- AgentQuietButton ----

AgentQuietButton::AgentQuietButton(const QString &label, std::function<void()> onPressed, bool outlined, QWidget *parent)
    : QAbstractButton(parent), m_outlined(outlined)
{
    setText(label);
    // The action is fixed at construction: without one the button is disabled and nothing is
    // connected.
    setEnabled(bool(onPressed));
    setCursor(Qt::PointingHandCursor);
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed] { onPressed(); });
    // Makes Qt repaint when the pointer enters or leaves; the hover fill reads underMouse() while
    // painting and would otherwise go stale.
    setAttribute(Qt::WA_Hover);
    ds::repaintOnThemeChange(this);
}

QSize AgentQuietButton::sizeHint() const
{
    return {int(std::ceil(ds::textSize(BriskoType::sans(500, 13), text()).width() + 24)), kButtonHeight};
}

void AgentQuietButton::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceMuted);
        p.drawRoundedRect(box, 8, 8);
    }
    if (m_outlined) {
        p.setPen(QPen(t.borderStrong, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
    }
    // Without an outline the label is muted, which sets the plain button back behind the outlined
    // one.
    QColor label = m_outlined ? t.text : t.textMuted;
    if (!isEnabled())
        label.setAlphaF(0.5);
    ds::drawLine(p, QRectF(rect()).adjusted(12, 0, -12, 0), BriskoType::sans(500, 13), label, text(), Qt::AlignHCenter);
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 7, this);
}

// ---- AgentChip ----

AgentChip::AgentChip(const QString &label, bool mono, QWidget *parent) : QWidget(parent), m_label(label), m_mono(mono)
{
    // Keeps a layout from stretching the chip, whose background would otherwise grow with it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

// One style for both sizeHint() and paintEvent(), so the chip is measured in the font it is drawn
// in.
static TextStyle chipStyle(bool mono)
{
    return mono ? BriskoType::mono(11.5, {.weight = 500}) : BriskoType::sans(500, 11.5);
}

QSize AgentChip::sizeHint() const
{
    const QSizeF s = ds::textSize(chipStyle(m_mono), m_label);
    // 14 is the 7 px padding on each side that paintEvent() takes off again, and 4 the spare
    // height in all.
    return {int(std::ceil(s.width() + 14)), int(std::ceil(s.height() + 4))};
}

void AgentChip::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surfaceMuted);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    ds::drawLine(p, QRectF(rect()).adjusted(7, 0, -7, 0), chipStyle(m_mono), t.text, m_label);
}

// ---- AgentCheck ----

AgentCheck::AgentCheck(bool ticked, QWidget *parent) : QWidget(parent), m_ticked(ticked), m_t(ticked ? 1 : 0)
{
    setFixedSize(16, 16);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    // m_t is the shown progress, 0 unticked and 1 ticked, and can lag behind m_ticked while the
    // animation runs.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    ds::repaintOnThemeChange(this);
}

void AgentCheck::setTicked(bool ticked)
{
    if (ticked == m_ticked)
        return;
    m_ticked = ticked;
    m_animation->stop();
    // Starts from what is shown now, so a change of mind midway does not jump: unticking at 0.4
    // runs from 0.4 to 0.
    m_animation->setStartValue(m_t);
    m_animation->setEndValue(ticked ? 1.0 : 0.0);
    if (isVisible())
        m_animation->start();
    else {
        // A hidden tick goes straight to its end state, so it does not appear halfway through a
        // change when shown.
        m_t = ticked ? 1 : 0;
        update();
    }
}

void AgentCheck::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Border and fill move by the same progress, from the empty field's colours to solid ink.
    p.setPen(QPen(ThemeTokens::lerp(t.fieldBorder, t.ink, m_t), 1));
    p.setBrush(ThemeTokens::lerp(t.field, t.ink, m_t));
    p.drawRoundedRect(box, 4, 4);
    // Skips the glyph while it would be practically invisible; above that it fades in with the
    // fill.
    if (m_t > 0.01) {
        QColor glyph = t.onInk;
        glyph.setAlphaF(m_t);
        ds::drawIcon(p, QRectF(rect()), QStringLiteral("check"), 11, glyph);
    }
}

// ---- AgentWarningLine ----

AgentWarningLine::AgentWarningLine(const QString &text, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A plain widget that looks its colour up at each paint, so no colour has to be handed to it.
    struct Glyph : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            // The 2 px offset lowers the glyph towards the middle of the first text line and
            // accounts for the widget's height of 14: 2 + 12.
            ds::drawIcon(p, QRectF(0, 2, 12, 12), QStringLiteral("triangle-alert"), 12, AgentChatTokens::of(this).warn);
        }
    };
    auto *mark = new Glyph(this);
    mark->setFixedSize(12, 14);
    row->addWidget(mark, 0, Qt::AlignTop);
    m_text = new DsText(text, [](const Theme &t) {
        return BriskoType::sans(400, 12, {.color = AgentChatTokens::of(t).warn, .height = 1.4});
    }, this);
    m_text->setMaxLines(20);
    row->addWidget(m_text, 1, Qt::AlignTop);
}

QString AgentWarningLine::text() const { return m_text->text(); }

// ---- AgentFieldFrame ----

AgentFieldFrame::AgentFieldFrame(QWidget *focusSource, int inset, QWidget *parent)
    : QWidget(parent), m_focusSource(focusSource)
{
    setFixedHeight(28);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(inset, 0, inset, 0);
    m_row->setSpacing(0);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_focusT = v.toReal();
        update();
    });
    // Watches the focus of the inner editor from outside, so the editor needs no subclass. Without
    // a source the border stays in its resting colour.
    if (m_focusSource)
        m_focusSource->installEventFilter(this);
    ds::repaintOnThemeChange(this);
}

bool AgentFieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_focusSource && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_animation->stop();
        // Continues from the current blend, so moving quickly in and out of the field does not
        // make the border flash.
        m_animation->setStartValue(m_focusT);
        m_animation->setEndValue(event->type() == QEvent::FocusIn ? 1.0 : 0.0);
        m_animation->start();
    }
    // The event is only observed; passing it on to the base lets the editor handle its own focus
    // change.
    return QWidget::eventFilter(watched, event);
}

void AgentFieldFrame::paintEvent(QPaintEvent *)
{
    const AgentChatTokens &t = AgentChatTokens::of(this);
    const QColor primary = AppTheme::of(this).scheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ThemeTokens::lerp(t.fieldBorder, primary, m_focusT), 1));
    // Only the fill marks a disabled field; the border still follows the focus progress.
    p.setBrush(isEnabled() ? t.field : t.surfaceMuted);
    p.drawRoundedRect(box, 6, 6);
}

// ---- AgentTextInput ----

namespace {
// An editor stripped of its own frame, background and focus ring, since the surrounding
// AgentFieldFrame draws these.
QLineEdit *bareEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    return edit;
}

void styleEdit(QLineEdit *edit, const TextStyle &style)
{
    const Theme &theme = AppTheme::of(edit);
    const AgentChatTokens &t = AgentChatTokens::of(theme);
    edit->setFont(style.font());
    // Works on a copy of the current palette, so the roles not set here keep their values.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, t.text);
    palette.setColor(QPalette::PlaceholderText, t.textFaint);
    palette.setColor(QPalette::Highlight, theme.scheme.primary);
    edit->setPalette(palette);
}
} // namespace

AgentTextInput::AgentTextInput(const QString &hint, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The editor has to exist before the frame, which takes it as its focus source; it is then
    // moved into the frame.
    m_edit = bareEdit(this);
    m_edit->setPlaceholderText(hint);
    auto *frame = new AgentFieldFrame(m_edit, 8, this);
    m_edit->setParent(frame);
    frame->row()->addWidget(m_edit);
    layout->addWidget(frame);
    styleEdit(m_edit, BriskoType::sans(400, 13));
}

void AgentTextInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Fonts and palette are stored in the editor, so unlike painted colours they have to be set
    // again. This changes the child's palette, not this widget's, so the handler does not trigger
    // itself.
    if (event->type() == QEvent::PaletteChange)
        styleEdit(m_edit, BriskoType::sans(400, 13));
}

// ---- AgentAmountInput ----

class AgentStepper : public QWidget {
public:
    // The input is passed as the parent and also kept as a pointer, because the stepper is later
    // moved into the frame and its parent is then no longer the input.
    explicit AgentStepper(AgentAmountInput *input) : QWidget(input), m_input(input)
    {
        setFixedWidth(18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!isEnabled())
            return;
        // The upper half steps up and the lower half down, matching the two chevrons: at a height
        // of 28, y 13.9 raises and y 14 lowers.
        m_input->bump(event->position().y() < height() / 2.0 ? 1 : -1);
    }
    void paintEvent(QPaintEvent *) override
    {
        const AgentChatTokens &t = AgentChatTokens::of(this);
        QPainter p(this);
        p.fillRect(QRectF(0, 0, 1, height()), t.fieldBorder);
        p.fillRect(QRectF(1, height() / 2.0, width() - 1, 1), t.fieldBorder);
        ds::drawIcon(p, QRectF(1, 0, width() - 1, height() / 2.0), QStringLiteral("chevron-up"), 10, t.textFaint);
        ds::drawIcon(p, QRectF(1, height() / 2.0, width() - 1, height() / 2.0), QStringLiteral("chevron-down"), 10, t.textFaint);
    }

private:
    AgentAmountInput *m_input;
};

// Keeps ASCII digits and dots and drops the rest, so "$1,250.50" becomes "1250.50". It does not
// check that the result is a number.
QString AgentAmountInput::filtered(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            out.append(c);
    }
    return out;
}

QString AgentAmountInput::bumped(const QString &text, double delta)
{
    bool ok = false;
    double value = text.trimmed().toDouble(&ok);
    // Empty text or text that is not one number, such as "1.2.3", counts as 0, so stepping up from
    // it gives the step itself.
    if (!ok || !std::isfinite(value))
        value = 0;
    // The result is held between 1 and 1000000: "3" less 5 gives 1, not -2.
    const double next = std::clamp(value + delta, 1.0, 1000000.0);
    // Whole amounts are written without decimals and others with two: "12.5" plus 5 gives "17.50",
    // and "12.5" plus 0.5 gives "13".
    if (next == std::floor(next))
        return QString::number(qint64(next));
    return QString::number(next, 'f', 2);
}

namespace {
constexpr int kTrailingGap = 10;   // between the field and the trailing view beside it
constexpr int kTrailingBelow = 4;  // between the field and the trailing view under it
} // namespace

AgentAmountInput::AgentAmountInput(const QString &prefix, double step, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_step(step), m_trailing(trailing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_edit = bareEdit(this);
    // Only a hint to on-screen keyboards; it blocks no characters, so the filter below is still
    // needed.
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    text_limits::limit(m_edit, cloud::limits::kMaxNumberText);
    // No inset, because the stepper has to reach the frame's right edge; the left padding is added
    // as spacing instead.
    auto *frame = new AgentFieldFrame(m_edit, 0, this);
    frame->row()->addSpacing(8);
    m_symbol = new DsText(prefix, [](const Theme &t) {
        return BriskoType::mono(13, {.color = AgentChatTokens::of(t).textFaint});
    }, frame);
    frame->row()->addWidget(m_symbol);
    frame->row()->addSpacing(2);
    // The spacing just added is the row's last item. The pointer is kept so that setPrefix() can
    // open and close the gap; the layout owns the item.
    m_symbolGap = frame->row()->itemAt(frame->row()->count() - 1)->spacerItem();
    m_symbol->setVisible(!prefix.isEmpty());
    // Without a symbol its gap goes as well, so the amount starts right at the 8 px padding.
    if (prefix.isEmpty())
        m_symbolGap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_edit->setParent(frame);
    frame->row()->addWidget(m_edit);
    m_stepper = new AgentStepper(this);
    m_stepper->setParent(frame);
    frame->row()->addWidget(m_stepper);
    m_frame = frame;
    if (m_trailing)
        m_trailing->setParent(this);
    // Has to come before the width is measured below, which uses the editor's font.
    styleEdit(m_edit, BriskoType::mono(13));
    // As wide as the largest budget with its cents: no digit of an amount is ever cut off.
    const QString widest = QString::number(qint64(cloud::limits::kMaxBudget)) + QStringLiteral(".00");
    m_edit->setFixedWidth(QFontMetrics(m_edit->font()).horizontalAdvance(widest) + 6);
    // textEdited fires for the user's edits and not for setText(), so the correction inside does
    // not call itself, and values written by bump() do not pass through here.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString clean = filtered(text);
        if (clean != text) {
            // setText() moves the cursor to the end, so it is put back, less the characters
            // removed: typing "a" into "123" after the 2 leaves the cursor at 3, and it returns to
            // 2.
            const int cursor = m_edit->cursorPosition() - int(text.size() - clean.size());
            m_edit->setText(clean);
            m_edit->setCursorPosition(std::max(0, cursor));
        }
    });
}

QSize AgentAmountInput::fieldSize() const { return m_frame->sizeHint().expandedTo(m_frame->minimumSize()); }

bool AgentAmountInput::fitsOneRow(int width) const
{
    // isHidden() is true only for a view hidden explicitly, so the measure is already right before
    // the window is shown, when isVisible() would still be false. A 150 field and a 90 view fit
    // from a width of 250 on.
    return !m_trailing || m_trailing->isHidden()
        || fieldSize().width() + kTrailingGap + m_trailing->sizeHint().width() <= width;
}

int AgentAmountInput::heightForWidth(int width) const
{
    const int field = fieldSize().height();
    if (!m_trailing || m_trailing->isHidden())
        return field;
    const int trailing = m_trailing->hasHeightForWidth() ? m_trailing->heightForWidth(width) : m_trailing->sizeHint().height();
    // For a field 28 high and a trailing view 16 high this is 28 in one row and 28 + 4 + 16 = 48
    // when stacked.
    return fitsOneRow(width) ? std::max(field, trailing) : field + kTrailingBelow + trailing;
}

QSize AgentAmountInput::sizeHint() const
{
    const QSize field = fieldSize();
    if (!m_trailing || m_trailing->isHidden())
        return field;
    const QSize trailing = m_trailing->sizeHint();
    return {field.width() + kTrailingGap + trailing.width(), std::max(field.height(), trailing.height())};
}

// The field alone sets the least width, as the trailing view can move below it.
QSize AgentAmountInput::minimumSizeHint() const { return fieldSize(); }

bool AgentAmountInput::event(QEvent *event)
{
    // The trailing view's text changed its size: lay out again and tell the parent.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // Placed at once because a new text in the trailing view can change the arrangement while
        // this widget's own size, and so its resize event, does not change.
        place();
    }
    return QWidget::event(event);
}

void AgentAmountInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void AgentAmountInput::place()
{
    const QSize field = fieldSize();
    const int fieldHeight = std::min(field.height(), height());
    if (!m_trailing) {
        m_frame->setGeometry(0, 0, std::min(field.width(), width()), fieldHeight);
        return;
    }
    const int trailingHeight = m_trailing->sizeHint().height();
    if (fitsOneRow(width())) {
        const int row = std::max(field.height(), trailingHeight);
        // Both views are centred on the taller one: beside a 28-high field a 16-high trailing view
        // sits at y 6.
        m_frame->setGeometry(0, (row - field.height()) / 2, field.width(), field.height());
        const int left = field.width() + kTrailingGap;
        // The view gets all the width left over, not just its hint.
        m_trailing->setGeometry(left, (row - trailingHeight) / 2, std::max(0, width() - left), trailingHeight);
    } else {
        m_frame->setGeometry(0, 0, std::min(field.width(), width()), field.height());
        m_trailing->setGeometry(0, field.height() + kTrailingBelow, width(), trailingHeight);
    }
}

void AgentAmountInput::setPrefix(const QString &prefix)
{
    if (prefix == m_symbol->text())
        return;
    m_symbol->setText(prefix);
    m_symbol->setVisible(!prefix.isEmpty());
    m_symbolGap->changeSize(prefix.isEmpty() ? 0 : 2, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not by itself make its layout recompute, so the row is
    // invalidated by hand. The cast holds because the constructor stores an AgentFieldFrame in
    // m_frame.
    static_cast<AgentFieldFrame *>(m_frame)->row()->invalidate();
    updateGeometry();
}

QString AgentAmountInput::prefix() const { return m_symbol->text(); }

void AgentAmountInput::bump(int direction)
{
    if (!isEnabled())
        return;
    // Only the sign of the direction counts, and zero steps up. The size of the step is the one
    // given at construction.
    m_edit->setText(bumped(m_edit->text(), direction >= 0 ? m_step : -m_step));
}

void AgentAmountInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The style must match the constructor's, whose font the editor's fixed width was measured
    // with.
    if (event->type() == QEvent::PaletteChange)
        styleEdit(m_edit, BriskoType::mono(13));
}
