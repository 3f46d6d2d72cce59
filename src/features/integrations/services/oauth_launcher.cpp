/*
 * Runs browser connection attempts, each with its own loopback listener. An attempt goes in a
 * fixed order: bind the listener, write the state document, start the wait, open the browser. A
 * failure after the bind takes the listener down again. If no listener can be bound, the state is
 * still written and the browser opened, but nothing here waits for the return.
 */
#include "src/features/integrations/services/oauth_launcher.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"

#include <QPointer>
#include <QTcpServer>

OAuthLauncher::OAuthLauncher(OAuthLauncherOps ops, QObject *parent)
    : QObject(parent)
    , m_ops(std::move(ops))
{
    if (!m_ops.startTimer)
        m_ops.startTimer = systemOAuthTimer();
}

OAuthLauncher::~OAuthLauncher()
{
    // The list is emptied before the deletes, so a drop() arriving meanwhile finds nothing to
    // remove.
    for (OAuthReturnListener *listener : std::exchange(m_listeners, {}))
        delete listener;
}

int OAuthLauncher::waitingReturns() const
{
    return int(std::count_if(m_listeners.begin(), m_listeners.end(), [](auto *l) { return l->isOpen(); }));
}

void OAuthLauncher::drop(OAuthReturnListener *listener)
{
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return;
    // Erasing comes before close(), because close() emits closed(), which calls drop() again; that
    // second call finds no entry and returns. Deletion is deferred since the listener's own code
    // may still be running.
    m_listeners.erase(it);
    listener->close();
    listener->deleteLater();
}

QCoro::Task<bool> OAuthLauncher::begin(ConsentAddress consentAddress, AdPlatform platform, QString projectId, QString uid)
{
    if (uid.isEmpty())
        throw cloud::Error(QStringLiteral("unauthenticated"), QStringLiteral("Sign in to connect an account."));

    QPointer self(this);
    const QString stateId = m_ops.newStateId();
    QVariantMap fields{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("projectId"), projectId},
        {QStringLiteral("platform"), toWire(platform)},
        {QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp()},
    };

    QString bindError = QStringLiteral("no loopback listener in this build");
    auto *listener = m_ops.makeListenSocket ? new OAuthReturnListener(m_ops.makeListenSocket(), this) : nullptr;
    if (!listener || !listener->bind(&bindError)) {
        delete listener;
        qWarning().noquote() << "OAuthLauncher: loopback bind failed, falling back: " + bindError;
        co_await m_ops.writeState(stateId, fields);
        co_return m_ops.openBrowser(consentAddress(stateId));
    }
    m_listeners.push_back(listener);
    connect(listener, &OAuthReturnListener::closed, this, [this, listener] { drop(listener); });

    const QString verifier = oauth_return::makeVerifier();
    // Only the hash goes into the state document; the verifier itself stays in memory until the
    // completion request.
    fields.insert(QStringLiteral("returnTo"), listener->returnAddress());
    fields.insert(QStringLiteral("verifierHash"), oauth_return::verifierHash(verifier));

    // The listener is checked through a QPointer: the launcher may have closed it meanwhile.
    QPointer<OAuthReturnListener> attempt(listener);
    bool written = false;
    try {
        co_await m_ops.writeState(stateId, fields);
        written = true;
    } catch (...) {
        if (self && attempt)
            drop(attempt);
        throw;
    }
    // The wait for the write may have outlived the launcher or the listener; the browser is then
    // not opened.
    if (!self || !attempt || !written)
        co_return false;

    // The wait starts before the browser opens, because the listener answers 404 to a return that
    // arrives earlier.
    attempt->start(platform, stateId, verifier, m_ops.complete, m_ops.startTimer,
                   std::chrono::duration_cast<std::chrono::milliseconds>(kReturnLifetime));
    bool opened = false;
    try {
        opened = m_ops.openBrowser(consentAddress(stateId));
    } catch (...) {
        drop(attempt);
        throw;
    }
    if (!opened && attempt)
        drop(attempt);
    co_return opened;
}
