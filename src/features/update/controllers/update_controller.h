#pragma once

#include "src/features/update/models/app_release.h"
#include "src/features/update/services/update_installer.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class FirebaseServices;

enum class InstallStage { idle, downloading, verifying, launching, failed };

// The application's one source of truth about updates: the running version, the live release
// document, how urgent an update is, and an installation run through its stages (download,
// verification, hand-off to the installer) with progress and a sentence after a failure.
// Created and started once by the root view; lives as long as the process.
class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The running package's version; may throw when it cannot be read. Empty: the build's.
        std::function<QString()> readVersion;
        ReleasePlatform platform = currentReleasePlatform();
        // Opens an address in the browser; false when refused. Empty: the shared safe launcher.
        std::function<bool(const QUrl &)> openUrl;
    };

    explicit UpdateController(FirebaseServices &services, QObject *parent = nullptr);
    UpdateController(FirebaseServices &services, std::unique_ptr<UpdateInstaller> installer, Options options,
                     QObject *parent = nullptr);
    ~UpdateController() override;

    // Reads the running version and starts following the release document. Once.
    void start();
    // Stops following the document and ends a running download.
    void dispose();

    const std::optional<QString> &appVersion() const { return m_appVersion; }
    const std::optional<AppRelease> &release() const { return m_release; }
    InstallStage stage() const { return m_stage; }
    std::optional<double> progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }

    UpdateUrgency urgency() const;
    bool shouldPrompt() const { return urgency() != UpdateUrgency::upToDate; }
    bool installsAutomatically() const;
    bool canInstallInPlace() const;
    bool installing() const;

    // True only once the installer runs. Without an installable, checked payload it opens the
    // download page instead and returns false.
    QCoro::Task<bool> installUpdate();
    // True when the browser took the release's download page.
    bool openDownloadPage();

signals:
    void changed();

private:
    void onSnapshot(const cloud::DocumentSnapshot &snapshot);
    void fail(const QString &sentence);
    QCoro::Task<bool> runInstallation(UpdatePayload payload, QString version);

    FirebaseServices &m_services;
    std::unique_ptr<UpdateInstaller> m_installer;
    Options m_options;
    std::optional<cloud::ListenerRegistration> m_subscription;
    std::optional<QString> m_appVersion;
    std::optional<AppRelease> m_release;
    InstallStage m_stage = InstallStage::idle;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    // Read by installation steps that resume after this controller may have gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
