/*
 * Draws and runs the agent panel: a header of tabs and two buttons above one page for the current
 * tab and client. A click is passed to the shell controller; the changed signals of the controller
 * and of the scope lead to refresh(), which marks the tab, points the pending count at the
 * selected client and swaps the page when its key differs. The count also reaches the Approvals
 * badge by its own signal. A parked dock skips refresh(), and unparking runs it once to catch up.
 */
#include "src/app/shell/agent_dock.h"

#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/platform/host_platform.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Shared by sizeHint() and paintEvent(): both have to use the same gap, or the caption no longer
// fits the space left for it.
constexpr int kBadgeGap = 5;

// The weight is 700 whether or not the tab is active, so switching tabs changes the colour and not
// the caption's width. A theme without a valid onSurfaceVariant gets onSurface for the muted
// colour too.
TextStyle captionStyle(const Theme &t, bool active)
{
    const QColor muted = t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    return t.text.labelMedium.withWeight(700).withColor(active ? t.scheme.onSurface : muted);
}

TextStyle badgeStyle(const Theme &t)
{
    return BriskoType::mono(9.5, {.color = t.scheme.onPrimary, .weight = 600});
}

QColor badgeFill(const Theme &t)
{
    return t.isDark() ? ThemeTokens::rgb(0xA2A19C) : ThemeTokens::rgb(0x3A4874);
}

QColor activeTabFill(const Theme &t)
{
    return t.isDark() ? ThemeTokens::rgb(0x242422) : ThemeTokens::rgb(0xE9EDF5);
}

// Rounds the number's size up to whole pixels, then adds 5 on each side and 1 above and below: a
// text of 6.2 by 11.4 gives 17 by 14.
QSizeF badgeSize(const Theme &t, int count)
{
    const QSizeF text = ds::textSize(badgeStyle(t), QString::number(count));
    return {std::ceil(text.width()) + 10, std::ceil(text.height()) + 2};
}

DsIconButton *headerButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new DsIconButton(icon, 15, tooltip, parent);
    button->setBoxSize(QSize(28, 28));
    button->setIconColor([](const Theme &t) {
        return t.scheme.onSurfaceVariant.isValid() ? t.scheme.onSurfaceVariant : t.scheme.onSurface;
    });
    return button;
}

} // namespace

DockTabButton::DockTabButton(DockTab tab, QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setObjectName(QStringLiteral("dock-tab-") + toWire(tab));
    setText(AgentDock::caption(tab));
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only: a click does not move the keyboard focus here, so the ring in
    // paintEvent() does not appear for mouse use.
    setFocusPolicy(Qt::TabFocus);
    m_fill.jumpTo(0);
    ds::repaintOnThemeChange(this);
}

void DockTabButton::setActive(bool active)
{
    // refresh() calls this for each tab, changed or not, so an unchanged state returns before the
    // fade is given a target again.
    if (active == m_active)
        return;
    m_active = active;
    m_fill.setTarget(active ? 1.0 : 0.0);
    update();
}

void DockTabButton::setBadge(int count)
{
    count = std::max(0, count);
    if (count == m_badge)
        return;
    m_badge = count;
    updateGeometry();
    update();
}

// A caption 60 wide with a badge 16 wide asks for 8 + 60 + 8 + 5 + 16 = 97. The taller of caption
// and badge sets the height, and 12 more leaves 6 above and below it.
QSize DockTabButton::sizeHint() const
{
    const Theme &t = AppTheme::of(this);
    const QSizeF caption = ds::textSize(captionStyle(t, true), text());
    qreal w = 8 + std::ceil(caption.width()) + 8;
    qreal h = std::ceil(caption.height());
    if (m_badge > 0) {
        const QSizeF badge = badgeSize(t, m_badge);
        w += kBadgeGap + badge.width();
        h = std::max(h, badge.height());
    }
    return QSize(int(w), int(h) + 12);
}

void DockTabButton::paintEvent(QPaintEvent *)
{
    //  ┌8┬ caption ┬5┬ badge ┬8┐   corner radius 7, 6 above and below
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal fill = m_fill.value();
    if (fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeTokens::fade(activeTabFill(t), fill));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    if (hasFocus()) {
        // The ring is drawn 0.75 inside the edge, half of its 1.5 pen, so the whole stroke stays
        // within the widget and is not clipped.
        p.setPen(QPen(t.scheme.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    }
    const TextStyle style = captionStyle(t, m_active);
    QRectF content = QRectF(rect()).adjusted(8, 0, -8, 0);
    QSizeF badge;
    if (m_badge > 0) {
        badge = badgeSize(t, m_badge);
        // Sets the badge's share aside before the caption is drawn. In a tab 97 wide with a badge
        // 16 wide the content first ends at 89, then at 68; the box below runs from 73 to 89,
        // which leaves the 8 at the right edge.
        content.setRight(content.right() - kBadgeGap - badge.width());
    }
    ds::drawLine(p, content, style, style.colorOr(t.scheme.onSurface), text());
    if (m_badge > 0) {
        const QRectF box(content.right() + kBadgeGap, (height() - badge.height()) / 2, badge.width(), badge.height());
        p.setPen(Qt::NoPen);
        p.setBrush(badgeFill(t));
        p.drawRoundedRect(box, 4, 4);
        const TextStyle number = badgeStyle(t);
        ds::drawLine(p, box, number, number.colorOr(t.scheme.onPrimary), QString::number(m_badge), Qt::AlignHCenter);
    }
}

QWidget *makeDockActivityFeed(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("dock-activity"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto *heading = new DsEyebrow(QStringLiteral("AUDIT TRAIL"), 10.5, std::nullopt, content);
    auto *note = new DsText(QStringLiteral("The audit trail of agent runs, approval decisions and syncs is not available yet."),
                            [](const Theme &t) {
                                return t.text.bodySmall.withColor(t.colors.mutedText);
                            }, content);
    note->setObjectName(QStringLiteral("dock-activity-note"));
    note->setMaxLines(6);
    auto *headingBox = new QHBoxLayout;
    headingBox->setContentsMargins(2, 2, 2, 8);
    headingBox->addWidget(heading);
    column->addLayout(headingBox);
    column->addWidget(note);
    column->addStretch(1);
    scroll->setWidget(content);
    // QScrollArea::setWidget() turns the widget's background fill on, so it is switched off again
    // after that call.
    content->setAutoFillBackground(false); // the dock's surface shows through
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QString AgentDock::caption(DockTab tab)
{
    switch (tab) {
    case DockTab::agent: return QStringLiteral("Agent");
    case DockTab::approvals: return QStringLiteral("Approvals");
    case DockTab::activity: return QStringLiteral("Activity");
    }
    return {};
}

AgentDock::AgentDock(ShellScope &scope, PendingCountWatch pendingWatch, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("agent-dock"));
    ds::repaintOnThemeChange(this);
    ShellController &shell = scope.context().shell;
    m_pending = new PendingCount(std::move(pendingWatch), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0); // the left border
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 4, 4);
    headerRow->setSpacing(0);

    // The tabs scroll sideways when the dock is too narrow for them.
    auto *tabsScroll = new QScrollArea(header);
    // Only the tabs take the keyboard, not the row they scroll in (a click on a tab would give
    // it to the row).
    tabsScroll->setFocusPolicy(Qt::NoFocus);
    tabsScroll->setFrameShape(QFrame::NoFrame);
    tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabsScroll->setWidgetResizable(true);
    tabsScroll->viewport()->setAutoFillBackground(false);
    auto *tabs = new QWidget;
    auto *tabsRow = new QHBoxLayout(tabs);
    tabsRow->setContentsMargins(0, 0, 0, 0);
    tabsRow->setSpacing(2);
    // tabButton() finds a tab by using its enum value as an index into m_tabs, so the order of
    // this list has to match the values of DockTab. A new tab goes in at the same position in
    // both.
    for (DockTab tab : {DockTab::agent, DockTab::approvals, DockTab::activity}) {
        auto *button = new DockTabButton(tab, tabs);
        connect(button, &QAbstractButton::clicked, &shell, [&shell, tab] { shell.setDockTab(tab); });
        tabsRow->addWidget(button);
        m_tabs.append(button);
    }
    tabsRow->addStretch(1);
    tabsScroll->setWidget(tabs);
    // Has to come after setWidget(), which would turn the fill back on.
    tabs->setAutoFillBackground(false);
    tabsScroll->setFixedHeight(tabs->sizeHint().height());
    headerRow->addWidget(tabsScroll, 1);

    m_expand = headerButton(QStringLiteral("maximize-2"), QStringLiteral("Expand to full session"), header);
    m_expand->setObjectName(QStringLiteral("dock-expand"));
    connect(m_expand, &QAbstractButton::clicked, &shell, &ShellController::expandSession);
    m_close = headerButton(QStringLiteral("x"), QStringLiteral("Close agent (") + HostPlatform::shortcut(QStringLiteral("."))
                                                    + QLatin1Char(')'), header);
    m_close->setObjectName(QStringLiteral("dock-close"));
    connect(m_close, &QAbstractButton::clicked, &shell, &ShellController::toggleDock);
    headerRow->addWidget(m_expand, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    // A new count goes straight to the badge without passing through refresh(), so the page below
    // is left alone.
    connect(m_pending, &PendingCount::countChanged, this, [this](int count) {
        tabButton(DockTab::approvals)->setBadge(count);
    });
    connect(&shell, &ShellController::changed, this, &AgentDock::refresh);
    connect(&scope, &ShellScope::changed, this, &AgentDock::refresh);
    refresh();
}

DockTabButton *AgentDock::tabButton(DockTab tab) const
{
    return m_tabs.at(int(tab));
}

void AgentDock::setParked(bool parked)
{
    m_parked = parked;
    if (!parked)
        refresh();
}

void AgentDock::refresh()
{
    if (m_parked)
        return;
    const ShellController &shell = m_scope.context().shell;
    const std::optional<Project> project = m_scope.selectedProject();
    // Without a selected client the count is told so, rather than left on the client shown before.
    m_pending->setProject(project ? std::optional(project->id) : std::nullopt);
    const DockTab tab = shell.dockTab();
    for (DockTabButton *button : std::as_const(m_tabs))
        button->setActive(button->tab() == tab);
    // The count is read back here as well, so the badge is right for this client whether or not
    // countChanged was emitted.
    tabButton(DockTab::approvals)->setBadge(m_pending->count());

    // The page is made again only when the tab or the client changes: the chat keeps its state
    // while the Agent tab stays shown for the same client, and another client gets a new one.
    const QString key = project ? toWire(tab) + QStringLiteral("|dock-") + project->id : QString();
    // The page is tested as well as the key: with no client the key is empty, just as m_pageKey is
    // at the start, and the first call still has to put in a page. Later tab changes without a
    // client keep that same blank page.
    if (m_page && key == m_pageKey)
        return;
    m_pageKey = key;
    m_shownTab = tab;
    // Deleting the old page also takes it out of the layout and clears the QPointer, so the body
    // holds one page at a time.
    delete m_page;
    m_page = project ? makePage(tab, project->id) : new QWidget(m_body);
    m_body->layout()->addWidget(m_page);
}

QWidget *AgentDock::makePage(DockTab tab, const QString &projectId)
{
    QWidget *page = nullptr;
    const ShellRegistry &registry = m_scope.context().registry;
    const auto panelOf = [&](ShellRegistry::ProjectPanel panel) -> QWidget * {
        const ShellRegistry::PanelFactory *factory = registry.projectPanel(panel);
        return factory ? (*factory)(m_scope.context(), projectId, m_body) : nullptr;
    };
    switch (tab) {
    case DockTab::agent: page = panelOf(ShellRegistry::ProjectPanel::agentChat); break;
    case DockTab::approvals: page = panelOf(ShellRegistry::ProjectPanel::approvals); break;
    case DockTab::activity: page = makeDockActivityFeed(m_body); break;
    }
    if (!page)
        page = new QWidget(m_body); // a panel that is not there yet: an empty page
    // A name the panel gave itself stays, as with dock-activity from the activity feed; a page
    // without one is named after its tab.
    page->setObjectName(page->objectName().isEmpty() ? QStringLiteral("dock-page-") + toWire(tab) : page->objectName());
    return page;
}

void AgentDock::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    // The surface goes first and the border over it, in the 1 pixel that the layout's left margin
    // keeps free of children.
    p.fillRect(rect(), t.scheme.surface);
    p.fillRect(QRect(0, 0, 1, height()), t.scheme.outlineVariant.isValid() ? t.scheme.outlineVariant : t.scheme.onBackground);
}
