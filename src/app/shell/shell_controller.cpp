/*
 * Holds the shell's navigation and layout state: stage, section, selected ids, dock, rail widths
 * and banner height. Navigation calls, user gestures and layout reports write the fields first and
 * then call notify(), so listeners to changed() read a finished state. Many setters return early
 * when the value is already in place, which keeps repeated reports from causing further signals.
 * route() derives a route from the state and applyRoute() writes one back into it. The stage takes
 * precedence in route(), so a selection can be held before the shell is ready to show it.
 */
#include "src/app/shell/shell_controller.h"

#include "src/core/analytics/analytics.h"

#include <QtGlobal>

#include <cmath>

namespace {
// Callers screen out NaN first, because comparisons with it are false and the bounds would not
// hold.
qreal clampRailWidth(qreal width)
{
    return qBound(ShellController::kMinRailWidth, width, ShellController::kMaxRailWidth);
}
} // namespace

ShellController::ShellController(QObject *parent)
    : QObject(parent)
    , m_reportScreenView([](const QString &screenName) { Analytics::screenView(screenName); })
{
}

// An empty reporter turns reports off. Sections entered meanwhile still count as reported, so a
// later reporter hears nothing until the section changes again.
void ShellController::setScreenViewReporter(ScreenViewReporter reporter)
{
    m_reportScreenView = std::move(reporter);
}

// A screen view is reported only when the section differs from the last one reported, while
// changed() goes out on every call. Dragging the rail within one section therefore signals many
// times but reports no new view.
void ShellController::notify()
{
    if (m_lastReportedSection != m_section) {
        m_lastReportedSection = m_section;
        if (m_reportScreenView)
            m_reportScreenView(toWire(m_section));
    }
    emit changed();
}

void ShellController::clearSelection()
{
    m_projectId.reset();
    m_sessionId.reset();
    m_reportId.reset();
    m_pendingApprovalId.reset();
}

void ShellController::setRailVisibleByUser(bool visible)
{
    m_clientRailVisible = visible;
    m_railChosenVisible = visible;
}

// Stages before ready decide the route alone. Once ready, settings comes before the project check
// because it needs no project, and a missing project falls back to the organisation route.
std::optional<AppRoute> ShellController::route() const
{
    switch (m_stage) {
    case ShellStage::booting:
        return std::nullopt;
    case ShellStage::signedOut:
        return AppRoute(AuthRoute{m_authMode});
    case ShellStage::needsOrganisation:
        return AppRoute(WelcomeRoute{});
    case ShellStage::ready:
        break;
    }
    if (m_section == ShellSection::settings)
        return AppRoute(SettingsRoute{m_settingsGroup});
    if (m_section == ShellSection::organisation || !m_projectId)
        return AppRoute(OrganisationRoute{});
    // Only the id that belongs to the current section goes into the route. With project p1, report
    // r7 and a session also selected, the reports section yields p1 and r7, and the session stays
    // in its field.
    ProjectRoute route{*m_projectId, m_section, {}, {}, {}};
    if (m_section == ShellSection::session)
        route.sessionId = m_sessionId;
    else if (m_section == ShellSection::reports)
        route.reportId = m_reportId;
    else if (m_section == ShellSection::home)
        route.approvalId = m_pendingApprovalId;
    return AppRoute(route);
}

// Navigation

void ShellController::goTo(ShellSection section)
{
    // A section that needs a project becomes the organisation section when none is selected.
    m_section = (!needsProject(section) || m_projectId) ? section : ShellSection::organisation;
    m_pendingApprovalId.reset();
    notify();
}

void ShellController::selectProject(const QString &projectId, std::optional<ShellSection> section)
{
    // Compare before the assignment below: session, report and approval belong to the old project
    // and must not follow into another. Selecting the same project again keeps them.
    if (m_projectId != projectId) {
        m_sessionId.reset();
        m_reportId.reset();
        m_pendingApprovalId.reset();
    }
    m_projectId = projectId;
    if (section)
        m_section = *section;
    else if (!needsProject(m_section))
        m_section = ShellSection::home;
    notify();
}

void ShellController::clearProject()
{
    clearSelection();
    m_section = ShellSection::organisation;
    notify();
}

void ShellController::selectOrganisation(const QString &organisationId)
{
    if (m_organisationId == organisationId)
        return;
    m_organisationId = organisationId;
    clearSelection();
    m_section = ShellSection::organisation;
    notify();
}

// Unlike selectOrganisation(), keeps the section and the selected project, session and report.
void ShellController::adoptOrganisation(const QString &organisationId)
{
    if (m_organisationId == organisationId)
        return;
    m_organisationId = organisationId;
    notify();
}

void ShellController::selectReport(const std::optional<QString> &reportId)
{
    if (m_reportId == reportId)
        return;
    m_reportId = reportId;
    notify();
}

void ShellController::selectSettingsGroup(const std::optional<QString> &key)
{
    if (m_settingsGroup == key)
        return;
    m_settingsGroup = key;
    notify();
}

void ShellController::clearPendingApproval()
{
    if (!m_pendingApprovalId)
        return;
    m_pendingApprovalId.reset();
    notify();
}

void ShellController::setAuthMode(AuthMode mode)
{
    if (m_authMode == mode)
        return;
    m_authMode = mode;
    notify();
}

// Chat sessions

void ShellController::openSession(const QString &sessionId, const QString &projectId)
{
    m_sessionId = sessionId;
    m_projectId = projectId;
    m_section = ShellSection::session;
    m_approvalsOverSession = false;
    notify();
}

void ShellController::openSessionInDock(const QString &sessionId, const QString &projectId)
{
    m_sessionId = sessionId;
    m_projectId = projectId;
    // The session now shows in the dock, so the main area gives up the session section.
    if (m_section == ShellSection::session)
        m_section = ShellSection::home;
    m_dockOpen = true;
    m_dockTab = DockTab::agent;
    notify();
}

void ShellController::expandSession()
{
    m_section = ShellSection::session;
    m_approvalsOverSession = false;
    notify();
}

void ShellController::retargetSession(const QString &sessionId, const QString &projectId)
{
    m_projectId = projectId;
    if (m_sessionId == sessionId)
        return;
    m_sessionId = sessionId;
    notify();
}

void ShellController::clearSession()
{
    // The section is checked too, so a session section without an id still falls back to home.
    if (!m_sessionId && m_section != ShellSection::session)
        return;
    m_sessionId.reset();
    if (m_section == ShellSection::session)
        m_section = ShellSection::home;
    notify();
}

// Agent dock

void ShellController::sendToAgent(const QString &prompt, const QString &)
{
    m_pendingPrompt = prompt;
    m_promptTakesKeyboard = false;
    m_dockOpen = true;
    m_dockTab = DockTab::agent;
    notify();
}

// Differs from sendToAgent() only in asking for the keyboard. In both, a new prompt replaces one
// not yet consumed.
void ShellController::askAgent(const QString &prompt)
{
    m_pendingPrompt = prompt;
    m_promptTakesKeyboard = true;
    m_dockOpen = true;
    m_dockTab = DockTab::agent;
    notify();
}

// Hands the prompt over once: a second call returns nullopt. The keyboard flag is cleared here as
// well, so read it before calling. No signal is sent.
std::optional<QString> ShellController::consumePendingPrompt()
{
    m_promptTakesKeyboard = false;
    return std::exchange(m_pendingPrompt, std::nullopt);
}

void ShellController::setDockTab(DockTab tab)
{
    m_dockTab = tab;
    m_dockOpen = true;
    // Set only for approvals opened while a session fills the main area; choosing another tab
    // clears it.
    m_approvalsOverSession = m_section == ShellSection::session && tab == DockTab::approvals;
    notify();
}

void ShellController::toggleDock()
{
    m_dockOpen = !m_dockOpen;
    notify();
}

void ShellController::setDockWidth(qreal width)
{
    if (std::isnan(width))
        return;
    const qreal clamped = qBound(kMinDockWidth, width, kMaxDockWidth);
    if (clamped == m_dockWidth)
        return;
    m_dockWidth = clamped;
    m_dockOpen = true;
    notify();
}

// Client rail

void ShellController::toggleClientRail()
{
    setRailVisibleByUser(!m_clientRailVisible);
    notify();
}

void ShellController::hideClientRail()
{
    // Recorded before the early return, so hiding a rail that a breakpoint has already hidden
    // still counts as the user's choice.
    m_railChosenVisible = false;
    if (!m_clientRailVisible)
        return;
    m_clientRailVisible = false;
    notify();
}

void ShellController::restoreClientRailWidth(qreal width)
{
    if (!std::isnan(width))
        m_clientRailWidth = clampRailWidth(width);
    notify();
}

void ShellController::resetClientRailWidth()
{
    m_clientRailWidth = kDefaultRailWidth;
    setRailVisibleByUser(true);
    notify();
}

void ShellController::beginClientRailDrag()
{
    m_clientRailDragging = true;
    // A hidden rail starts from the section rail's width and reappears once the summed movement
    // reaches kRailHideExtent.
    m_railDragExtent = m_clientRailVisible ? m_clientRailWidth : kSectionRailWidth;
    notify();
}

void ShellController::dragClientRail(qreal dx)
{
    // A NaN added to the running extent would stay there for the rest of the drag and fail the
    // comparison below, hiding the rail.
    if (std::isnan(dx))
        return;
    // The sum is kept unclamped, so a pointer that overshoots the widest rail must come back the
    // same distance before the rail narrows.
    m_railDragExtent += dx;
    if (m_railDragExtent >= kRailHideExtent) {
        // Rounding drops movements too small to matter: at width 250, an extent of 250.3 rounds to
        // 250 and returns without a signal, provided 250 is within the limits.
        const qreal candidate = std::round(clampRailWidth(m_railDragExtent));
        if (m_clientRailVisible && candidate == m_clientRailWidth)
            return;
        setRailVisibleByUser(true);
        m_clientRailWidth = candidate;
        notify();
        return;
    }
    if (!m_clientRailVisible)
        return;
    setRailVisibleByUser(false);
    notify();
}

void ShellController::endClientRailDrag()
{
    if (!m_clientRailDragging)
        return;
    m_clientRailDragging = false;
    notify();
}

// Layout reports from the shell

void ShellController::applyBreakpoint(ShellBreakpoint breakpoint)
{
    if (m_breakpoint == breakpoint)
        return;
    m_breakpoint = breakpoint;
    // Visibility is written directly, not through setRailVisibleByUser(), so the user's recorded
    // choice survives a change of breakpoint. Phone leaves rail and dock as they were.
    switch (breakpoint) {
    case ShellBreakpoint::full:
    case ShellBreakpoint::compact:
        m_clientRailVisible = true;
        break;
    case ShellBreakpoint::tablet:
        m_clientRailVisible = false;
        m_dockOpen = false;
        break;
    case ShellBreakpoint::phone:
        break;
    }
    notify();
}

void ShellController::setSubRailWidth(const void *owner, qreal width)
{
    // Ownership passes before the width check. If a second owner reports the same width as the
    // first, it must still take over, or the first one's release would zero the width.
    m_subRailOwner = owner;
    if (width == m_subRailWidth)
        return;
    m_subRailWidth = width;
    notify();
}

// Only the latest owner can release. If A sets 200 and B then sets 240, A's late release is
// ignored and B's brings the width to 0. The pointer is only compared, never dereferenced.
void ShellController::releaseSubRail(const void *owner)
{
    if (owner != m_subRailOwner)
        return;
    m_subRailOwner = nullptr;
    if (m_subRailWidth == 0)
        return;
    m_subRailWidth = 0;
    notify();
}

void ShellController::setBannerHeight(qreal height)
{
    if (height == m_bannerHeight)
        return;
    m_bannerHeight = height;
    notify();
}

// Stage and route

void ShellController::setStage(ShellStage stage)
{
    if (m_stage == stage)
        return;
    // The old stage is needed below: going from booting to signedOut clears nothing, so a route
    // applied during booting is kept.
    const ShellStage previous = std::exchange(m_stage, stage);
    // Leaving a signed-in stage for the login screen: nothing of this user's navigation may be
    // left for whoever signs in next.
    if (stage == ShellStage::signedOut
        && (previous == ShellStage::ready || previous == ShellStage::needsOrganisation)) {
        m_organisationId.reset();
        clearSelection();
        m_settingsGroup.reset();
        m_pendingPrompt.reset();
        m_section = ShellSection::organisation;
        m_authMode = AuthMode::signIn;
    }
    notify();
}

void ShellController::applyRoute(const AppRoute &route)
{
    if (const auto *auth = route.as<AuthRoute>()) {
        m_authMode = auth->mode;
    } else if (route.is<WelcomeRoute>()) {
        // The stage decides what is shown.
    } else if (const auto *settings = route.as<SettingsRoute>()) {
        m_section = ShellSection::settings;
        m_settingsGroup = settings->group;
    } else if (const auto *project = route.as<ProjectRoute>()) {
        // As in selectProject(), ids of another project are dropped before the route's own are
        // set.
        if (m_projectId != project->projectId) {
            m_projectId = project->projectId;
            m_sessionId.reset();
            m_reportId.reset();
        }
        m_section = project->section;
        // The route's id is taken even when empty, which deselects the session or report. Other
        // sections leave both ids alone.
        if (project->section == ShellSection::session)
            m_sessionId = project->sessionId;
        else if (project->section == ShellSection::reports)
            m_reportId = project->reportId;
        // Assigned for every project route, so one without an approval clears an earlier one.
        m_pendingApprovalId = project->approvalId;
        if (project->approvalId) {
            m_dockOpen = true;
            m_dockTab = DockTab::approvals;
        }
    } else {
        // The organisation route, and any path that matches no route.
        m_section = ShellSection::organisation;
    }
    notify();
}
