/*
 * Builds the navigation between sections in two forms, a narrow strip of icon buttons and a column
 * of labelled rows, both on one button base. A click only asks the shell to go to a section; the
 * highlight follows once the shell signals a change and each entry reads its selected and enabled
 * state again. The campaigns entry can also carry a count badge, which sizes and hides itself but
 * is positioned by the entry that owns it. The column manages the keyboard for its rows: at most
 * one of them is in the Tab order, and the arrow keys move between them.
 */
#include "src/app/shell/rails/section_rail.h"

#include "src/app/shell/shell_controller.h"
#include "src/core/platform/app_shortcut.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/design/theme/theme_controller.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/shell/rail_paint.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace section_rail {

const QList<ShellSection> &projectSections()
{
    // Built on the first call and kept, so the returned reference stays valid. The order is the
    // order on screen in both forms, and it also decides where the arrow, Home and End keys lead.
    static const QList<ShellSection> sections{ShellSection::home, ShellSection::campaigns, ShellSection::studio,
                                              ShellSection::reports, ShellSection::knowledge, ShellSection::connections};
    return sections;
}

QString label(ShellSection section)
{
    return displayLabel(section);
}

QString iconName(ShellSection section)
{
    switch (section) {
    case ShellSection::home: return QStringLiteral("house");
    case ShellSection::campaigns: return QStringLiteral("megaphone");
    case ShellSection::studio: return QStringLiteral("wand-sparkles");
    case ShellSection::reports: return QStringLiteral("file-text");
    case ShellSection::knowledge: return QStringLiteral("book-open");
    case ShellSection::connections: return QStringLiteral("plug");
    case ShellSection::session: return QStringLiteral("message-square");
    case ShellSection::organisation: return QStringLiteral("building-2");
    case ShellSection::settings: return QStringLiteral("settings");
    }
    return {};
}

static std::optional<AppShortcut> shortcutFor(ShellSection section)
{
    switch (section) {
    case ShellSection::home: return AppShortcut::Home;
    case ShellSection::campaigns: return AppShortcut::Campaigns;
    case ShellSection::studio: return AppShortcut::Studio;
    case ShellSection::reports: return AppShortcut::Reports;
    case ShellSection::knowledge: return AppShortcut::Knowledge;
    case ShellSection::connections: return AppShortcut::Connections;
    // Session, organisation and settings end up here; they get an empty shortcut label and a
    // tooltip without a hint.
    default: return std::nullopt;
    }
}

QString shortcutLabel(ShellSection section)
{
    const auto shortcut = shortcutFor(section);
    return shortcut ? AppShortcuts::label(*shortcut) : QString();
}

QString tooltip(ShellSection section)
{
    const QString hint = shortcutLabel(section);
    return hint.isEmpty() ? label(section) : label(section) + QStringLiteral(" · ") + hint;
}

bool isSelected(const ShellController &shell, ShellSection section)
{
    // While a session is showing, the campaigns entry is lit, as the session has no entry of its
    // own in projectSections.
    return shell.section() == section
        || (section == ShellSection::campaigns && shell.section() == ShellSection::session);
}

bool isEnabled(const ShellController &shell, ShellSection section)
{
    // A section that needs no project is enabled at all times; the others wait until the shell has
    // a project id.
    return !needsProject(section) || shell.projectId().has_value();
}

} // namespace section_rail

// ---------------------------------------------------------------------------------------------

PendingCountBadge::PendingCountBadge(PendingCountWatch source, Style style, QWidget *parent)
    : QWidget(parent), m_style(style), m_pending(std::move(source))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ds::repaintOnThemeChange(this);
    connect(&m_pending, &PendingCount::countChanged, this, &PendingCountBadge::setCount);
    // Starts the badge hidden with zero size until the source reports a count.
    setCount(0);
}

PendingCountBadge::~PendingCountBadge() = default;

void PendingCountBadge::setProject(const std::optional<QString> &projectId)
{
    // A failed stream and a new project both read as 0: nothing is shown.
    m_pending.setProject(projectId);
}

void PendingCountBadge::setCount(int count)
{
    // A negative count is treated as 0. The member has to be set before sizeHint is called,
    // because sizeHint measures the stored count.
    m_count = std::max(0, count);
    const QSize size = sizeHint();
    setFixedSize(size);
    setVisible(m_count > 0);
    updateGeometry();
    update();
}

static TextStyle countStyle(PendingCountBadge::Style style, const Theme &theme)
{
    // The pill's style has no colour because paintEvent passes one for the text. Measuring and
    // drawing both take their style from here, so the number fits the size computed for it.
    if (style == PendingCountBadge::Style::pill)
        return BriskoType::mono(9, {.weight = 700, .height = 1.0});
    return BriskoType::mono(10, {.color = theme.scheme.onSurfaceVariant, .weight = 700});
}

QSize PendingCountBadge::sizeHint() const
{
    if (m_count <= 0)
        return {0, 0};
    const QSizeF text = ds::textSize(countStyle(m_style, AppTheme::of(this)), QString::number(m_count));
    // A text 5.4 wide gives 6 + 6 = 12, raised to the minimum of 14, which makes a circle at that
    // height. A text 10.8 wide gives 11 + 6 = 17, a longer pill.
    if (m_style == Style::pill)
        return {std::max(14, int(std::ceil(text.width())) + 6), 14};
    return {int(std::ceil(text.width())), int(std::ceil(text.height()))};
}

void PendingCountBadge::paintEvent(QPaintEvent *)
{
    if (m_count <= 0)
        return;
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = QString::number(m_count);
    if (m_style == Style::pill) {
        const bool dark = theme.isDark();
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor::fromRgb(0xA2A19C) : QColor::fromRgb(0x3A4874));
        // The radius is half the pill's fixed height of 14, so the ends are full half circles.
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        ds::drawLine(p, QRectF(rect()), countStyle(m_style, theme), dark ? QColor::fromRgb(0x131313) : QColor(Qt::white),
                     text, Qt::AlignHCenter);
        return;
    }
    ds::drawLine(p, QRectF(rect()), countStyle(m_style, theme), theme.scheme.onSurfaceVariant, text);
}

// ---------------------------------------------------------------------------------------------

SectionEntry::SectionEntry(SectionRailServices &services, ShellSection section, QWidget *parent)
    : QAbstractButton(parent), m_services(services), m_section(section)
    , m_selection(std::make_unique<Animated<QColor>>(this, 200))
{
    setCursor(Qt::PointingHandCursor);
    // Focus is off by default: icon buttons turn it on for themselves, while rows leave it to
    // SectionList, which opens one at a time.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(section_rail::tooltip(section));
    // Without a pending source, or for another section, there is no badge, so each use of m_count
    // tests it first.
    if (section == ShellSection::campaigns && m_services.pending)
        m_count = new PendingCountBadge(m_services.pending, PendingCountBadge::Style::inline_, this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An entry that is not available is only drawn dimmed and still receives clicks, so the
        // check has to be made here.
        if (section_rail::isEnabled(m_services.shell, m_section))
            m_services.shell.goTo(m_section);
    });
    // The constructor does not call follow itself. Each subclass does so at the end of its own
    // constructor, once its size and badge are settled.
    connect(&m_services.shell, &ShellController::changed, this, &SectionEntry::follow);
    ds::repaintOnThemeChange(this);
}

SectionEntry::~SectionEntry() = default;

void SectionEntry::follow()
{
    const ShellController &shell = m_services.shell;
    m_selected = section_rail::isSelected(shell, m_section);
    const bool enabled = section_rail::isEnabled(shell, m_section);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_count)
        m_count->setProject(shell.projectId());
    const RailColors colors = RailColors::of(AppTheme::of(this));
    // The unselected target is the selection colour with zero alpha, not Qt::transparent, which is
    // transparent black. The fade then changes only the opacity and does not pass through darker
    // tones.
    m_selection->setTarget(m_selected ? colors.selectionFill : QColor(colors.selectionFill.red(), colors.selectionFill.green(),
                                                                        colors.selectionFill.blue(), 0));
    update();
}

// The order of the tests is the priority: a press beats the running fade, the fade beats the
// settled selection, and that beats hover. While a fade runs, hovering has no visible effect, and
// a disabled entry shows neither press nor hover.
QColor SectionEntry::currentFill() const
{
    const RailColors colors = RailColors::of(AppTheme::of(this));
    const bool enabled = section_rail::isEnabled(m_services.shell, m_section);
    // Presses and hovers show as fills: never a ripple.
    if (enabled && isDown())
        return colors.pressedFill;
    // The selection fill moves in and out over 200 ms.
    if (m_selection->isRunning())
        return m_selection->value();
    if (m_selected)
        return colors.selectionFill;
    if (enabled && m_hovered)
        return colors.hoverFill;
    return Qt::transparent;
}

QColor SectionEntry::contentColor() const
{
    const Theme &theme = AppTheme::of(this);
    if (!section_rail::isEnabled(m_services.shell, m_section)) {
        QColor c = theme.scheme.onSurfaceVariant;
        // Scales the colour's own alpha, so an opaque colour ends at 0.4 and one that is already
        // half transparent at 0.2.
        c.setAlphaF(c.alphaF() * 0.4);
        return c;
    }
    return m_selected ? theme.scheme.onSurface : theme.scheme.onSurfaceVariant;
}

void SectionEntry::paintFill(QPainter &p, qreal radius)
{
    const QColor fill = currentFill();
    if (fill.alpha() == 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // One pixel is left free above and below, so fills of stacked entries do not touch. An icon
    // button of size 34 is 36 high and gets a fill 34 square.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), radius, radius);
}

void SectionEntry::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SectionEntry::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------

SectionIconButton::SectionIconButton(SectionRailServices &services, ShellSection section, int size, QWidget *parent)
    : SectionEntry(services, section, parent), m_size(size)
{
    // The base class has already made a badge in the inline style, and the style is given at
    // construction, so it is replaced rather than changed. This has to come before follow below,
    // which hands the project to whichever badge is then in m_count.
    if (m_count) {
        delete m_count;
        m_count = new PendingCountBadge(m_services.pending, PendingCountBadge::Style::pill, this);
    }
    setFixedSize(size, size + 2);
    // Unlike the section rows (Ctrl+1…6), the organisation and settings have no key of their own.
    setFocusPolicy(Qt::TabFocus);
    follow();
}

void SectionIconButton::resizeEvent(QResizeEvent *event)
{
    SectionEntry::resizeEvent(event);
    // Keeps the badge one pixel from the right edge: on a button 34 wide, a badge 14 wide sits at
    // x = 19.
    if (m_count)
        m_count->move(width() - 1 - m_count->width(), 1 + 1);
}

void SectionIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintFill(p, 8);
    ds::drawIcon(p, QRectF(0, 1, m_size, m_size), section_rail::iconName(m_section), glyphSize(), contentColor());
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(0, 1, m_size, m_size).adjusted(1, 1, -1, -1), 7, this);
    // A new count can change the badge's width without resizing the button, in which case
    // resizeEvent does not run. Placing it again on paint keeps its right edge fixed.
    if (m_count)
        m_count->move(width() - 1 - m_count->width(), 1 + 1);
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int kRowHeight = 30;
constexpr int kRowPadding = 10;

TextStyle rowLabelStyle(const Theme &theme, bool selected)
{
    return theme.text.bodyMedium.withWeight(selected ? 700 : 500).withHeight(1.2);
}

TextStyle hintStyle()
{
    return BriskoType::mono(10);
}
} // namespace

SectionRow::SectionRow(SectionRailServices &services, ShellSection section, QWidget *parent)
    : SectionEntry(services, section, parent)
{
    setFixedHeight(kRowHeight);
    // The row already shows its label and shortcut, so the tooltip set by the base class is
    // cleared.
    setToolTip({});
    follow();
}

QSize SectionRow::sizeHint() const
{
    return {160, kRowHeight};
}

void SectionRow::resizeEvent(QResizeEvent *event)
{
    SectionEntry::resizeEvent(event);
    update();
}

void SectionRow::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // [pad 10][glyph 15][gap 10][label ......][count][gap 8][hint][pad 10]
    paintFill(p, 7);
    const bool enabled = section_rail::isEnabled(m_services.shell, m_section);
    const QColor color = contentColor();
    const qreal h = height();
    ds::drawIcon(p, QRectF(kRowPadding, 0, 15, h), section_rail::iconName(m_section), 15, color);

    // This edge moves left as each part is placed: first the hint, then the badge, and the label
    // gets what remains. In a row 200 wide with a hint of 20 and a badge of 7, it goes from 190 to
    // 170, 162 and 155, and the label gets 155 - 6 - 35 = 114.
    qreal right = width() - kRowPadding;
    const QString hint = section_rail::shortcutLabel(m_section);
    if (!hint.isEmpty()) {
        QColor hintColor = theme.scheme.onSurfaceVariant;
        // The hint is fainter than the label on an enabled row and has the same strength as the
        // label on a disabled one.
        hintColor.setAlphaF(hintColor.alphaF() * (enabled ? 0.75 : 0.4));
        const qreal w = ds::textSize(hintStyle(), hint).width();
        ds::drawLine(p, QRectF(right - w, 0, w, h), hintStyle(), hintColor, hint);
        right -= w;
    }
    // At a count of 0 the badge is hidden and takes no room, not even the space of 8. Its position
    // depends on the width of the hint, so it is set here during painting.
    if (m_count && m_count->count() > 0) {
        right -= 8;
        const int w = m_count->width();
        m_count->move(int(right) - w, int((h - m_count->height()) / 2));
        right -= w;
    }
    // Where the label starts, at 35: padding, glyph and gap.
    const qreal left = kRowPadding + 15 + 10;
    ds::drawLine(p, QRectF(left, 0, std::max<qreal>(0, right - 6 - left), h), rowLabelStyle(theme, m_selected), color,
                 section_rail::label(m_section));
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 2, -1, -2), 6, this);
}

// ---------------------------------------------------------------------------------------------

RailIconButton::RailIconButton(const QString &iconName, const QString &label, int size, std::function<void()> action,
                               QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_size(size)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size, size + 2);
    // The callback is moved into the connection and lives as long as the button does. The test is
    // needed because calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    ds::repaintOnThemeChange(this);
}

void RailIconButton::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    const RailColors colors = RailColors::of(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 1, m_size, m_size);
    // Both states can hold at once, and then the pressed fill wins.
    if (isDown() || m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? colors.pressedFill : colors.hoverFill);
        p.drawRoundedRect(box, 8, 8);
    }
    ds::drawIcon(p, box, m_iconName, glyphSize(), theme.scheme.onSurfaceVariant);
    if (hasFocus())
        item_keys::paintFocusRing(p, box.adjusted(1, 1, -1, -1), 7, this);
}

void RailIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

RailUtilityButtons::RailUtilityButtons(SectionRailServices &services, Qt::Orientation axis, int size, QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QBoxLayout(axis == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The phone button exists only when a callback was supplied. The callback is copied for the
    // lambda, so the click does not reach back into services, and it is given this group rather
    // than the button that was clicked.
    if (services.openMobileApp) {
        auto open = services.openMobileApp;
        box->addWidget(new RailIconButton(QStringLiteral("smartphone"), QStringLiteral("Brisko mobile app"), size,
                                          [this, open] { open(this); }, this));
    }
    // The lambda keeps a plain pointer, so the theme controller has to outlive the button.
    ThemeController *theme = &services.theme;
    box->addWidget(new RailIconButton(QStringLiteral("sun-moon"), QStringLiteral("Light / dark"), size,
                                      [theme] { theme->toggle(); }, this));
    // Takes up any spare length, so the buttons sit together at the start of the axis.
    box->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

SectionList::SectionList(SectionRailServices &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(0);
    for (ShellSection section : section_rail::projectSections()) {
        auto *row = new SectionRow(services, section, this);
        // With the filter the list sees a row's key presses and focus changes before the row
        // handles them.
        row->installEventFilter(this);
        m_rows << row;
        column->addWidget(row);
    }
    connect(&m_services.shell, &ShellController::changed, this, &SectionList::followSelection);
    followSelection();
}

SectionRow *SectionList::tabStop() const
{
    // Reads the answer from the focus policies themselves, so no separate record of the current
    // stop has to be kept in step.
    for (SectionRow *row : m_rows)
        if (row->focusPolicy() & Qt::TabFocus)
            return row;
    return nullptr;
}

void SectionList::setTabStop(SectionRow *stop)
{
    // Passing null clears every row, which takes the whole list out of the Tab order.
    for (SectionRow *row : m_rows)
        row->setFocusPolicy(row == stop ? Qt::TabFocus : Qt::NoFocus);
}

void SectionList::followSelection()
{
    const ShellController &shell = m_services.shell;
    // The first row's state stands for the whole list: when it is disabled, no row can be reached
    // with Tab.
    if (m_rows.isEmpty() || !section_rail::isEnabled(shell, m_rows.first()->section())) {
        setTabStop(nullptr);
        return;
    }
    // The row with the keyboard stays the stop while the person is on it.
    for (SectionRow *row : m_rows)
        if (row->hasFocus())
            return setTabStop(row);
    // The first row is the fallback when the shell shows a section without a row here, such as
    // settings. On a session the stop is the campaigns row, by the rule in isSelected.
    SectionRow *stop = m_rows.first();
    for (SectionRow *row : m_rows)
        if (section_rail::isSelected(shell, row->section()))
            stop = row;
    setTabStop(stop);
}

bool SectionList::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<SectionRow *>(watched);
    if (!row || !m_rows.contains(row))
        return QWidget::eventFilter(watched, event);
    // Returning false lets the row handle its own loss of focus, which it needs to repaint without
    // the ring.
    if (event->type() == QEvent::FocusOut) {
        // Back to the selected row as the stop once the keyboard has left the list.
        QTimer::singleShot(0, this, [this] {
            // The check waits for the next turn of the event loop, when the new focus widget is
            // known. If focus only moved to another row, the stop stays as it is. With the list as
            // the timer's context, the call is dropped if the list is destroyed first.
            if (!isAncestorOf(QApplication::focusWidget()))
                followSelection();
        });
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys with Ctrl, Shift, Alt or the like are left alone. The keypad flag is let through
    // because arrow keys carry it on macOS and on the numeric pad.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int index = m_rows.indexOf(row);
    int next = index;
    // Movement stops at the ends and does not wrap: with six rows, Down on index 5 stays at 5 and
    // Up on index 0 stays at 0.
    switch (key->key()) {
    case Qt::Key_Up: next = std::max(0, index - 1); break;
    case Qt::Key_Down: next = std::min(int(m_rows.size()) - 1, index + 1); break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = int(m_rows.size()) - 1; break;
    default: return false;
    }
    // The stop moves together with the focus, so just one row remains in the Tab order. The
    // FocusOut this sends to the old row finds the keyboard still inside the list and changes
    // nothing.
    if (next != index) {
        setTabStop(m_rows[next]);
        m_rows[next]->setFocus(Qt::TabFocusReason);
    }
    // The key is consumed even when the focus stays put at an end; otherwise QAbstractButton's own
    // arrow handling would get it and could move the focus itself.
    return true;
}

SectionRow *SectionList::row(ShellSection section) const
{
    for (SectionRow *row : m_rows)
        if (row->section() == section)
            return row;
    // Null for a section without a row, such as organisation or settings, so callers have to test
    // the result.
    return nullptr;
}

SectionRail::SectionRail(SectionRailServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    // The children are given the rail's own member, because the constructor's parameter has
    // already been moved from and ends with the constructor.
    SectionRailServices &shared = m_services;
    // Exactly one button of 34 plus the margins of 7 on either side.
    setFixedWidth(48);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 8);
    column->setSpacing(0);
    for (ShellSection section : section_rail::projectSections()) {
        auto *button = new SectionIconButton(shared, section, 34, this);
        m_buttons << button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Pushes the utility, organisation and settings buttons to the bottom, apart from the project
    // sections above.
    column->addStretch(1);
    column->addWidget(new RailUtilityButtons(shared, Qt::Vertical, 34, this), 0, Qt::AlignHCenter);
    for (ShellSection section : {ShellSection::organisation, ShellSection::settings}) {
        auto *button = new SectionIconButton(shared, section, 34, this);
        m_buttons << button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    ds::repaintOnThemeChange(this);
}

SectionIconButton *SectionRail::button(ShellSection section) const
{
    for (SectionIconButton *button : m_buttons)
        if (button->section() == section)
            return button;
    // Covers the project sections, organisation and settings; a session has no button and gives
    // null.
    return nullptr;
}

void SectionRail::paintEvent(QPaintEvent *)
{
    // The background reaches one pixel past the left and bottom edges, so only the top and
    // right borders (and the rounded top-right corner) show.
    const Theme &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 48 by 600 this runs from -1.5 to 47.5 across and from 0.5 to 601.5 down. The pen then
    // fills exactly the top pixel row and the rightmost column, while the left and bottom strokes
    // fall outside the widget and are clipped.
    const QRectF box = QRectF(rect()).adjusted(-1.5, 0.5, -0.5, 1.5);
    QPainterPath path;
    constexpr qreal r = 10;
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right() - r, box.top());
    // The arc starts at 90 degrees, the top of its circle, and the negative sweep runs clockwise
    // to the right edge. Its start is the point where the line before it ended, so the corner
    // joins without a step.
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    p.setPen(QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(theme.scheme.surfaceContainerLow);
    p.drawPath(path);
}
