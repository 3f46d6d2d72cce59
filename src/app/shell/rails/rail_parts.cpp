/*
 * Paints and wires the organisation box, the user footer and the dividing line of the client rail.
 * The selector keeps no copy of the organisation: it reads the scope on each paint, and a click or
 * key leads to openMenu, whose rows close the popover and then tell the shell to switch. The
 * footer does cache the user's name, recomputing it on each change signal from the shell, and
 * paints it to the left of real child buttons. Its painting depends on the order of items in its
 * layout, because the stretch there marks where the name has to end.
 */
#include "src/app/shell/rails/rail_parts.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/shell/rail_paint.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

RailDivider::RailDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    ds::repaintOnThemeChange(this);
}

void RailDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scheme.outlineVariant);
}

// ---------------------------------------------------------------------------------------------

namespace {

// One organisation in the selector's list: a check for the current one, else the organisation
// glyph, then the name.
class OrganisationItem : public QWidget {
public:
    OrganisationItem(const QString &name, bool current, QWidget *parent)
        : QWidget(parent), m_name(name), m_current(current)
    {
        setFixedHeight(48);
        // Clicks pass through to the PopoverRow wrapped around this item, which holds the action
        // for a pick.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = AppTheme::of(this);
        const RailColors c = RailColors::of(theme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::drawIcon(p, QRectF(8, 0, 16, height()), m_current ? QStringLiteral("check") : QStringLiteral("building-2"), 16,
                     m_current ? c.ink : c.secondary);
        // The text starts at 36, after the inset, the icon and a space of 12. Taking 44 off the
        // width leaves 8 free at the right edge.
        ds::drawLine(p, QRectF(8 + 16 + 12, 0, width() - 44, height()), BriskoType::sans(m_current ? 600 : 500, 13), c.ink,
                     m_name);
    }

private:
    QString m_name;
    bool m_current;
};

} // namespace

OrganisationSelector::OrganisationSelector(ShellScope &scope, QWidget *parent) : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("organisation-selector"));
    setFixedHeight(56);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Switch organisation"));
    setAccessibleName(QStringLiteral("Switch organisation"));
    // Tab reaches the box but a mouse click does not give it focus, so clicking alone does not
    // bring up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    ds::repaintOnThemeChange(this);
}

OrganisationSelector::~OrganisationSelector()
{
    // An open list is closed along with the box it was opened from.
    if (m_menu)
        m_menu->close();
}

void OrganisationSelector::refresh()
{
    // A repaint is enough, because paintEvent reads the organisation afresh from the scope.
    update();
}

QRectF OrganisationSelector::box() const
{
    // Painting, the click test and the menu's width all use this rectangle, so they stay in
    // agreement. In a widget 200 wide and 56 high it runs from 8 to 192 across and from 8 to 52
    // down.
    return QRectF(8, 8, width() - 16, height() - 12);
}

void OrganisationSelector::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    const RailColors c = RailColors::of(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // [10][avatar 22][9][name / ORGANISATION ......][chevrons 14][10]
    const QRectF b = box();
    p.setPen(QPen(theme.scheme.outlineVariant, 1));
    p.setBrush(m_hovered ? c.hoverFill : theme.scheme.surface);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the border crisp
    // and inside the box.
    p.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    const QString name = m_scope.organisation().name;
    const QString letter = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    rail_paint::paintAvatar(p, QRectF(b.left() + 10, b.center().y() - 11, 22, 22), 6, 11, letter, c.dark);
    const qreal textLeft = b.left() + 10 + 22 + 9;
    // The width is what remains after the right padding, the chevrons and a space of 6. At a
    // widget width of 200 the text starts at 49 and gets 192 - 30 - 49 = 113. Its height of 32 is
    // split 58 to 42 between the name and the caption.
    const QRectF text(textLeft, b.top() + 6, b.right() - 10 - 14 - 6 - textLeft, b.height() - 12);
    ds::drawLine(p, QRectF(text.left(), text.top(), text.width(), text.height() * 0.58), BriskoType::sans(700, 12.5), c.ink, name);
    ds::drawLine(p, QRectF(text.left(), text.top() + text.height() * 0.58, text.width(), text.height() * 0.42),
                 BriskoType::eyebrow(theme.brightness).withSize(9), c.tx3, QStringLiteral("ORGANISATION"));
    ds::drawIcon(p, QRectF(b.right() - 10 - 14, b.top(), 14, b.height()), QStringLiteral("chevrons-up-down"), 14, c.secondary);
    if (hasFocus())
        item_keys::paintFocusRing(p, b, 9, this);
}

void OrganisationSelector::keyPressEvent(QKeyEvent *event)
{
    // A repeat from a held key is accepted but does nothing, so holding the key neither reopens
    // the menu over and over nor passes the event on to the parent.
    if (item_keys::actionOf(event) == item_keys::Action::open) {
        event->accept();
        if (!event->isAutoRepeat())
            openMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrganisationSelector::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void OrganisationSelector::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void OrganisationSelector::mouseReleaseEvent(QMouseEvent *event)
{
    // The margin around the drawn box belongs to the widget but does not open the menu. Letting go
    // outside the box after pressing inside it does nothing either.
    if (event->button() == Qt::LeftButton && box().contains(event->position()))
        openMenu();
    QWidget::mouseReleaseEvent(event);
}

void OrganisationSelector::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void OrganisationSelector::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

QWidget *OrganisationSelector::openMenu()
{
    // Closes a list that is still held before a new one replaces it in m_menu.
    if (m_menu)
        m_menu->close();
    // The callbacks below capture this pointer and copies of the id and the list, not the selector
    // itself. The shell therefore has to outlive the menu, and the list shows the organisations as
    // they were when it was opened.
    ShellController *shell = &m_scope.context().shell;
    const QString currentId = m_scope.organisation().id;
    const QList<Organisation> organisations = m_scope.organisations();
    // The menu has the keyboard while open: the arrows move from the current organisation,
    // Return picks, Escape closes it and the keyboard is back on the box.
    m_menu = ComposerPopover::open(this, [shell, currentId, organisations](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const Organisation &organisation : organisations) {
            const QString id = organisation.id;
            // The menu is told to close before the switch, so the change of organisation does not
            // begin with the list still in use.
            auto *row = new PopoverRow(new OrganisationItem(organisation.name, id == currentId, nullptr), [close, shell, id] {
                close();
                shell->selectOrganisation(id);
            });
            row->setObjectName(QStringLiteral("organisation-") + id);
            row->setMinHeight(48);
            // The highlight starts on the current organisation.
            row->setHighlighted(id == currentId);
            column->addWidget(row);
        }
        auto *panel = new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
        panel->setObjectName(QStringLiteral("organisation-menu"));
        return panel;
    }, int(box().width()));
    return m_menu ? m_menu->content() : nullptr;
}

QWidget *OrganisationSelector::menu() const
{
    return m_menu ? m_menu->content() : nullptr;
}

// ---------------------------------------------------------------------------------------------

RailFooter::RailFooter(ShellScope &scope, SectionRailServices &services, QWidget *parent)
    : QWidget(parent), m_scope(scope)
{
    setObjectName(QStringLiteral("rail-footer"));
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    // Room for the avatar and the name on the left.
    row->setContentsMargins(10 + 24 + 8, 0, 8, 0);
    row->setSpacing(0);
    // This stretch has to stay the first item in the layout: paintEvent takes its right edge as
    // the limit for the name.
    row->addStretch(1);
    m_buttons = new RailUtilityButtons(services, Qt::Horizontal, 26, this);
    row->addWidget(m_buttons);
    row->addWidget(new SectionIconButton(services, ShellSection::organisation, 26, this));
    row->addWidget(new SectionIconButton(services, ShellSection::settings, 26, this));
    connect(&services.shell, &ShellController::changed, this, &RailFooter::refresh);
    ds::repaintOnThemeChange(this);
    // Sets the name for the first paint, which may come before the shell reports a change.
    refresh();
}

QString RailFooter::displayName(const QString &displayName, const QString &email)
{
    if (!displayName.isEmpty())
        return displayName;
    if (!email.isEmpty())
        return email;
    return QStringLiteral("Brisko user");
}

void RailFooter::refresh()
{
    // Without a user both strings are empty, and displayName falls back to its fixed text.
    const std::optional<cloud::User> user = m_scope.context().authService.currentUser();
    m_name = displayName(user ? user->displayName : QString(), user ? user->email : QString());
    update();
}

void RailFooter::paintEvent(QPaintEvent *)
{
    const Theme &theme = AppTheme::of(this);
    const RailColors c = RailColors::of(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    rail_paint::paintAvatar(p, QRectF(10, (height() - 24) / 2.0, 24, 24), 7, 10, rail_paint::initials(m_name), c.dark);
    const qreal left = 10 + 24 + 8;
    // Item 0 is the stretch before the buttons. If it starts at 42 and is 80 wide, QRect's right()
    // is 121 and the name gets 121 - 42 - 4 = 75. The max below keeps the width from going
    // negative when the footer is too narrow.
    const qreal right = layout()->itemAt(0)->geometry().right();
    ds::drawLine(p, QRectF(left, 0, std::max<qreal>(0, right - left - 4), height()),
                 theme.text.bodySmall.withWeight(600), c.secondary, m_name);
}
