/*
 * Supplies the small display pieces of the account pages: labels, tags, status dots, page headers,
 * grouped rows, row actions, a dot grid and a meter. The pieces that paint themselves look their
 * theme colours up in paintEvent and register with ds::repaintOnThemeChange, while those made of
 * DsText pass a function that derives the style from the theme. A section puts a heading over a
 * row group, and the group draws the border and the rules between its rows. Size hints and
 * painting share the same paddings, so a change to one needs the same change in the other.
 */
#include "src/widgets/ds/account_kit.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/rounded_clip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Installs the layout on the owner, which must not have one yet.
QHBoxLayout *row(QWidget *owner, const QMargins &margins = {}, int spacing = 0)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// A colour passed in stays the same in all themes; without one, the theme's faint text colour is
// looked up whenever the style is derived.
DsEyebrow::DsEyebrow(const QString &text, qreal size, std::optional<QColor> color, QWidget *parent)
    : DsText(text, [size, color](const Theme &t) {
          return BriskoType::mono(size, {.color = color.value_or(t.colors.faintText), .weight = 600, .letterSpacing = 1.05});
      }, parent)
{
    setUpperCase(true);
}

DsTag::DsTag(const QString &text, qreal size, QWidget *parent) : QWidget(parent), m_text(text), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

TextStyle DsTag::style() const
{
    return BriskoType::mono(m_size, {.color = AppTheme::of(this).colors.mutedText, .weight = 700});
}

// The 12 is the 6 pixels that paintEvent leaves on each side, and the 1 makes up for the fraction
// that int() cuts off: a text 30.4 wide gives 30 + 12 + 1 = 43. The height adds 2 pixels above and
// below: a scaled size of 9.5 gives ceil(12.35) + 4 = 17.
QSize DsTag::sizeHint() const
{
    const QSizeF s = ds::textSize(style(), text());
    return QSize(int(s.width()) + 12 + 1, int(std::ceil(style().scaledSize() * 1.3)) + 4);
}

void DsTag::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.softFill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    ds::drawLine(p, QRectF(rect()).adjusted(6, 2, -6, -2), style(), t.colors.mutedText, text(), Qt::AlignHCenter);
}

DsStatusDot::DsStatusDot(const QString &label, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_label(label), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

// Without a colour of its own the dot follows the theme's success colour; dot and label both take
// their colour from here.
QColor DsStatusDot::color() const
{
    return m_color.value_or(AppTheme::of(this).colors.success);
}

TextStyle DsStatusDot::style() const
{
    return BriskoType::mono(10.5, {.color = color(), .weight = 600});
}

// Dot, gap and text side by side, with 1 more for the cut-off fraction: a label 41.7 wide gives 6
// + 6 + 41 + 1 = 54. The height never falls below the dot's 6, even when the label is empty.
QSize DsStatusDot::sizeHint() const
{
    const QSizeF s = ds::textSize(style(), text());
    return QSize(6 + 6 + int(s.width()) + 1, std::max(6, int(s.height())));
}

void DsStatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color());
    // Centred on the height: in a widget 16 high the dot runs from y = 5 to 11. The text starts at
    // 12, after the dot and its gap.
    p.drawEllipse(QRectF(0, height() / 2.0 - 3, 6, 6));
    ds::drawLine(p, QRectF(12, 0, width() - 12, height()), style(), color(), text());
}

// The step is at 24, which itself counts as large: large titles get tighter letters and a smaller
// gap before the subtitle.
DsPageHeader::Metrics DsPageHeader::metrics(qreal size)
{
    return size >= 24 ? Metrics{-0.6, 4} : Metrics{-0.4, 6};
}

// The style functions outlive this constructor, so they capture size and metrics by value. An
// empty subtitle adds neither text nor gap. The tag may be null; otherwise the header takes it
// over and keeps it level with the top of the title.
DsPageHeader::DsPageHeader(const QString &title, const QString &subtitle, DsTag *tag, qreal size, QWidget *parent)
    : QWidget(parent)
{
    const Metrics m = metrics(size);
    auto *layout = row(this, {}, 10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleText = new DsText(title, [size, m](const Theme &t) {
        return BriskoType::sans(800, size, {.color = t.colors.ink, .letterSpacing = m.letterSpacing});
    }, this);
    titleText->setMaxLines(2);
    column->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        column->addSpacing(m.subtitleGap);
        auto *sub = new DsText(subtitle, [](const Theme &t) {
            return BriskoType::sans(400, 13.5, {.color = t.colors.mutedText, .height = 1.5});
        }, this);
        sub->setMaxLines(4);
        column->addWidget(sub);
    }
    layout->addLayout(column, 1);
    if (tag) {
        tag->setParent(this);
        layout->addWidget(tag, 0, Qt::AlignTop);
    }
}

// The group becomes the rows' parent and also keeps their pointers for ruleOffsets(), so a row
// must not be deleted while the group is still in use. Entries must not be null.
DsRowGroup::DsRowGroup(const QList<QWidget *> &rows, std::optional<QColor> background, QWidget *parent)
    : QWidget(parent), m_rows(rows), m_background(background)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(1); // room for the rules
    for (QWidget *r : rows) {
        r->setParent(this);
        column->addWidget(r);
    }
    new RoundedChildClip(this, 12 - 1, 1); // rows with a fill of their own keep the rounded corners
    ds::repaintOnThemeChange(this);
}

// Each rule lies in the 1-pixel gap above a row, starting with the second, so n rows give n - 1
// rules and an empty or single-row group none. With rows 52 high the first covers y = 1 to 52, the
// second starts at 54, and the rule is at 53. The offsets come from the current geometry and so
// are right only once the layout has run.
QList<int> DsRowGroup::ruleOffsets() const
{
    QList<int> offsets;
    for (int i = 1; i < m_rows.size(); ++i)
        offsets << m_rows[i]->geometry().top() - 1;
    return offsets;
}

// Children paint over their parent, so the rules stay visible only because the layout leaves those
// gaps free.
void DsRowGroup::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.colors.hairline, 1));
    p.setBrush(m_background.value_or(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    for (int y : ruleOffsets())
        p.fillRect(QRectF(1, y, width() - 2, 1), t.colors.hairline);
}

DsSection::DsSection(const QString &title, const QList<QWidget *> &rows, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new DsEyebrow(title, 10, std::nullopt, this));
    m_group = new DsRowGroup(rows, std::nullopt, this);
    column->addWidget(m_group);
}

// A row takes one of two forms. With an empty title it shows the value, in mono if asked; with a
// title it shows that and the optional subtitle, and value and mono are ignored. Leading and
// trailing widgets may be null, and their spacing is then left out too.
DsRow::DsRow(const DsRowOptions &o, QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(52);
    auto *layout = row(this, QMargins(16, 10, 16, 10));
    if (o.leading) {
        o.leading->setParent(this);
        layout->addWidget(o.leading, 0, Qt::AlignVCenter);
        layout->addSpacing(12);
    }
    if (!o.label.isEmpty()) {
        auto *label = new DsText(o.label, [](const Theme &t) {
            return BriskoType::sans(400, 13, {.color = t.colors.mutedText});
        }, this);
        // A fixed width, not the text's own, so the values of rows under each other start at the
        // same x.
        label->setFixedWidth(160);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        layout->addSpacing(16);
    }
    auto *main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    if (o.title.isEmpty()) {
        // Copied out so that the style function does not hold a reference to the options, which
        // may be gone when the theme changes.
        const bool mono = o.mono;
        auto *value = new DsText(o.value, [mono](const Theme &t) {
            return mono ? BriskoType::mono(13, {.color = t.colors.ink}) : BriskoType::sans(400, 13.5, {.color = t.colors.ink});
        }, this);
        main->addWidget(value);
        m_main << value;
    } else {
        auto *title = new DsText(o.title, [](const Theme &t) { return BriskoType::sans(500, 13.5, {.color = t.colors.ink}); }, this);
        main->addWidget(title);
        m_main << title;
        if (!o.subtitle.isEmpty()) {
            auto *sub = new DsText(o.subtitle, [](const Theme &t) {
                return BriskoType::sans(400, 12, {.color = t.colors.faintText, .height = 1.45});
            }, this);
            sub->setMaxLines(3);
            main->addWidget(sub);
            m_main << sub;
        }
    }
    layout->addLayout(main, 1);
    if (o.trailing) {
        layout->addSpacing(16);
        o.trailing->setParent(this);
        layout->addWidget(o.trailing, 0, Qt::AlignVCenter);
    }
}

// Gives the value, or the title and then the subtitle, in the order shown. The label on the left
// is not part of it.
QStringList DsRow::shownTexts() const
{
    QStringList texts;
    for (auto *t : m_main)
        texts << t->text();
    return texts;
}

// An empty function makes a disabled button with the plain arrow cursor. This is settled once,
// here: the connection holds its own copy of the action.
DsRowAction::DsRowAction(const QString &label, std::function<void()> action, bool destructive, QWidget *parent)
    : QAbstractButton(parent), m_destructive(destructive)
{
    setText(label);
    setEnabled(bool(action));
    setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setMinimumHeight(30);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    ds::repaintOnThemeChange(this);
}

// The 16 is the 8 pixels that paintEvent leaves on each side, and the 1 covers the cut-off
// fraction: a text 44.6 wide gives 44 + 16 + 1 = 61.
QSize DsRowAction::sizeHint() const
{
    return QSize(int(ds::textSize(BriskoType::sans(600, 12.5), text()).width()) + 16 + 1, 30);
}

void DsRowAction::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const BriskoButtonStyle &ghost = t.buttons.ghost;
    QColor color = m_destructive ? t.colors.danger : t.colors.mutedText;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first, so a disabled action gets no fill even with the pointer over it.
    // When pressed and hovered at once, the pressed fill wins.
    if (!isEnabled()) {
        color = ThemeTokens::fade(color, ghost.disabledFactor);
    } else if (isDown() || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? ghost.pressedBackground : ghost.hoverBackground);
        p.drawRoundedRect(QRectF(rect()), ghost.cornerRadius, ghost.cornerRadius);
    }
    ds::drawLine(p, QRectF(rect()).adjusted(8, 0, -8, 0), BriskoType::sans(600, 12.5), color, text(), Qt::AlignHCenter);
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), ghost.cornerRadius - 1, this);
}

void DsRowAction::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void DsRowAction::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// Starts half a spacing in, so the dots do not sit on the edge. An extent of 50 at a spacing of 20
// gives 10 and 30; 50 is left out because the end is exclusive.
QList<qreal> DsDotGrid::centres(qreal extent, qreal spacing)
{
    QList<qreal> result;
    // Without this, a zero or negative spacing would never carry c up to the extent and the loop
    // would not end.
    if (spacing <= 0)
        return result;
    for (qreal c = spacing / 2; c < extent; c += spacing)
        result << c;
    return result;
}

// The child is optional and fills the whole grid; it lies above the dots, which show wherever it
// does not paint.
DsDotGrid::DsDotGrid(qreal spacing, QWidget *child, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    ds::repaintOnThemeChange(this);
}

void DsDotGrid::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::of(this).isDark();
    // Alpha is rounded to whole steps: 0.06 * 255 = 15.3 becomes 15 on dark, 0.07 * 255 = 17.85
    // becomes 18 on light.
    const QColor dot = dark ? QColor(255, 255, 255, qRound(0.06 * 255)) : QColor(0x0F, 0x1B, 0x3D, qRound(0.07 * 255));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    const auto xs = centres(width(), m_spacing);
    for (qreal y : centres(height(), m_spacing)) {
        for (qreal x : xs)
            p.drawEllipse(QPointF(x, y), 0.6, 0.6);
    }
}

DsMeter::DsMeter(qreal value, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_value(value), m_color(color)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

// Keeps the value as given; it is turned into a share of the width only when painting.
void DsMeter::setValue(qreal value)
{
    m_value = value;
    update();
}

void DsMeter::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.softFill);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    // A fraction of 0.25 on a meter 200 wide fills 50 pixels. At zero only the track is drawn.
    const qreal w = fraction(m_value) * width();
    if (w > 0) {
        p.setBrush(m_color.value_or(t.colors.ink));
        p.drawRoundedRect(QRectF(0, 0, w, height()), 2, 2);
    }
}
