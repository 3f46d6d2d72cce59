/*
 * Drives an UpdateController with a scripted installer and a live release document, and checks
 * urgency, install stages, error sentences and the fallback to the browser. A typical test
 * publishes a document through m_ws, builds and starts a controller with makeController, and spins
 * the event loop until the release has been read. The installer's steps are small coroutines
 * plugged into onDownload, onVerify and onApply, so a test can hold, fail or finish a step at a
 * chosen moment. Scripts must therefore be set after makeController, which installs the defaults,
 * and before installUpdate.
 */
#include "src/core/net/safe_url.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/features/update/services/update_messages.h"

#include "tls_fixture.h"
#include "update_test_support.h"
#include "update_workspace.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace test_support;

// Lets the platform column of the browser test travel through QVariant. The macro has to stand at
// global scope, outside the anonymous namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(ReleasePlatform)

namespace {

// Holds a fake step until the test releases it.
class Latch : public QObject {
    Q_OBJECT
signals:
    // The signal has no memory: an emission before heldDownload is waiting on it is lost, so the
    // download must have started first.
    void released();
};

// The arguments are taken by value so that they live in the coroutine frame after the lambda that
// called this has returned. Only the latch is borrowed and must stay alive until it is released.
QCoro::Task<QString> heldDownload(Latch *latch, UpdateInstaller::Progress progress, QString result)
{
    // QCoro tasks run at once up to their first suspension, so 0.5 has already been reported when
    // the call returns to its caller.
    progress(0.5);
    co_await qCoro(latch, &Latch::released);
    progress(1.0);
    co_return result;
}
QCoro::Task<QString> failingDownload(QString sentence)
{
    throw UpdateInstallException(sentence);
    // Never reached, but a co_return is what makes the function a coroutine: the exception is then
    // stored in the task and rises where the task is awaited, not where the function is called.
    co_return QString();
}
QCoro::Task<QString> brokenDownload()
{
    // Deliberately not an UpdateInstallException, so its text must not become the sentence the
    // controller shows.
    throw std::runtime_error("disk full");
    co_return QString();
}
QCoro::Task<> passingVerify() { co_return; }
QCoro::Task<bool> startedApply() { co_return true; }
QCoro::Task<bool> refusedApply()
{
    // The refusal comes as an exception carrying a sentence, not as a false result.
    throw UpdateInstallException(update_messages::cannotStart());
    co_return false;
}

// A SHA-256 digest is 32 bytes, so 64 hex digits. The scripted verify steps never compare it with
// a file, so only its form counts.
const QString kDigest(64, u'a');

// Builds a complete Windows release. The two links differ, so a test can tell from the opened
// address whether the Windows link or the general one was used.
QVariantMap installable(const QString &latest, const QString &minimum = {})
{
    return {{"latestVersion", latest},
            {"minSupportedVersion", minimum},
            {"downloadUrlWindows", "https://dl.example/Brisko-Setup.exe"},
            {"downloadUrl", "https://brisko.example/download"},
            {"sha256Windows", kDigest}};
}

} // namespace

class TestUpdateController : public QObject {
    Q_OBJECT
private:
    // Made anew for each test. The controllers use its services and are locals of the test
    // functions, so they are gone before cleanup resets it.
    std::unique_ptr<UpdateWorkspace> m_ws;
    // Borrowed: the controller made last owns the object, so this pointer is of no use once that
    // controller is destroyed.
    FakeInstaller *m_installer = nullptr;
    QList<QUrl> m_opened;
    // What the scripted browser launcher answers; false plays a browser that could not be opened.
    bool m_launcherAccepts = true;

    std::unique_ptr<UpdateController> makeController(const QString &version = QStringLiteral("2.1.0+7"),
                                                     ReleasePlatform platform = ReleasePlatform::windows)
    {
        auto installer = std::make_unique<FakeInstaller>();
        // Taken before the unique_ptr is moved into the controller, since it is empty afterwards.
        m_installer = installer.get();
        // Fails with a sentence of its own, so a test that downloads without meaning to ends in
        // the failed stage with "not scripted" as a clue.
        m_installer->onDownload = [](QString, UpdateInstaller::Progress, QString version) {
            return failingDownload(QStringLiteral("not scripted ") + version);
        };
        m_installer->onVerify = [](QString, QString) { return passingVerify(); };
        m_installer->onApply = [](QString) { return startedApply(); };
        UpdateController::Options options;
        options.platform = platform;
        options.readVersion = [version] {
            // An empty version argument stands for an application whose version cannot be read.
            if (version.isEmpty())
                throw std::runtime_error("no package");
            return version;
        };
        options.openUrl = [this](const QUrl &url) {
            m_opened.append(url);
            return m_launcherAccepts;
        };
        auto controller = std::make_unique<UpdateController>(m_ws->services, std::move(installer), options);
        controller->start();
        return controller;
    }

    // Runs one installation to its end. The outcome is written into a local of this frame, so the
    // loop must spin until done before the function returns.
    static StepResult<bool> install(UpdateController &controller)
    {
        StepResult<bool> result;
        capture(controller.installUpdate(), &result);
        spinUntil([&] { return result.done; });
        return result;
    }

private slots:
    // Qt calls this before every test function and every data row, so no row sees documents or
    // opened pages of another.
    void init()
    {
        m_ws = std::make_unique<UpdateWorkspace>();
        m_opened.clear();
        m_launcherAccepts = true;
    }
    void cleanup() { m_ws.reset(); }

    void followsTheReleaseDocumentLive()
    {
        auto controller = makeController();
        QVERIFY(spinUntil([&] { return true; }));
        QCOMPARE(controller->appVersion(), QStringLiteral("2.1.0+7"));
        QCOMPARE(controller->urgency(), UpdateUrgency::upToDate); // nothing published
        QVERIFY(!controller->shouldPrompt());

        // The installed 2.1.0+7 is behind 2.2.0, but no minimum is set, so the update is only
        // offered.
        m_ws->publish(installable(QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return controller->urgency() == UpdateUrgency::optional; }));
        QVERIFY(controller->shouldPrompt());
        QVERIFY(controller->canInstallInPlace());

        // Now the minimum 2.2.0 is itself above the installed 2.1.0, which turns the same release
        // into a required one.
        m_ws->publish(installable(QStringLiteral("2.2.0"), QStringLiteral("2.2.0")));
        QVERIFY(spinUntil([&] { return controller->urgency() == UpdateUrgency::required; }));
        // Lowering the minimum lifts the block at once.
        m_ws->publish(installable(QStringLiteral("2.2.0"), QStringLiteral("2.0.0")));
        QVERIFY(spinUntil([&] { return controller->urgency() == UpdateUrgency::optional; }));

        // A malformed document keeps the previous reading.
        QVariantMap broken = installable(QStringLiteral("9.0.0"));
        // A number where text belongs makes the whole document malformed. Its version 9.0.0 would
        // show up at once if any part of it were taken over.
        broken.insert(QStringLiteral("notes"), 42);
        m_ws->publish(broken);
        // There is no change to wait for, so a fixed time is given for a wrong one to arrive.
        QTest::qWait(50);
        QCOMPARE(controller->release()->latestVersion, QStringLiteral("2.2.0"));

        m_ws->withdraw();
        QVERIFY(spinUntil([&] { return !controller->release(); }));
        QCOMPARE(controller->urgency(), UpdateUrgency::upToDate);
    }

    void unreadableVersionNeverPrompts()
    {
        // Against any readable older version this document would force an update; without a
        // version there is nothing to compare it with.
        m_ws->publish(installable(QStringLiteral("9.0.0"), QStringLiteral("9.0.0")));
        auto controller = makeController(QString());
        QTest::qWait(50);
        QVERIFY(!controller->appVersion());
        QVERIFY(!controller->release()); // nothing is watched
        QCOMPARE(controller->urgency(), UpdateUrgency::upToDate);
    }

    void installsThroughItsStages()
    {
        m_ws->publish(installable(QStringLiteral("2.2.0")));
        auto controller = makeController();
        QVERIFY(spinUntil([&] { return controller->release().has_value(); }));
        Latch latch;
        QString downloadedVersion;
        // The lambda only passes on the task and is not a coroutine itself, so its captures need
        // not survive a suspension.
        m_installer->onDownload = [&](QString, UpdateInstaller::Progress progress, QString version) {
            downloadedVersion = version;
            return heldDownload(&latch, progress, QStringLiteral("/tmp/x/Brisko-2.2.0.exe"));
        };
        QString verifiedFile, verifiedDigest, appliedFile;
        m_installer->onVerify = [&](QString file, QString digest) {
            verifiedFile = file;
            verifiedDigest = digest;
            return passingVerify();
        };
        m_installer->onApply = [&](QString file) {
            appliedFile = file;
            return startedApply();
        };
        QList<InstallStage> stages;
        // Connected before the installation starts, or the downloading stage would be missed.
        // Repeats are dropped, so several signals within one stage leave one entry.
        connect(controller.get(), &UpdateController::changed, this, [&] {
            if (stages.isEmpty() || stages.constLast() != controller->stage())
                stages.append(controller->stage());
        });

        // Not awaited: the call returns while the download hangs on the latch, with the stage and
        // the first progress report already in place.
        StepResult<bool> first;
        capture(controller->installUpdate(), &first);
        QCOMPARE(controller->stage(), InstallStage::downloading);
        QCOMPARE(controller->progress(), 0.5);
        // A second press while downloading does nothing.
        const auto second = install(*controller);
        QCOMPARE(second.value, false);
        QCOMPARE(m_installer->downloads, 1);
        // A new snapshot meanwhile does not change the running installation.
        m_ws->publish(installable(QStringLiteral("2.3.0")));
        QVERIFY(spinUntil([&] { return controller->release()->latestVersion == QStringLiteral("2.3.0"); }));

        emit latch.released();
        QVERIFY(spinUntil([&] { return first.done; }));
        QCOMPARE(first.value, true);
        QCOMPARE(downloadedVersion, QStringLiteral("2.2.0"));
        QCOMPARE(verifiedDigest, kDigest);
        QCOMPARE(verifiedFile, appliedFile); // the checked file is the one started
        // Comparing the whole list also proves that no idle or failed stage slipped in between.
        QCOMPARE(stages, (QList<InstallStage>{InstallStage::downloading, InstallStage::verifying, InstallStage::launching}));
        QCOMPARE(controller->stage(), InstallStage::launching); // stays until the window closes
        QCOMPARE(install(*controller).value, false);
        QCOMPARE(m_installer->downloads, 1);
    }

    void failuresShowTheirSentence_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        // Kind 0 throws an exception whose sentence is shown as it is, kind 1 throws a foreign one
        // that gets the general sentence, and kind 2 downloads well but is refused by the apply
        // step.
        QTest::newRow("installer sentence") << 0 << update_messages::endedEarly();
        QTest::newRow("any other error") << 1 << update_messages::notInstalled();
        QTest::newRow("installer did not start") << 2 << update_messages::cannotStart();
    }
    void failuresShowTheirSentence()
    {
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        m_ws->publish(installable(QStringLiteral("2.2.0")));
        auto controller = makeController();
        QVERIFY(spinUntil([&] { return controller->release().has_value(); }));
        m_installer->onDownload = [kind](QString, UpdateInstaller::Progress, QString) {
            if (kind == 0)
                return failingDownload(update_messages::endedEarly());
            if (kind == 1)
                return brokenDownload();
            return heldDownload(nullptr, [](std::optional<double>) {}, QStringLiteral("/x.exe"));
        };
        Latch latch;
        if (kind == 2) {
            m_installer->onDownload = [&latch](QString, UpdateInstaller::Progress p, QString) {
                return heldDownload(&latch, p, QStringLiteral("/x.exe"));
            };
            m_installer->onApply = [](QString) { return refusedApply(); };
            // The timer fires from the event loop, after install has started the download and it
            // waits on the latch. Emitting here directly would be lost and the download would
            // hang.
            QTimer::singleShot(0, &latch, &Latch::released);
        }
        const auto result = install(*controller);
        // The caller sees a plain false, not an exception; the reason is found in the controller's
        // error.
        QCOMPARE(result.value, false);
        QCOMPARE(controller->stage(), InstallStage::failed);
        QCOMPARE(controller->error(), sentence);
        QVERIFY(!controller->progress());

        // Re-publishing the same version keeps the failure; a new version clears it.
        m_ws->publish(installable(QStringLiteral("2.2.0")));
        QTest::qWait(50);
        QCOMPARE(controller->stage(), InstallStage::failed);
        m_ws->publish(installable(QStringLiteral("2.2.1")));
        QVERIFY(spinUntil([&] { return controller->stage() == InstallStage::idle; }));
        QVERIFY(!controller->error());
    }

    void withoutAnInstallableDigestTheBrowserOpens_data()
    {
        QTest::addColumn<QVariantMap>("release");
        QTest::addColumn<ReleasePlatform>("platform");
        QTest::addColumn<QString>("page");
        // Each row lacks one thing: the digest, a link that names an .exe file, or the Windows
        // platform. The last one has a complete Windows entry and must still open the general
        // link.
        QVariantMap noDigest = installable(QStringLiteral("2.2.0"));
        noDigest.remove(QStringLiteral("sha256Windows"));
        QVariantMap webPage = installable(QStringLiteral("2.2.0"));
        webPage.insert(QStringLiteral("downloadUrlWindows"), QStringLiteral("https://brisko.example/windows"));
        QTest::newRow("no digest") << noDigest << ReleasePlatform::windows << "https://dl.example/Brisko-Setup.exe";
        QTest::newRow("a page") << webPage << ReleasePlatform::windows << "https://brisko.example/windows";
        QTest::newRow("not windows") << installable(QStringLiteral("2.2.0")) << ReleasePlatform::other
                                     << "https://brisko.example/download";
    }
    void withoutAnInstallableDigestTheBrowserOpens()
    {
        QFETCH(QVariantMap, release);
        QFETCH(ReleasePlatform, platform);
        QFETCH(QString, page);
        m_ws->publish(release);
        auto controller = makeController(QStringLiteral("2.1.0"), platform);
        QVERIFY(spinUntil([&] { return controller->release().has_value(); }));
        QVERIFY(!controller->canInstallInPlace());
        const auto result = install(*controller);
        QCOMPARE(result.value, false);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(page)});
        QCOMPARE(controller->stage(), InstallStage::idle); // nothing ran, nothing failed
        QCOMPARE(m_installer->downloads, 0);

        // The same release again, but the browser does not open. Only now is it a failure.
        m_launcherAccepts = false;
        QCOMPARE(install(*controller).value, false);
        QCOMPARE(controller->stage(), InstallStage::failed);
        QCOMPARE(controller->error(), update_messages::noDownload());
        QCOMPARE(m_installer->applies, 0);
    }

    void opensPagesThroughTheSafeLauncher()
    {
        QList<QUrl> launched;
        // No openUrl option is set here, so the controller takes its default way to the browser,
        // which ends in this replaced launcher.
        safe_url::setLauncherForTesting([&launched](const QUrl &url) {
            launched.append(url);
            return true;
        });
        UpdateController::Options options;
        options.platform = ReleasePlatform::other;
        options.readVersion = [] { return QStringLiteral("1.0.0"); };
        UpdateController controller(m_ws->services, std::make_unique<FakeInstaller>(), options);
        controller.start();
        m_ws->publish({{"latestVersion", "2.0.0"}, {"downloadUrl", "http://brisko.example/download"}});
        QVERIFY(spinUntil([&] { return controller.release().has_value(); }));
        QVERIFY(!controller.openDownloadPage()); // plain http never reaches the browser
        m_ws->publish({{"latestVersion", "2.0.0"}, {"downloadUrl", "https://brisko.example/download"}});
        // Both documents carry version 2.0.0, so only the link tells that the second one has been
        // read.
        QVERIFY(spinUntil([&] { return controller.release()->downloadUrl == QStringLiteral("https://brisko.example/download"); }));
        QVERIFY(controller.openDownloadPage());
        QCOMPARE(launched, QList<QUrl>{QUrl(QStringLiteral("https://brisko.example/download"))});
        // The launcher is shared by the whole process and the lambda refers to a local list, so it
        // is taken out before that list goes.
        safe_url::setLauncherForTesting({});
    }

    void noReleaseFails()
    {
        auto controller = makeController();
        // Nothing was published, so there is neither a file to install nor a page to open, and the
        // installation ends with a sentence.
        QCOMPARE(install(*controller).value, false);
        QCOMPARE(controller->error(), update_messages::noDownload());
        QVERIFY(!controller->openDownloadPage());
    }

    void destroyedMidDownloadChangesNothing()
    {
        m_ws->publish(installable(QStringLiteral("2.2.0")));
        auto controller = makeController();
        QVERIFY(spinUntil([&] { return controller->release().has_value(); }));
        Latch latch;
        m_installer->onDownload = [&latch](QString, UpdateInstaller::Progress p, QString) {
            return heldDownload(&latch, p, QStringLiteral("/x.exe"));
        };
        StepResult<bool> result;
        capture(controller->installUpdate(), &result);
        // Counting starts after the download has begun, so the signals of a normal start are left
        // out.
        int changes = 0;
        connect(controller.get(), &UpdateController::changed, this, [&] { ++changes; });
        // The latch outlives the controller, so the held download can still be released when its
        // controller is gone. The waiting caller must then get false, not hang.
        controller.reset();
        emit latch.released();
        QVERIFY(spinUntil([&] { return result.done; }));
        QCOMPARE(result.value, false);
        QCOMPARE(changes, 0);
    }
};

// The moc include after it is needed because classes with Q_OBJECT are declared in this source
// file and not in a header.
QTEST_MAIN(TestUpdateController)
#include "test_update_controller.moc"
