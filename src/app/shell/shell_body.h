#pragma once

#include "cloud/firestore.h"
#include "src/core/async/retry_backoff.h"
#include "src/features/accounts/models/organisation.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AnimatedShellPanel;
class CoveredStops;
class QVariantAnimation;
class SectionHost;
class ShellResizeHandle;
class ShellScope;
struct ShellContext;

// The desktop shell under one chrome bar: the client rail, the narrow section rail, the banner
// stack and the current section's screen, with the agent dock sliding over the work area from
// the right. Follows the shell controller; creates the chat-rail controller that the rails and
// chat screens share, for as long as it lives.
class ShellBody : public QWidget {
    Q_OBJECT
public:
    ShellBody(ShellContext &context, QString userId, const Organisation &organisation,
              const QList<Organisation> &organisations, QWidget *parent = nullptr);
    ~ShellBody() override;

    void setOrganisations(const Organisation &current, const QList<Organisation> &organisations);

    ShellScope &scope() const;

    // Out of sight below the phone width: the section's page is not made again while parked;
    // unparked, the body shows the section the controller names, its page taking the keyboard
    // as a first page does.
    void setParked(bool parked);
    bool isParked() const { return m_parked; }

    // For tests and the benchmark.
    AnimatedShellPanel *clientRailPanel() const { return m_clientRailPanel; }
    AnimatedShellPanel *sectionRailPanel() const { return m_sectionRailPanel; }
    ShellResizeHandle *railHandle() const { return m_railHandle; }
    QWidget *scrim() const { return m_scrim; }
    QWidget *dockOverlay() const;
    QWidget *banners() const { return m_banners; }
    SectionHost *sectionHost() const { return m_sectionHost; }
    bool isResolvingLink() const { return m_resolving; }
    // Reopens the projects stream after it failed.
    RetryBackoff &projectsRetry() { return m_projectsRetry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Scope;
    class DockOverlay;

    void subscribeProjects(const QString &organisationId);
    void openProjects();
    void refresh();
    void layoutOverlays();
    void resolveLink(const QString &projectId);
    QCoro::Task<> runResolve(QString projectId);
    void installShortcuts();
    void reportBannerHeight();
    // Whether the open dock hides `widget` (behind its scrim, or mostly under it).
    bool coveredByDock(const QWidget *widget) const;
    // Opened over the keyboard, the dock takes it; closed, it gives it back.
    void followDockWithKeyboard(bool open);

    ShellContext &m_context;
    std::unique_ptr<Scope> m_scope;
    QWidget *m_chrome = nullptr;
    QWidget *m_stack = nullptr;
    AnimatedShellPanel *m_clientRailPanel = nullptr;
    AnimatedShellPanel *m_sectionRailPanel = nullptr;
    QWidget *m_workArea = nullptr;
    QWidget *m_banners = nullptr;
    SectionHost *m_sectionHost = nullptr;
    bool m_parked = false;
    ShellResizeHandle *m_railHandle = nullptr;
    QWidget *m_scrim = nullptr;
    DockOverlay *m_dockOverlay = nullptr;
    CoveredStops *m_coveredStops = nullptr;
    QVariantAnimation *m_handleAnimation = nullptr;
    qreal m_handleEdge = 0;
    bool m_resolving = false;
    bool m_dockShown = false;
    QPointer<QWidget> m_keyboardBeforeDock;
    QString m_resolvedId;
    bool m_bannerReportScheduled = false;
    QString m_projectsOrganisationId;
    cloud::ListenerRegistration m_projectsRegistration;
    RetryBackoff m_projectsRetry{[this] { openProjects(); }};
    cloud::ListenerRegistration m_signOutStep;
};
