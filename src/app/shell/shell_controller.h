#pragma once

#include "src/app/routes/app_route.h"
#include "src/app/shell/shell_types.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The one navigation state of the application: organisation, client, section, chat, report,
// settings page and deep-linked approval; client rail and agent dock; the prompt waiting for the
// agent composer; the start-up stage. Created once by the root and never re-created. It holds no
// timers or streams and never touches the database. Operations notify through changed().
class ShellController : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kDefaultRailWidth = 248;
    static constexpr qreal kMinRailWidth = 200;
    static constexpr qreal kMaxRailWidth = 420;
    static constexpr qreal kRailHideExtent = 130;
    static constexpr qreal kSectionRailWidth = 48;
    static constexpr qreal kDefaultDockWidth = 380;
    static constexpr qreal kMinDockWidth = 280;
    static constexpr qreal kMaxDockWidth = 560;

    explicit ShellController(QObject *parent = nullptr);

    // Where "screen_view" events go; the default sends them to the analytics client.
    using ScreenViewReporter = std::function<void(const QString &screenName)>;
    void setScreenViewReporter(ScreenViewReporter reporter);

    ShellStage stage() const { return m_stage; }
    AuthMode authMode() const { return m_authMode; }
    const std::optional<QString> &organisationId() const { return m_organisationId; }
    const std::optional<QString> &projectId() const { return m_projectId; }
    const std::optional<QString> &sessionId() const { return m_sessionId; }
    const std::optional<QString> &reportId() const { return m_reportId; }
    const std::optional<QString> &settingsGroup() const { return m_settingsGroup; }
    const std::optional<QString> &pendingApprovalId() const { return m_pendingApprovalId; }
    const std::optional<QString> &pendingPrompt() const { return m_pendingPrompt; }
    ShellSection section() const { return m_section; }
    ShellBreakpoint breakpoint() const { return m_breakpoint; }
    bool clientRailVisible() const { return m_clientRailVisible; }
    qreal clientRailWidth() const { return m_clientRailWidth; }
    bool clientRailDragging() const { return m_clientRailDragging; }
    bool dockOpen() const { return m_dockOpen; }
    qreal dockWidth() const { return m_dockWidth; }
    DockTab dockTab() const { return m_dockTab; }
    // Whether the approvals were asked for (the bell) while a chat fills the work area: the one
    // time the dock shows over a chat.
    bool approvalsOverSession() const { return m_approvalsOverSession; }
    qreal subRailWidth() const { return m_subRailWidth; }
    qreal bannerHeight() const { return m_bannerHeight; }

    // 48 while the client rail is hidden (the narrow section rail stands in for it), else 0.
    qreal sectionRailDisplayWidth() const { return m_clientRailVisible ? 0 : kSectionRailWidth; }
    // The client rail's shown width: its width when visible, else 0.
    qreal clientRailShownWidth() const { return m_clientRailVisible ? m_clientRailWidth : 0; }

    // Whether the user last chose to hide the rail. A width class may show or hide the rail on
    // its own (compact shows it, tablet hides it); that is not the user's choice, and it is this
    // value, not the rail's visibility, that preferences store.
    bool clientRailCollapsedByUser() const { return !m_railChosenVisible; }

    // The address path of the state; none while booting.
    std::optional<AppRoute> route() const;

    // Navigation
    void goTo(ShellSection section);
    void selectProject(const QString &projectId, std::optional<ShellSection> section = std::nullopt);
    void clearProject();
    void selectOrganisation(const QString &organisationId);
    void adoptOrganisation(const QString &organisationId);
    void selectReport(const std::optional<QString> &reportId);
    void selectSettingsGroup(const std::optional<QString> &key);
    void clearPendingApproval();
    void setAuthMode(AuthMode mode);

    // Chat sessions
    void openSession(const QString &sessionId, const QString &projectId);
    void openSessionInDock(const QString &sessionId, const QString &projectId);
    void expandSession();
    void retargetSession(const QString &sessionId, const QString &projectId);
    void clearSession();

    // Agent dock
    void sendToAgent(const QString &prompt, const QString &source = {});
    // As sendToAgent, for a question the user typed to ask it (the palette): the chat screen that
    // takes the prompt also takes the keyboard, in its composer.
    void askAgent(const QString &prompt);
    // Whether the pending prompt came with the keyboard (askAgent).
    bool pendingPromptTakesKeyboard() const { return m_pendingPrompt && m_promptTakesKeyboard; }
    std::optional<QString> consumePendingPrompt();
    void setDockTab(DockTab tab);
    void toggleDock();
    void setDockWidth(qreal width);

    // Client rail
    void toggleClientRail();
    void hideClientRail();
    void restoreClientRailWidth(qreal width);
    void resetClientRailWidth();
    void beginClientRailDrag();
    void dragClientRail(qreal dx);
    void endClientRailDrag();

    // Layout reports from the shell
    void applyBreakpoint(ShellBreakpoint breakpoint);
    void setSubRailWidth(const void *owner, qreal width);
    void releaseSubRail(const void *owner);
    void setBannerHeight(qreal height);

    // Stage and route
    void setStage(ShellStage stage);
    void applyRoute(const AppRoute &route);

signals:
    void changed();

private:
    void notify();
    void clearSelection();
    void setRailVisibleByUser(bool visible);

    ScreenViewReporter m_reportScreenView;

    ShellStage m_stage = ShellStage::booting;
    AuthMode m_authMode = AuthMode::signIn;
    std::optional<QString> m_organisationId;
    std::optional<QString> m_projectId;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_reportId;
    std::optional<QString> m_settingsGroup;
    std::optional<QString> m_pendingApprovalId;
    ShellSection m_section = ShellSection::organisation;
    ShellBreakpoint m_breakpoint = ShellBreakpoint::full;
    bool m_clientRailVisible = true;
    bool m_railChosenVisible = true;
    qreal m_clientRailWidth = kDefaultRailWidth;
    bool m_clientRailDragging = false;
    qreal m_railDragExtent = 0;
    bool m_dockOpen = false;
    qreal m_dockWidth = kDefaultDockWidth;
    DockTab m_dockTab = DockTab::agent;
    bool m_approvalsOverSession = false;
    std::optional<QString> m_pendingPrompt;
    bool m_promptTakesKeyboard = false;
    qreal m_subRailWidth = 0;
    const void *m_subRailOwner = nullptr;
    qreal m_bannerHeight = 0;
    std::optional<ShellSection> m_lastReportedSection;
};
