/*
 * Turns two streams, the sign-in state and the user's organisations, into a page for the gate and
 * a stage for the shell controller. A new user restarts the organisations stream, and its first
 * list decides between the create page and the shell. A generation number ties each callback to
 * its subscription, so late answers are dropped.
 */
#include "src/app/routes/gate_model.h"

#include "src/app/shell/shell_controller.h"
#include "src/core/analytics/analytics.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/organisation_service.h"

#include <QPointer>
#include <QTimer>

GateModel::GateModel(ShellController &shell, WatchAuth watchAuth, WatchOrganisations watchOrganisations,
                     QObject *parent)
    : QObject(parent)
    , m_shell(shell)
    , m_watchAuth(std::move(watchAuth))
    , m_watchOrganisations(std::move(watchOrganisations))
    , m_analyticsUser([](const std::optional<QString> &userId) { Analytics::setUser(userId); })
    , m_retry([this] { subscribeOrganisations(); })
{
}

GateModel::GateModel(ShellController &shell, AuthService &auth, OrganisationService &organisations,
                     QObject *parent)
    : GateModel(
          shell, [&auth](UserCallback onChange) { return auth.watchAuthState(std::move(onChange)); },
          [&organisations](QString userId, OrganisationsCallback onData, cloud::ErrorListener onError) {
              return organisations.watchUserOrganisations(std::move(userId), std::move(onData), std::move(onError));
          },
          parent)
{
}

void GateModel::setRetryDelays(int firstMs, int maxMs)
{
    m_retry.setDelays(firstMs, maxMs);
}

void GateModel::start()
{
    m_authRegistration = m_watchAuth([this](const std::optional<cloud::User> &user) { onUser(user); });
}

std::optional<int> GateModel::pendingRetryMs() const
{
    return m_retry.pendingMs();
}

void GateModel::onUser(const std::optional<cloud::User> &user)
{
    if (m_analyticsUser)
        m_analyticsUser(user ? std::optional(user->uid) : std::nullopt);
    // A repeated report for the same uid only refreshes m_user; the page, the list and the running
    // stream stay as they are.
    const bool sameUser = user && m_user && user->uid == m_user->uid;
    m_user = user;
    if (sameUser)
        return;

    // Callbacks of the previous user's stream now carry an old number and are ignored, even if one
    // is already on its way.
    ++m_generation;
    m_organisationsRegistration = {};
    m_retry.cancel();
    m_organisationsArrived = false;
    m_organisations.clear();

    if (!user) {
        reportStage(ShellStage::signedOut);
        setPage(GatePage::login);
        // The flag is cleared as it is read, so a second report of no user doesn't emit signedOut
        // again.
        if (std::exchange(m_everSignedIn, false))
            emit signedOut();
        return;
    }
    m_everSignedIn = true;
    setPage(GatePage::splash);
    subscribeOrganisations();
}

void GateModel::subscribeOrganisations()
{
    if (!m_user)
        return;
    // For example, a first sign-in raises the count to 1 in onUser and to 2 here; an error makes
    // it 3, and the retry subscribes as 4.
    const quint64 generation = ++m_generation;
    m_organisationsRegistration = {};
    m_organisationsRegistration = m_watchOrganisations(
        m_user->uid,
        [this, generation](const QList<Organisation> &organisations) {
            if (generation == m_generation)
                onOrganisations(organisations);
        },
        [this, generation](const cloud::Error &error) {
            if (generation == m_generation)
                onOrganisationsError(error);
        });
}

void GateModel::onOrganisations(const QList<Organisation> &organisations)
{
    m_retry.succeeded();
    m_organisationsArrived = true;
    m_organisations = organisations;
    if (organisations.isEmpty()) {
        reportStage(ShellStage::needsOrganisation);
        setPage(GatePage::createOrganisation);
        return;
    }
    reportStage(ShellStage::ready);
    // The page doesn't change in this case, so setPage would stay silent and the new list needs
    // its own signal.
    if (m_page == GatePage::shell)
        emit organisationsChanged();
    else
        setPage(GatePage::shell);
}

void GateModel::onOrganisationsError(const cloud::Error &error)
{
    // The failed stream delivers nothing more; what it showed last stays until a new one does.
    ++m_generation;
    const int pause = m_retry.schedule();
    qWarning().noquote() << QStringLiteral("[gates] organisations stream failed, retrying in ")
                                + QString::number(pause) + QStringLiteral(" ms: ") + error.code();
}

void GateModel::setPage(GatePage page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged(page);
}

void GateModel::reportStage(ShellStage stage)
{
    // A waiting report must still be replaced: if the shell is at ready and signedOut is waiting,
    // a new ready has to overwrite it.
    if (m_shell.stage() == stage && !m_stageToReport) {
        return;
    }
    const bool scheduled = m_stageToReport.has_value();
    m_stageToReport = stage;
    if (scheduled)
        return;
    QTimer::singleShot(0, this, [this] {
        // Emptied before setStage runs, so a stage reported from inside that call schedules a
        // timer of its own.
        const ShellStage stage = *std::exchange(m_stageToReport, std::nullopt);
        m_shell.setStage(stage);
    });
}
