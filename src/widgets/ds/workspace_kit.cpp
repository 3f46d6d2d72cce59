/*
 * Lays out and paints a set of small widgets: a search field, a card that lifts, a header, a chip,
 * a small button, a strip of figures and a pill with a dot. Colours come from CampaignPalette::of
 * for the widget in question, while the pill is handed its own two. Hover, and focus in the search
 * field, set targets on Animated values that the paint code then reads. Where a size hint is
 * computed by hand it repeats the paddings and icon widths of the paint code, so the two have to
 * change together. The card alone needs a second widget, a sibling under it that carries its
 * shadow.
 */
#include "src/widgets/ds/workspace_kit.h"

#include "cloud/value_limits.h"
#include "src/widgets/ds/text_limits.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Room kept around the search box on all four sides. Margins, fixed size and painting share it, so
// the halo ring ends exactly at the widget's edge and is not clipped.
constexpr int haloSpread = 3;

} // namespace

// ---- WorkspaceSearchField --------------------------------------------------------------------
//
//  ┌ 3 px room for the focus halo ─────────────────────────┐
//  │ ╭──────────────────────────────────────────────────╮  │
//  │ │ 10 [⌕ 14] 8 [input ............................] 10│  │  30 high, radius 8
//  │ ╰──────────────────────────────────────────────────╯  │
//  └───────────────────────────────────────────────────────┘

WorkspaceSearchField::WorkspaceSearchField(const QString &hint, std::function<void(const QString &)> onChanged,
                                           int width, QWidget *parent)
    : QWidget(parent)
{
    // Both animations must exist before the first refresh(), which uses them unchecked.
    m_border = std::make_unique<Animated<QColor>>(this, ds::hoverMs);
    m_halo = std::make_unique<Animated<qreal>>(this, ds::hoverMs);
    auto *row = new QHBoxLayout(this);
    // The left margin is 3 + 10 + 14 + 8 = 35: halo room, padding, icon and gap. The icon is
    // painted and not part of the layout, so this margin alone keeps the text clear of it.
    row->setContentsMargins(haloSpread + 10 + 14 + 8, haloSpread, haloSpread + 10, haloSpread);
    m_input = new QLineEdit(this);
    text_limits::limit(m_input, cloud::limits::kMaxSearchText);
    m_input->setFrame(false);
    m_input->setPlaceholderText(hint);
    row->addWidget(m_input);
    // textChanged also fires when code sets the text, so onChanged hears of those changes as well
    // as of typing.
    connect(m_input, &QLineEdit::textChanged, this, [onChanged](const QString &text) {
        if (onChanged)
            onChanged(text);
    });
    // The keyboard focus lands on the inner input, while the frame that shows it is painted by
    // this widget, so the input's focus events are watched from here.
    m_input->installEventFilter(this);
    setFixedHeight(30 + 2 * haloSpread);
    if (width == fill) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        // `width` means the visible box without the halo room: 200 gives a widget 206 wide.
        setFixedWidth(width + 2 * haloSpread);
    }
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { refresh(false); });
    refresh(false);
}

WorkspaceSearchField::~WorkspaceSearchField() = default;

bool WorkspaceSearchField::isFocused() const
{
    return m_input->hasFocus();
}

QColor WorkspaceSearchField::borderColor() const
{
    const CampaignPalette palette = CampaignPalette::of(this);
    return isFocused() ? palette.accent() : WorkspaceTokens::hoverBorder(palette);
}

// Carries the current focus and palette into the border, the halo and the input's own colours.
// `animate` is true for focus changes only; construction, showing and a theme change put the new
// colours in place at once.
void WorkspaceSearchField::refresh(bool animate)
{
    const Theme &t = AppTheme::of(this);
    const CampaignPalette palette = CampaignPalette::of(this);
    m_border->setTarget(borderColor(), animate);
    m_halo->setTarget(isFocused() ? 1.0 : 0.0, animate);
    QPalette pal = m_input->palette();
    pal.setColor(QPalette::Text, palette.ink());
    pal.setColor(QPalette::PlaceholderText, palette.faint());
    // Clears the input's own background, so the rounded box painted behind it shows through.
    pal.setColor(QPalette::Base, Qt::transparent);
    m_input->setPalette(pal);
    m_input->setFont(BriskoType::sans(400, 13, {.height = 1.2}).font());
    Q_UNUSED(t);
    update();
}

void WorkspaceSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The palette depends on where the widget sits, which may have changed since the constructor
    // looked it up.
    refresh(false);
}

bool WorkspaceSearchField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when it sends either event, so refresh() can rely on
    // hasFocus(). The event is only observed and still reaches the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh(true);
    return QWidget::eventFilter(watched, event);
}

void WorkspaceSearchField::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(haloSpread, haloSpread, -haloSpread, -haloSpread);
    const qreal halo = m_halo->value();
    if (halo > 0) {
        p.setPen(Qt::NoPen);
        // At full halo the accent stands at 15 % opacity; during the fade it is proportionally
        // less, so 0.5 gives 7.5 %.
        p.setBrush(ThemeTokens::withOpacity(palette.accent(), 0.15 * halo));
        QPainterPath ring;
        // The outer radius is 8 + 3 = 11, which keeps the band equally wide around the corners.
        // The box is cut out of the ring, so the translucent accent does not lie under it.
        ring.addRoundedRect(box.adjusted(-haloSpread, -haloSpread, haloSpread, haloSpread), 8 + haloSpread, 8 + haloSpread);
        QPainterPath inner;
        inner.addRoundedRect(box, 8, 8);
        p.drawPath(ring.subtracted(inner));
    }
    p.setPen(QPen(m_border->value(), 1));
    p.setBrush(palette.surface());
    // Inset by half the pen's width, so the 1 px stroke fills whole pixels instead of spreading
    // over two.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    ds::drawIcon(p, QRectF(box.left() + 10, box.top(), 14, box.height()), QStringLiteral("search"), 14, palette.faint());
}

// ---- WorkspaceCard ----------------------------------------------------------------------------

namespace {

// Paints a card's pop shadow under it, as a sibling one level below the card.
class CardShadow : public QWidget {
public:
    CardShadow(WorkspaceCard *card, QWidget *parent) : QWidget(parent), m_card(card)
    {
        // The shadow reaches over the card's neighbours, so mouse input has to pass through it to
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        follow();
    }

    // Fits this widget around the card, grown on each side by the reach of the shadows, and puts
    // it directly below. Both geometries are in the parent's coordinates and stackUnder works
    // among siblings, so the card and its shadow must share a parent.
    void follow()
    {
        if (!m_card)
            return;
        const int reach = int(shadowExtent(WorkspaceTokens::pop(CampaignPalette::of(m_card))));
        setGeometry(m_card->geometry().adjusted(-reach, -reach, reach, reach));
        stackUnder(m_card);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_card)
            return;
        const qreal lift = m_card->liftOffset();
        if (lift <= 0)
            return;
        QPainter p(this);
        p.setOpacity(lift);
        // The card's body in this widget's coordinates: with a reach of 20 the card's corner comes
        // to (20, 20). The top goes down 1 px and the whole moves up by the lift, matching the way
        // the card places its own body.
        const QRectF body = QRectF(m_card->geometry().translated(-geometry().topLeft())).adjusted(0, 1, 0, 0).translated(0, -lift);
        paintBoxShadows(p, body, 12, WorkspaceTokens::pop(CampaignPalette::of(m_card)));
    }

private:
    // The parent owns the shadow, so it can outlive its card. The pointer is null then, and both
    // methods above return early.
    QPointer<WorkspaceCard> m_card;
};

} // namespace

WorkspaceCard::WorkspaceCard(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    m_lift = std::make_unique<Animated<qreal>>(this, ds::hoverMs, ds::standardCurve());
    m_border = std::make_unique<Animated<QColor>>(this, ds::hoverMs, ds::standardCurve());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_options.insets + QMargins(1, 2, 1, 1)); // border, and 1 px to rise into
    if (child)
        layout->addWidget(child);
    setCursor(m_options.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only a card with something to open is a Tab stop. TabFocus leaves out clicks, so the mouse
    // does not bring up the focus ring.
    if (m_options.onTap)
        setFocusPolicy(Qt::TabFocus);
    // The border colour is stored in the animation and not looked up while painting, so a theme
    // change has to put it there anew.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { m_border->jumpTo(borderColor()); });
    m_border->jumpTo(borderColor());
    m_lift->jumpTo(0);
}

WorkspaceCard::~WorkspaceCard() = default;

// The active colour wins over the border colour given in the options, and that one wins over the
// palette's hairline.
QColor WorkspaceCard::borderColor() const
{
    const CampaignPalette palette = CampaignPalette::of(this);
    if (isActive())
        return WorkspaceTokens::hoverBorder(palette);
    return m_options.borderColor.value_or(palette.hairline());
}

qreal WorkspaceCard::liftOffset() const
{
    return m_lift->value();
}

// Moves border and lift towards the present state; to be called after anything that isActive()
// depends on has changed.
void WorkspaceCard::refresh()
{
    m_border->setTarget(borderColor());
    const bool lifted = isActive() && m_options.lift;
    // The shadow reaches beyond the card, so a sibling under it paints it.
    if (lifted && !m_shadow && parentWidget()) {
        // Made on the first lift and kept for later ones. A card without a parent has no place for
        // a sibling, so it lifts without a shadow.
        auto *shadow = new CardShadow(this, parentWidget());
        // A child added to a parent that is already visible stays hidden until it is shown.
        shadow->show();
        m_shadow = shadow;
    }
    m_lift->setTarget(lifted ? 1.0 : 0.0);
}

void WorkspaceCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_border->jumpTo(borderColor()); // the palette of the subtree the card now sits in
}

void WorkspaceCard::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refresh();
}

void WorkspaceCard::leaveEvent(QEvent *)
{
    m_hovered = false;
    refresh();
}

void WorkspaceCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the card: pressing, dragging off and letting go there cancels
    // the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_options.onTap)
        m_options.onTap();
}

void WorkspaceCard::keyPressEvent(QKeyEvent *event)
{
    switch (item_keys::actionOf(event)) {
    case item_keys::Action::open:
        // A held key repeats its press, and without this check it would run onTap again and again.
        // The open and menu keys are taken even when no callback is set; other keys go on to the
        // base class.
        if (m_options.onTap && !event->isAutoRepeat())
            m_options.onTap();
        return;
    case item_keys::Action::menu:
        if (m_options.onMenu)
            m_options.onMenu();
        return;
    case item_keys::Action::none:
        QWidget::keyPressEvent(event);
    }
}

void WorkspaceCard::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring is drawn in paintEvent according to hasFocus(), so a focus change needs no more
    // than a repaint.
    update();
}

void WorkspaceCard::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void WorkspaceCard::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At lift 0 the body runs from y 1.5 to height - 0.5, at lift 1 from 0.5 to height - 1.5: it
    // moves by a whole pixel and keeps its height.
    const qreal lift = m_lift->value();
    // The cast holds because refresh() stores nothing but a CardShadow in m_shadow. A new kind of
    // shadow widget there would break it.
    if (m_shadow)
        static_cast<CardShadow *>(m_shadow.data())->follow();
    // The body sits 1 px below the top and rises into that pixel when lifted.
    const QRectF body = QRectF(rect()).adjusted(0.5, 1.5 - lift, -0.5, -0.5 - lift);
    p.setPen(QPen(m_border->value(), 1));
    p.setBrush(palette.surface());
    p.drawRoundedRect(body, 12, 12);
    // The ring lies just inside the border, so its radius is half a pixel less than the body's 12.
    if (hasFocus())
        item_keys::paintFocusRing(p, body.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, this);
}

// ---- WorkspaceHeader --------------------------------------------------------------------------

WorkspaceHeader::WorkspaceHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                                 bool bottomRule, QWidget *parent)
    : QWidget(parent), m_bottomRule(bottomRule)
{
    auto *row = new QHBoxLayout(this);
    // The extra pixels are for the rules paintEvent draws: one at the top in either case, one at
    // the bottom only with bottomRule.
    row->setContentsMargins(20, 14 + 1, 20, 12 + (bottomRule ? 1 : 0));
    row->setSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // The texts take the palette's ink and muted colours.
    m_title = new DsText(title, [this](const Theme &) {
        return BriskoType::sans(800, 20, {.color = CampaignPalette::of(this).ink(), .letterSpacing = -0.3});
    }, this);
    m_subtitle = new DsText(subtitle, [this](const Theme &) {
        return BriskoType::sans(500, 12, {.color = CampaignPalette::of(this).muted()});
    }, this);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    for (QWidget *action : actions) {
        // The header becomes the parent of the actions, so they are deleted together with it.
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    ds::repaintOnThemeChange(this);
}

void WorkspaceHeader::setSubtitleMaxLines(int lines)
{
    m_subtitle->setMaxLines(lines);
    // With Ignored the subtitle's text no longer asks for width: it takes what the column has, and
    // a long text cannot force the header wider.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString WorkspaceHeader::title() const
{
    return m_title->text();
}

QString WorkspaceHeader::subtitle() const
{
    return m_subtitle->text();
}

void WorkspaceHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

void WorkspaceHeader::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void WorkspaceHeader::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface());
    p.fillRect(QRect(0, 0, width(), 1), palette.softDivider());
    if (m_bottomRule)
        p.fillRect(QRect(0, height() - 1, width(), 1), palette.hairline());
}

// ---- WorkspaceChip ----------------------------------------------------------------------------

WorkspaceChip::WorkspaceChip(const QString &label, const QString &icon, bool outlined, QWidget *parent)
    : QWidget(parent), m_label(label), m_icon(icon), m_outlined(outlined)
{
    // Maximum makes the hinted width the upper limit: the chip may be squeezed but does not
    // stretch to fill a row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

// Measuring and painting both take the style from here, so the text drawn is the text measured.
// Each branch must set a colour, as paintEvent dereferences it.
TextStyle WorkspaceChip::textStyle() const
{
    const CampaignPalette palette = CampaignPalette::of(this);
    return m_outlined ? BriskoType::sans(500, 11.5, {.color = palette.ink()})
                      : BriskoType::sans(600, 11, {.color = palette.muted()});
}

QSize WorkspaceChip::sizeHint() const
{
    const QSizeF text = ds::textSize(textStyle(), m_label);
    const int icon = m_icon.isEmpty() ? 0 : 11 + 5;
    // int() drops the fraction of the text width and the closing + 1 makes up for it: with an
    // icon, a text 40.6 wide gives 7 + 16 + 40 + 7 + 1 = 71, which leaves 41 for the text.
    return QSize(7 + icon + int(text.width()) + 7 + 1, int(text.height()) + 4);
}

void WorkspaceChip::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_outlined ? QPen(palette.hairline(), 1) : Qt::NoPen);
    p.setBrush(m_outlined ? palette.surface() : palette.softFill());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    QRectF r = QRectF(rect()).adjusted(7, 2, -7, -2);
    if (!m_icon.isEmpty()) {
        ds::drawIcon(p, QRectF(r.left(), r.top(), 11, r.height()), m_icon, 11, palette.faint());
        // Skips the icon and its gap, the same 16 that sizeHint() counts.
        r.setLeft(r.left() + 11 + 5);
    }
    const TextStyle s = textStyle();
    ds::drawLine(p, r, s, *s.color, m_label);
}

// ---- WorkspaceSmallButton ---------------------------------------------------------------------

WorkspaceSmallButton::Colors WorkspaceSmallButton::colors(const CampaignPalette &palette, WorkspaceButtonKind kind)
{
    switch (kind) {
    case WorkspaceButtonKind::ink: {
        // The fill is the palette's ink colour, so the label needs one of its own: near-black on a
        // dark palette, white otherwise.
        const QColor label = palette.dark ? QColor(0x13, 0x13, 0x13) : QColor(Qt::white);
        // The hover wash is white at 8 %: 0.08 * 255 = 20.4, rounded to an alpha of 20.
        return {palette.ink(), label, label, Qt::transparent, QColor(255, 255, 255, qRound(0.08 * 255))};
    }
    case WorkspaceButtonKind::outline:
        return {Qt::transparent, palette.ink(), palette.muted(), WorkspaceTokens::hoverBorder(palette), palette.softFill()};
    case WorkspaceButtonKind::ghost:
        return {Qt::transparent, palette.muted(), palette.muted(), Qt::transparent, palette.softFill()};
    }
    // Reached only for a value that no case names; the colours are then default-built.
    return {};
}

WorkspaceSmallButton::WorkspaceSmallButton(const QString &label, const QString &icon, std::function<void()> action,
                                           WorkspaceButtonKind kind, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_kind(kind)
{
    m_hover = std::make_unique<Animated<qreal>>(this, 200);
    m_hover->jumpTo(0);
    setText(label);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_action is read at the time of the click, so setAction() can replace it without connecting
    // again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setAction(std::move(action));
    ds::repaintOnThemeChange(this);
}

WorkspaceSmallButton::~WorkspaceSmallButton() = default;

// An empty function disables the button and gives it the arrow cursor, so having an action and
// being enabled change together.
void WorkspaceSmallButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setEnabled(bool(m_action));
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize WorkspaceSmallButton::sizeHint() const
{
    const QSizeF label = ds::textSize(BriskoType::sans(500, 12.5), text());
    const int icon = m_icon.isEmpty() ? 0 : 13 + 6;
    // Padding, icon with gap, text, padding, and 1 for the fraction that int() cuts off: a label
    // 50.3 wide with an icon gives 10 + 19 + 50 + 10 + 1 = 90.
    return QSize(10 + icon + int(label.width()) + 10 + 1, 28);
}

void WorkspaceSmallButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setTarget(1);
}

void WorkspaceSmallButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setTarget(0);
}

void WorkspaceSmallButton::paintEvent(QPaintEvent *)
{
    const Colors c = colors(CampaignPalette::of(this), m_kind);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Ink and ghost hand over a transparent border and get no pen at all.
    p.setPen(c.border.alpha() > 0 ? QPen(c.border, 1) : Qt::NoPen);
    p.setBrush(c.fill);
    p.drawRoundedRect(box, 7, 7);
    // Without an action the hover value is ignored, so the button shows no wash under the pointer.
    const qreal hover = m_action ? m_hover->value() : 0;
    if (hover > 0) {
        p.setPen(Qt::NoPen);
        // The wash is a second shape over the finished fill, so it can fade in without mixing
        // colours, and it lies below icon and label because they are drawn later.
        p.setBrush(ThemeTokens::fade(c.hoverFill, hover));
        p.drawRoundedRect(box, 7, 7);
    }
    QRectF r = QRectF(rect()).adjusted(10, 0, -10, 0);
    if (!m_icon.isEmpty()) {
        ds::drawIcon(p, QRectF(r.left(), r.top(), 13, r.height()), m_icon, 13, c.icon);
        r.setLeft(r.left() + 13 + 6);
    }
    ds::drawLine(p, r, BriskoType::sans(500, 12.5), c.label, text());
    if (hasFocus())
        item_keys::paintFocusRing(p, box.adjusted(0.5, 0.5, -0.5, -0.5), 7, this);
}

// ---- WorkspaceKpiStrip ------------------------------------------------------------------------

WorkspaceKpiStrip::WorkspaceKpiStrip(const QList<WorkspaceKpi> &figures, bool compact, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    // Leaves a pixel on each side for the frame that paintEvent draws; without it the cells would
    // cover the frame.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(1); // the rules
    for (const WorkspaceKpi &kpi : figures) {
        auto *cell = new QWidget(this);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(compact ? 14 : 16, 12, compact ? 14 : 16, 12);
        column->setSpacing(0);
        // The style functions ask for the strip's palette through the captured `this`. That works
        // because the strip owns the texts by way of their cells.
        column->addWidget(new DsText(kpi.label, [this, compact](const Theme &) {
            return BriskoType::sans(400, compact ? 11.5 : 12, {.color = CampaignPalette::of(this).faint()});
        }, cell));
        column->addSpacing(3);
        auto *value = new DsText(kpi.value, [this, compact](const Theme &) {
            return BriskoType::mono(compact ? 18 : 20, {.color = CampaignPalette::of(this).ink(), .weight = 600,
                                                        .letterSpacing = compact ? -0.5 : -0.6});
        }, cell);
        DsText *delta = nullptr;
        if (!kpi.delta.isEmpty()) {
            const bool good = kpi.good;
            delta = new DsText(kpi.delta, [this, good](const Theme &) {
                const CampaignPalette palette = CampaignPalette::of(this);
                return BriskoType::mono(11, {.color = good ? palette.ok() : palette.faint(), .weight = 600});
            }, cell);
        }
        // Compact strips put the change below the value; otherwise the two share a line, aligned
        // at the bottom because the value's type is much larger. A figure without a change needs
        // only its value.
        if (compact || !delta) {
            column->addWidget(value);
            if (delta)
                column->addWidget(delta);
        } else {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(value, 0, Qt::AlignBottom);
            line->addWidget(delta, 0, Qt::AlignBottom);
            line->addStretch();
            column->addLayout(line);
        }
        // Takes up the spare height, so the labels of all cells stay level at the top.
        column->addStretch();
        row->addWidget(cell, 1);
        m_cells << cell;
        // A figure without a change adds a null, which keeps the indexes of m_deltas in step with
        // m_cells.
        m_deltas << delta;
    }
    ds::repaintOnThemeChange(this);
}

void WorkspaceKpiStrip::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.hairline(), 1));
    p.setBrush(palette.surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Starts at 1, as the first cell has no rule to its left. Each rule fills the 1 px gap before
    // its cell, so a cell at x 120 has it at 119, and it stops a pixel short of the strip's top
    // and bottom to spare the frame.
    for (int i = 1; i < m_cells.size(); ++i)
        p.fillRect(QRectF(m_cells[i]->geometry().left() - 1, 1, 1, height() - 2), palette.softDivider());
}

// ---- StatusPill -------------------------------------------------------------------------------

StatusPill::StatusPill(const QString &label, const QColor &foreground, const QColor &background, QWidget *parent)
    : QWidget(parent), m_label(label), m_foreground(foreground), m_background(background)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const
{
    return sizeFor(m_label);
}

QSize StatusPill::sizeFor(const QString &label)
{
    const QSizeF text = ds::textSize(BriskoType::sans(600, 11), label);
    // Padding 7, dot 5, gap 5, text, padding 7, and 1 for the cut fraction: a text 30.4 wide gives
    // 55, of which paint() leaves 55 - 24 = 31 to the text.
    return QSize(7 + 5 + 5 + int(text.width()) + 7 + 1, int(text.height()) + 6);
}

void StatusPill::paint(QPainter &p, const QRectF &box, const QString &label, const QColor &foreground,
                       const QColor &background)
{
    // The painter belongs to the caller, so its pen, brush and render hints are put back at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(box, 6, 6);
    p.setBrush(foreground);
    // The dot is 5 px across and 2.5 is its radius, which centres it on the box's height.
    p.drawEllipse(QRectF(box.left() + 7, box.center().y() - 2.5, 5, 5));
    // The text starts after padding, dot and gap, 7 + 5 + 5 = 17, and the width is 24 less than
    // the box to keep 7 free on the right.
    ds::drawLine(p, QRectF(box.left() + 17, box.top() + 3, box.width() - 24, box.height() - 6), BriskoType::sans(600, 11),
                 foreground, label);
    p.restore();
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_label, m_foreground, m_background);
}
