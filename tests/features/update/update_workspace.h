/*
 * Gives an update test control over both sides of an update: the release that is published and the
 * installer that acts on it. The release document is set or removed through the services' release
 * config, on top of a database in a temporary directory. The installer counts each call and hands
 * it to a function the test has assigned, so one run can succeed, fail or wait at the step the
 * test picks.
 */
#pragma once

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/update/services/update_installer.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace test_support {

// An embedded workspace whose release document the test publishes, as the publisher would.
struct UpdateWorkspace {
    // Members are built in this order: the directory has to exist before the database opens in it,
    // and services is made from the three members before it. Destruction runs backwards, so the
    // directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> firestore = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("db")));
    std::unique_ptr<cloud::EmbeddedAuth> auth = std::make_unique<cloud::EmbeddedAuth>(dir.path());
    HttpFunctionsPlatform functions;
    FirebaseServices services{*auth, *firestore, functions};

    void publish(const QVariantMap &release) { services.releaseConfig().setNow(release); }
    void withdraw() { services.releaseConfig().removeNow(); }
};

// An installer whose steps the test scripts: each step is a function of the test's.
class FakeInstaller : public UpdateInstaller {
public:
    // Assign each function a run will reach: calling an empty std::function throws
    // std::bad_function_call. The install format is not passed on to them.
    std::function<QCoro::Task<QString>(QString url, Progress progress, QString version)> onDownload;
    std::function<QCoro::Task<>(QString file, QString digest)> onVerify;
    std::function<QCoro::Task<bool>(QString file)> onApply;
    int downloads = 0, verifies = 0, applies = 0;

    QCoro::Task<QString> download(QString url, InstallFormat, Progress progress, QString version) override
    {
        ++downloads;
        return onDownload(url, progress, version);
    }
    QCoro::Task<> verify(QString file, QString digest) override
    {
        ++verifies;
        return onVerify(file, digest);
    }
    QCoro::Task<bool> apply(QString file, InstallFormat) override
    {
        ++applies;
        return onApply(file);
    }
};

} // namespace test_support
