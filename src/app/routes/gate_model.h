#pragma once

#include "cloud/auth.h"
#include "cloud/firestore.h"
#include "src/core/async/retry_backoff.h"
#include "src/features/accounts/models/organisation.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class AuthService;
class OrganisationService;
class ShellController;
enum class ShellStage;

// What the gates show.
enum class GatePage { splash, login, createOrganisation, shell };

// Decides from the sign-in state and the user's organisations what the gates show, and reports
// the matching start-up stage to the shell controller at the end of the current event-loop turn.
// An error of the organisations stream does not read as "no organisation": what was shown stays
// and the stream is subscribed again after a growing pause.
class GateModel : public QObject {
    Q_OBJECT
public:
    using UserCallback = std::function<void(const std::optional<cloud::User> &)>;
    using WatchAuth = std::function<cloud::ListenerRegistration(UserCallback)>;
    using OrganisationsCallback = std::function<void(const QList<Organisation> &)>;
    using WatchOrganisations =
        std::function<cloud::ListenerRegistration(QString userId, OrganisationsCallback, cloud::ErrorListener)>;
    using AnalyticsUser = std::function<void(const std::optional<QString> &userId)>;

    GateModel(ShellController &shell, WatchAuth watchAuth, WatchOrganisations watchOrganisations,
              QObject *parent = nullptr);
    GateModel(ShellController &shell, AuthService &auth, OrganisationService &organisations,
              QObject *parent = nullptr);

    // Who learns the signed-in user's id; the default tells the analytics client.
    void setAnalyticsUser(AnalyticsUser hook) { m_analyticsUser = std::move(hook); }
    // Pauses before subscribing again after an error: first, doubling up to max.
    void setRetryDelays(int firstMs, int maxMs);

    // Subscribes to the sign-in state.
    void start();

    GatePage page() const { return m_page; }
    const std::optional<cloud::User> &user() const { return m_user; }
    const QList<Organisation> &organisations() const { return m_organisations; }
    // Milliseconds until the organisations are subscribed again; none when no retry waits.
    std::optional<int> pendingRetryMs() const;

signals:
    void pageChanged(GatePage page);
    // A new list while the shell is shown.
    void organisationsChanged();
    // The user signed out (or the sign-in stream failed) after someone was signed in.
    void signedOut();

private:
    void onUser(const std::optional<cloud::User> &user);
    void subscribeOrganisations();
    void onOrganisations(const QList<Organisation> &organisations);
    void onOrganisationsError(const cloud::Error &error);
    void setPage(GatePage page);
    void reportStage(ShellStage stage);

    ShellController &m_shell;
    WatchAuth m_watchAuth;
    WatchOrganisations m_watchOrganisations;
    AnalyticsUser m_analyticsUser;
    cloud::ListenerRegistration m_authRegistration;
    cloud::ListenerRegistration m_organisationsRegistration;
    std::optional<cloud::User> m_user;
    bool m_everSignedIn = false;
    bool m_organisationsArrived = false;
    QList<Organisation> m_organisations;
    GatePage m_page = GatePage::splash;
    std::optional<ShellStage> m_stageToReport;
    RetryBackoff m_retry;
    quint64 m_generation = 0; // guards callbacks of an older subscription
};
