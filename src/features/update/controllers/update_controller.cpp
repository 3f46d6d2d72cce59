/*
 * Follows a published release document and carries an update from download to a started installer.
 * start() reads the running version and then listens; each readable snapshot replaces the stored
 * release, from which urgency and the install options are worked out on demand. installUpdate()
 * either hands over to the browser or runs the download, verify and launch stages in a coroutine,
 * reporting through the stage, progress and error fields and changed(). That coroutine can outlive
 * the controller, so it shares a flag that dispose() clears.
 */
#include "src/features/update/controllers/update_controller.h"

#include "src/core/config/build_settings.h"
#include "src/core/firebase/firebase_services.h"
#include "src/features/update/services/update_messages.h"

#include "src/core/net/safe_url.h"

#include "cloud/cloud_error.h"

#include <QDebug>

UpdateController::UpdateController(FirebaseServices &services, QObject *parent)
    : UpdateController(services, std::make_unique<UpdateInstaller>(), Options{}, parent)
{
}

UpdateController::UpdateController(FirebaseServices &services, std::unique_ptr<UpdateInstaller> installer,
                                   Options options, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_installer(std::move(installer))
    , m_options(std::move(options))
{
    // A null installer or an empty callback is replaced here, so later code uses them unchecked.
    if (!m_installer)
        m_installer = std::make_unique<UpdateInstaller>();
    if (!m_options.readVersion)
        m_options.readVersion = [] { return BuildSettings::appVersion(); };
    if (!m_options.openUrl)
        m_options.openUrl = [](const QUrl &url) { return safe_url::launch(url); };
}

UpdateController::~UpdateController()
{
    dispose();
}

void UpdateController::start()
{
    if (m_subscription)
        return;
    // The version is read before subscribing: if that throws, no subscription exists and a later
    // start() can try again.
    try {
        m_appVersion = m_options.readVersion();
    } catch (const std::exception &error) {
        qWarning().noquote() << "UpdateController: could not read package info:" << error.what();
        return;
    }
    m_subscription = m_services.releaseConfig().addSnapshotListener(
        [this](const cloud::DocumentSnapshot &snapshot) { onSnapshot(snapshot); },
        [](const cloud::Error &error) {
            qWarning().noquote() << "UpdateController: release config unreadable:" << error.message();
        });
    emit changed();
}

// The flag is cleared before cancel(), so an install that resumes because of the cancel already
// finds it false and leaves the members alone.
void UpdateController::dispose()
{
    *m_alive = false;
    m_subscription.reset();
    m_installer->cancel();
}

void UpdateController::onSnapshot(const cloud::DocumentSnapshot &snapshot)
{
    std::optional<AppRelease> next;
    try {
        next = AppRelease::fromDoc(snapshot);
    } catch (const AppReleaseFormatError &error) {
        qWarning().noquote() << "UpdateController: release config unreadable:" << error.what();
        return; // the previous reading and stage stay
    }
    const auto versionOf = [](const std::optional<AppRelease> &r) { return r ? std::optional(r->latestVersion) : std::nullopt; };
    // Only the version counts: from no release to 1.4.0 is a change, while 1.4.0 with a new
    // address is not and leaves a failed stage as it is.
    const bool versionChanged = versionOf(next) != versionOf(m_release);
    m_release = std::move(next);
    if (versionChanged && m_stage == InstallStage::failed) {
        // A newly published version gets a fresh start.
        m_stage = InstallStage::idle;
        m_error.reset();
        m_progress.reset();
    }
    emit changed();
}

UpdateUrgency UpdateController::urgency() const
{
    // Until both versions are known there is nothing to compare, so no update is urged.
    if (!m_release || !m_appVersion)
        return UpdateUrgency::upToDate;
    return m_release->urgencyFor(*m_appVersion);
}

bool UpdateController::installsAutomatically() const
{
    return m_release && m_release->installsAutomatically(m_options.platform);
}

bool UpdateController::canInstallInPlace() const
{
    return m_release && m_release->canInstallInPlace(m_options.platform);
}

bool UpdateController::installing() const
{
    return m_stage == InstallStage::downloading || m_stage == InstallStage::verifying
        || m_stage == InstallStage::launching;
}

// Returns true only when the installer was started; opening the download page gives false as well.
// Nothing is awaited between the installing() check and the change of stage, so a second call
// during a run is turned away.
QCoro::Task<bool> UpdateController::installUpdate()
{
    if (installing())
        co_return false;
    if (!m_release) {
        fail(update_messages::noDownload());
        co_return false;
    }
    const std::optional<UpdatePayload> payload = m_release->installPayload(m_options.platform);
    if (!payload) {
        // A page, an archive, or an installer without a published digest: the browser's road.
        if (!openDownloadPage())
            fail(update_messages::noDownload());
        co_return false;
    }
    m_stage = InstallStage::downloading;
    m_progress = 0.0;
    m_error.reset();
    emit changed();
    // Payload and version as they were now: a new snapshot does not change a running install.
    const bool started = co_await runInstallation(*payload, m_release->latestVersion);
    co_return started;
}

// The parameters are taken by value so that they live in the coroutine's own frame across each
// suspension.
QCoro::Task<bool> UpdateController::runInstallation(UpdatePayload payload, QString version)
{
    const std::shared_ptr<bool> alive = m_alive;
    UpdateInstaller &installer = *m_installer;
    try {
        auto onProgress = [this, alive](std::optional<double> fraction) {
            if (!*alive)
                return;
            m_progress = fraction;
            emit changed();
        };
        QCoro::Task<QString> downloading = installer.download(payload.url, payload.format, onProgress, version);
        const QString file = co_await std::move(downloading);
        // The controller may have been destroyed during the wait, so the flag is checked before
        // any member is touched; the same holds after each later wait and in the handlers.
        if (!*alive)
            co_return false;

        m_stage = InstallStage::verifying;
        m_progress.reset();
        emit changed();
        // verify() yields no value, so a refusal arrives as an exception, which skips apply().
        QCoro::Task<> verifying = installer.verify(file, payload.sha256);
        co_await std::move(verifying);
        if (!*alive)
            co_return false;

        m_stage = InstallStage::launching;
        emit changed();
        QCoro::Task<bool> applying = installer.apply(file, payload.format);
        const bool started = co_await std::move(applying);
        if (!*alive)
            co_return false;
        // After a successful start the stage stays at launching, so installing() remains true and
        // further calls return false.
        if (!started)
            fail(update_messages::cannotStart());
        co_return started;
    } catch (const UpdateInstallException &error) {
        if (!*alive)
            co_return false;
        fail(error.message());
    } catch (const std::exception &error) {
        if (!*alive)
            co_return false;
        qWarning().noquote() << "UpdateController: install failed:" << error.what();
        // The exception's own text goes to the log only; the user gets a general sentence.
        fail(update_messages::notInstalled());
    }
    co_return false;
}

bool UpdateController::openDownloadPage()
{
    if (!m_release)
        return false;
    const std::optional<QString> address = m_release->downloadUrlForPlatform(m_options.platform);
    if (!address)
        return false;
    // Strict mode rejects a malformed address instead of repairing it.
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    try {
        return m_options.openUrl(url);
    } catch (const std::exception &error) {
        qWarning().noquote() << "UpdateController: could not open " + *address + QStringLiteral(":") << error.what();
        return false;
    }
}

// The release is kept, and failed does not count as installing, so installUpdate() can be called
// again.
void UpdateController::fail(const QString &sentence)
{
    m_stage = InstallStage::failed;
    m_error = sentence;
    m_progress.reset();
    emit changed();
}
