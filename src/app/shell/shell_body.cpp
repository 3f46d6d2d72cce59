#include "src/app/shell/shell_body.h"

#include "src/app/routes/app_route.h"
#include "src/app/shell/agent_dock.h"
#include "src/app/shell/animated_shell_panel.h"
#include "src/app/shell/chrome_geometry.h"
#include "src/app/shell/covered_stops.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_resize_handle.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/platform/app_shortcut.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/accounts/widgets/pending_invites/pending_invites_banner.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kPanelMs = 280;
constexpr qreal kSectionRailWidth = 48;

QEasingCurve panelCurve()
{
    return ds::cubic(0.16, 1.0, 0.3, 1.0);
}

QCoro::Task<> deletePendingChats(QPointer<ChatRailController> rail)
{
    if (rail)
        co_await rail->deletePendingNow();
}

// Dims the shell under an open dock at narrower widths; a click closes the dock.
class Scrim : public QWidget {
public:
    Scrim(ShellController &shell, QWidget *parent) : QWidget(parent), m_shell(shell) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 0x33));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_shell.toggleDock();
    }

private:
    ShellController &m_shell;
};

} // namespace

// What the body hands to the views in its slots.
class ShellBody::Scope final : public ShellScope {
public:
    Scope(ShellBody &body, ShellContext &context, QString userId)
        : m_body(body), m_context(context), m_userId(std::move(userId))
        , m_chatRail(context.chatService, m_userId)
    {
    }

    ShellContext &context() const override { return m_context; }
    const Organisation &organisation() const override { return m_organisation; }
    const QList<Organisation> &organisations() const override { return m_organisations; }
    const QList<Project> &projects() const override { return m_projects; }
    std::optional<Project> selectedProject() const override
    {
        const auto &id = m_context.shell.projectId();
        if (!id)
            return std::nullopt;
        for (const Project &project : m_projects) {
            if (project.id == *id)
                return project;
        }
        return std::nullopt;
    }
    const QString &userId() const override { return m_userId; }
    ChatRailController &chatRail() const override { return m_chatRail; }
    ChromeGeometry chromeGeometry() const override
    {
        const ShellController &shell = m_context.shell;
        const qreal subRail = shell.bannerHeight() > 0 ? 0 : shell.subRailWidth();
        return shell_geometry::chromeGeometryFor(shell.clientRailShownWidth(), shell.sectionRailDisplayWidth(), subRail);
    }
    void openPalette(bool projectsOnly) override
    {
        const auto &opener = m_context.registry.paletteOpener();
        if (!opener)
            return;
        const std::optional<Project> project = selectedProject();
        opener(*this, &m_body, projectsOnly || !project ? std::nullopt : std::optional(project->id));
    }

    void announce() { emit changed(); }

    Organisation m_organisation;
    QList<Organisation> m_organisations;
    QList<Project> m_projects;
    bool m_projectsDelivered = false;

private:
    ShellBody &m_body;
    ShellContext &m_context;
    QString m_userId;
    mutable ChatRailController m_chatRail;
};

// The agent dock sliding over the work area from the right: its resize handle (while open) and
// a clipped box whose width animates between 0 and the dock's width. The dock inside keeps its
// full width, anchored right, so it slides rather than reflows.
class ShellBody::DockOverlay : public QWidget {
public:
    DockOverlay(ShellScope &scope, QWidget *parent)
        : QWidget(parent), m_shell(scope.context().shell)
    {
        m_handle = new ShellResizeHandle(this);
        m_handle->onDrag = [this](qreal dx) { m_shell.setDockWidth(m_shell.dockWidth() - dx); };
        m_handle->onDoubleTap = [this] { m_shell.toggleDock(); };
        m_box = new QWidget(this);
        if (const auto *factory = scope.context().registry.slot(ShellRegistry::Slot::agentDock))
            m_dock = (*factory)(scope, m_box);
        // Open, it lies over the work area's right part: no landing of the keyboard (a rebuild's,
        // a popover's giving it back) ends on a control under it. (Closing, it lets the pointer
        // through, and covers nothing any more.)
        focus_handover::coversControls(m_dock);
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kPanelMs);
        m_animation->setEasingCurve(panelCurve());
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_boxWidth = v.toReal();
            relayout();
        });
        m_boxWidth = m_shell.dockOpen() ? m_shell.dockWidth() : 0;
    }

    void follow()
    {
        const qreal target = m_shell.dockOpen() ? m_shell.dockWidth() : 0;
        m_handle->setVisible(m_shell.dockOpen());
        if (m_dock)
            m_dock->setAttribute(Qt::WA_TransparentForMouseEvents, !m_shell.dockOpen());
        if (target != m_target) {
            m_target = target;
            if (isVisible()) {
                m_animation->stop();
                m_animation->setStartValue(m_boxWidth);
                m_animation->setEndValue(target);
                m_animation->start();
            } else {
                m_boxWidth = target;
            }
        }
        relayout();
    }

    // The overlay's width inside the stack.
    int overlayWidth() const
    {
        return int(std::round(m_boxWidth)) + (m_shell.dockOpen() ? ShellResizeHandle::kWidth : 0);
    }
    void relayout()
    {
        if (QWidget *stack = parentWidget()) {
            const int w = overlayWidth();
            setGeometry(stack->width() - w, 0, w, stack->height());
        }
        const int handle = m_shell.dockOpen() ? ShellResizeHandle::kWidth : 0;
        m_handle->setGeometry(0, 0, handle, height());
        m_box->setGeometry(handle, 0, int(std::round(m_boxWidth)), height());
        // Closed, once slid away, the dock is out of the keyboard's way too: Tab never walks into
        // what is not shown.
        m_box->setVisible(m_shell.dockOpen() || std::round(m_boxWidth) > 0);
        if (m_dock) {
            const int dockWidth = int(std::round(m_shell.dockWidth()));
            m_dock->setGeometry(m_box->width() - dockWidth, 0, dockWidth, height());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_shell.dockOpen() || m_boxWidth <= 0)
            return;
        // The dock's shadow: black at 14 % falling to the left of its edge.
        QPainter p(this);
        const int left = ShellResizeHandle::kWidth;
        QLinearGradient shade(left, 0, left - 8, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 36));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRect(0, 0, left, height()), shade);
    }

private:
    ShellController &m_shell;
    ShellResizeHandle *m_handle = nullptr;
    QWidget *m_box = nullptr;
    QWidget *m_dock = nullptr;
    QVariantAnimation *m_animation = nullptr;
    qreal m_boxWidth = 0;
    qreal m_target = -1;
};

ShellBody::ShellBody(ShellContext &context, QString userId, const Organisation &organisation,
                     const QList<Organisation> &organisations, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    m_scope = std::make_unique<Scope>(*this, context, std::move(userId));
    m_scope->m_organisation = organisation;
    m_scope->m_organisations = organisations;
    ShellController &shell = context.shell;
    ShellRegistry &registry = context.registry;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (const auto *factory = registry.slot(ShellRegistry::Slot::chromeBar))
        m_chrome = (*factory)(*m_scope, this);
    if (m_chrome)
        column->addWidget(m_chrome);

    m_stack = new QWidget(this);
    m_stack->installEventFilter(this);
    column->addWidget(m_stack, 1);

    auto *row = new QHBoxLayout(m_stack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_clientRailPanel = new AnimatedShellPanel(m_stack);
    m_sectionRailPanel = new AnimatedShellPanel(m_stack);
    for (auto [panel, slot] : {std::pair{m_clientRailPanel, ShellRegistry::Slot::clientRail},
                               std::pair{m_sectionRailPanel, ShellRegistry::Slot::sectionRail}}) {
        if (const ShellRegistry::Factory *factory = registry.slot(slot)) {
            panel->setContentFactory([scope = m_scope.get(), make = *factory](QWidget *parent) {
                return make(*scope, parent);
            });
        }
    }
    row->addWidget(m_clientRailPanel);
    row->addWidget(m_sectionRailPanel);

    m_workArea = new QWidget(m_stack);
    auto *work = new QVBoxLayout(m_workArea);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    auto *banner = new PendingInvitesBanner(context.firebase, m_workArea);
    m_banners = banner;
    m_banners->installEventFilter(this);
    connect(banner, &PendingInvitesBanner::contentChanged, this, &ShellBody::reportBannerHeight);
    work->addWidget(m_banners);
    m_sectionHost = new SectionHost(*m_scope, registry, m_workArea);
    work->addWidget(m_sectionHost, 1);
    row->addWidget(m_workArea, 1);

    m_railHandle = new ShellResizeHandle(m_stack);
    m_railHandle->onDrag = [&shell](qreal dx) { shell.dragClientRail(dx); };
    m_railHandle->onDragStart = [&shell] { shell.beginClientRailDrag(); };
    // The handle may end its drag after the body is gone; the controller outlives both.
    m_railHandle->onDragEnd = [&shell] { shell.endClientRailDrag(); };
    m_railHandle->onDoubleTap = [&shell] { shell.resetClientRailWidth(); };

    m_scrim = new Scrim(shell, m_stack);
    m_dockOverlay = new DockOverlay(*m_scope, m_stack);

    m_handleAnimation = new QVariantAnimation(this);
    m_handleAnimation->setDuration(kPanelMs);
    m_handleAnimation->setEasingCurve(panelCurve());
    connect(m_handleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_handleEdge = v.toReal();
        layoutOverlays();
    });
    m_handleEdge = shell_geometry::railEdge(shell.clientRailVisible(), shell.clientRailWidth());

    // A chat deleted just before signing out is deleted while the user is still signed in.
    QPointer<ChatRailController> rail(&m_scope->chatRail());
    m_signOutStep = context.authService.beforeSignOut([rail] { return deletePendingChats(rail); });

    // What the open dock covers is out of the Tab walk.
    m_coveredStops = new CoveredStops(this, [this](const QWidget *stop) { return coveredByDock(stop); });

    connect(&shell, &ShellController::changed, this, &ShellBody::refresh);
    subscribeProjects(organisation.id);
    installShortcuts();
    refresh();
}

ShellBody::~ShellBody()
{
    // The scope's views are children of this widget and go first; the scope (and the chat-rail
    // controller) after them.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    if (m_context.shell.bannerHeight() != 0) {
        ShellController *shell = &m_context.shell;
        QTimer::singleShot(0, shell, [shell] { shell->setBannerHeight(0); });
    }
}

void ShellBody::setParked(bool parked)
{
    if (m_parked == parked)
        return;
    m_parked = parked;
    m_sectionHost->setParked(parked);
    if (auto *dock = findChild<AgentDock *>())
        dock->setParked(parked);
}

QWidget *ShellBody::dockOverlay() const
{
    return m_dockOverlay;
}

ShellScope &ShellBody::scope() const
{
    return *m_scope;
}

void ShellBody::setOrganisations(const Organisation &current, const QList<Organisation> &organisations)
{
    const bool other = current.id != m_scope->m_organisation.id;
    m_scope->m_organisation = current;
    m_scope->m_organisations = organisations;
    if (other)
        subscribeProjects(current.id);
    m_scope->announce();
    refresh();
}

void ShellBody::subscribeProjects(const QString &organisationId)
{
    m_projectsRetry.cancel();
    m_projectsOrganisationId = organisationId;
    m_scope->m_projects.clear();
    m_scope->m_projectsDelivered = false;
    m_resolvedId.clear();
    openProjects();
}

void ShellBody::openProjects()
{
    m_projectsRegistration = {};
    const QString organisationId = m_projectsOrganisationId;
    if (organisationId.isEmpty())
        return;
    m_projectsRegistration = m_context.projectService.watchProjects(
        organisationId,
        [this](const QList<Project> &projects) {
            m_projectsRetry.succeeded();
            m_scope->m_projects = projects;
            m_scope->m_projectsDelivered = true;
            m_scope->announce();
            refresh();
        },
        [this, organisationId](const cloud::Error &error) {
            // The failed stream delivers nothing more; the list it gave stays until a new one
            // delivers.
            const int pause = m_projectsRetry.schedule();
            qWarning().noquote() << QStringLiteral("[shell] projects of ") + organisationId
                                        + QStringLiteral(" unavailable, retrying in ") + QString::number(pause)
                                        + QStringLiteral(" ms: ") + error.code();
        });
}

void ShellBody::refresh()
{
    ShellController &shell = m_context.shell;
    const std::optional<Project> project = m_scope->selectedProject();

    // A project named by the address that this organisation does not have: check it before
    // showing anything but the organisation's page.
    const bool resolving = !project && shell.projectId() && m_scope->m_projectsDelivered;
    m_resolving = resolving;
    if (resolving)
        resolveLink(*shell.projectId());
    else
        m_resolvedId.clear();
    m_sectionHost->setWithoutProject(resolving);
    if (m_chrome)
        m_chrome->setVisible(!resolving);
    m_clientRailPanel->setVisible(!resolving);
    m_sectionRailPanel->setVisible(!resolving);
    m_banners->setVisible(!resolving && !static_cast<PendingInvitesBanner *>(m_banners)->visibleInvites().isEmpty());

    const bool dragging = shell.clientRailDragging();
    m_clientRailPanel->setTarget(shell.clientRailShownWidth(), shell.clientRailWidth(), !dragging);
    m_sectionRailPanel->setTarget(shell.clientRailVisible() ? 0 : kSectionRailWidth, kSectionRailWidth, true);

    const qreal edge = shell_geometry::railEdge(shell.clientRailVisible(), shell.clientRailWidth());
    if (dragging || !isVisible()) {
        m_handleAnimation->stop();
        m_handleEdge = edge;
    } else if (m_handleAnimation->endValue().toReal() != edge || m_handleAnimation->state() != QAbstractAnimation::Running) {
        if (edge != m_handleEdge) {
            m_handleAnimation->stop();
            m_handleAnimation->setStartValue(m_handleEdge);
            m_handleAnimation->setEndValue(edge);
            m_handleAnimation->start();
        }
    }
    m_railHandle->setTooltipText(shell.clientRailVisible() ? QStringLiteral("Drag to resize · drag past the edge to hide")
                                                           : QStringLiteral("Drag to show clients"));
    m_railHandle->setVisible(!resolving);

    // Over a chat the dock shows only when the bell asked for its approvals there: its agent tab
    // would repeat the chat, and a bell that lights up with nothing to show is a dead end. A dock
    // expanded into the chat is no longer shown.
    const bool overChat = shell.section() == ShellSection::session;
    const bool projectWork = project && !resolving
                             && (!overChat || (shell.approvalsOverSession() && shell.dockTab() == DockTab::approvals));
    // The keyboard leaves a closing dock before the dock hides the control that has it, and enters
    // an opening one once it is shown.
    const bool dockShown = projectWork && shell.dockOpen();
    if (!dockShown)
        followDockWithKeyboard(false);
    m_scrim->setVisible(dockShown && shell.breakpoint() != ShellBreakpoint::full);
    m_dockOverlay->setVisible(projectWork);
    m_dockOverlay->follow();
    layoutOverlays();
    if (dockShown)
        followDockWithKeyboard(true);
}

bool ShellBody::coveredByDock(const QWidget *widget) const
{
    // Behind its scrim, everything below the chrome bar; at full width, the controls of the work
    // area mostly under it.
    if (!widget || !m_context.shell.dockOpen() || !m_dockOverlay->isVisible() || !m_stack->isAncestorOf(widget)
        || widget == m_dockOverlay || m_dockOverlay->isAncestorOf(widget))
        return false;
    if (m_scrim->isVisible())
        return true;
    // Where the dock stands once it has slid in.
    const int dockWidth = int(std::round(m_context.shell.dockWidth())) + ShellResizeHandle::kWidth;
    const QRect dock(m_stack->width() - dockWidth, 0, dockWidth, m_stack->height());
    return m_workArea->isAncestorOf(widget)
           && CoveredStops::mostlyCovered(QRect(widget->mapTo(m_stack, QPoint(0, 0)), widget->size()), dock);
}

void ShellBody::followDockWithKeyboard(bool open)
{
    if (open == m_dockShown)
        return;
    m_dockShown = open;
    m_coveredStops->setActive(open);
    if (open)
        focus_handover::slidingShut(m_dockOverlay, false);
    QWidget *focus = QApplication::focusWidget();
    if (open) {
        // The dock opened over the control with the keyboard (behind its scrim or under it): what
        // is typed next goes into the dock, not into a field nobody can reach by pointer.
        if (coveredByDock(focus)) {
            m_keyboardBeforeDock = focus;
            page_focus::enter(m_dockOverlay);
        }
        return;
    }
    // Closed with the keyboard in it: out of it as it starts to slide shut, back where it was when
    // the dock took it, with its ring (given by code, not by Tab: a field's text is not selected
    // for the next key to replace), else to the control nearest it; out of the Tab walk while it
    // slides.
    const QPointer<QWidget> before = std::exchange(m_keyboardBeforeDock, nullptr);
    focus_handover::slidingShut(m_dockOverlay, true, before);
}

void ShellBody::layoutOverlays()
{
    const int h = m_stack->height();
    const int left = static_cast<int>(std::round(shell_geometry::railHandleLeft(m_handleEdge)));
    m_railHandle->setGeometry(left, 0, ShellResizeHandle::kWidth, h);
    m_railHandle->raise();
    m_scrim->setGeometry(0, 0, m_stack->width(), h);
    m_scrim->raise();
    m_dockOverlay->relayout();
    m_dockOverlay->raise();
}

bool ShellBody::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stack && event->type() == QEvent::Resize)
        layoutOverlays();
    if (watched == m_banners && (event->type() == QEvent::Resize || event->type() == QEvent::Show
                                 || event->type() == QEvent::Hide))
        reportBannerHeight();
    return QWidget::eventFilter(watched, event);
}

void ShellBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutOverlays();
    // Shortcuts act while the focus is anywhere in the body.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void ShellBody::reportBannerHeight()
{
    if (m_bannerReportScheduled)
        return;
    m_bannerReportScheduled = true;
    // Measured once the turn's layout is done.
    QTimer::singleShot(0, this, [this] {
        m_bannerReportScheduled = false;
        m_context.shell.setBannerHeight(m_banners->isVisible() ? m_banners->height() : 0);
    });
}

void ShellBody::resolveLink(const QString &projectId)
{
    if (m_resolvedId == projectId)
        return;
    m_resolvedId = projectId;
    runResolve(projectId);
}

QCoro::Task<> ShellBody::runResolve(QString projectId)
{
    QPointer<ShellBody> self(this);
    std::optional<Project> project;
    // An id that cannot name a document is not looked up: it reads as not found.
    if (AppRoute::isUsableId(projectId)) {
        try {
            project = co_await m_context.projectService.getProject(projectId);
        } catch (const std::exception &error) {
            if (self)
                qWarning().noquote() << QStringLiteral("[shell] linked project unreadable: ") + QString::fromUtf8(error.what());
        }
    }
    if (!self)
        co_return;
    ShellController &shell = m_context.shell;
    if (shell.projectId() != projectId)
        co_return; // a newer choice wins
    const QList<Organisation> &mine = m_scope->m_organisations;
    const bool member = project && std::any_of(mine.cbegin(), mine.cend(), [&project](const Organisation &o) {
        return o.id == project->organisationId;
    });
    if (member) {
        const ShellSection section = shell.section();
        shell.selectOrganisation(project->organisationId);
        shell.selectProject(projectId, section);
        co_return;
    }
    shell.clearProject();
    if (const auto &notice = m_context.registry.noticeShower())
        notice(this, QStringLiteral("That project isn't in a workspace you belong to."), 4000);
}

void ShellBody::installShortcuts()
{
    ShellController &shell = m_context.shell;
    // A section's shortcut puts the keyboard in its page, also when that page is already shown.
    auto goToSection = [this, &shell](ShellSection section) {
        shell.goTo(section);
        m_sectionHost->enterPage();
    };
    AppShortcuts::install(this, [this, &shell, goToSection](AppShortcut shortcut) {
        switch (shortcut) {
        case AppShortcut::Palette: m_scope->openPalette(false); break;
        case AppShortcut::Projects: m_scope->openPalette(true); break;
        case AppShortcut::Home: goToSection(ShellSection::home); break;
        case AppShortcut::Campaigns: goToSection(ShellSection::campaigns); break;
        case AppShortcut::Studio: goToSection(ShellSection::studio); break;
        case AppShortcut::Reports: goToSection(ShellSection::reports); break;
        case AppShortcut::Knowledge: goToSection(ShellSection::knowledge); break;
        case AppShortcut::Connections: goToSection(ShellSection::connections); break;
        case AppShortcut::ClientRail: shell.toggleClientRail(); break;
        case AppShortcut::Dock: shell.toggleDock(); break;
        case AppShortcut::Approvals: shell.setDockTab(DockTab::approvals); break;
        }
    });
}
