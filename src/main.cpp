#include "src/main.h"

#include "src/app/brisko_app.h"
#include "src/app/embedded_cloud_app.h"
#include "src/core/analytics/analytics.h"
#include "src/core/config/build_settings.h"
#include "src/core/firebase/cloud_app.h"
#include "src/core/platform/process_memory.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/observability/observability.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/core/platform/desktop_window.h"
#include "src/core/platform/hold_watch.h"
#include "src/core/platform/session_bus.h"
#include "src/core/platform/single_instance.h"
#include "src/core/platform/startup_trace.h"

#include "cloud/app_check.h"
#include "cloud/auth.h"
#include "cloud/cloud_error.h"

#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// How long a start waits for its workspace to be let go by a program that is closing: that one
// may still finish the work owed when its window closed (at most 10 seconds) and its teardown.
constexpr auto kWaitForClosing = 20s;
// How long a start waits for the running program to answer, each time it asks.
constexpr int kAskTimeoutMs = 1000;
// How long a start that the running program answered "shown" watches the workspace before it
// ends: a window closed right after it answered lets the workspace go, and this start opens it.
constexpr auto kWatchAfterShown = 2s;

struct Process {
    std::unique_ptr<EmbeddedCloudApp> cloud;
    std::unique_ptr<BriskoApp> root;
    // Answers later starts on the same workspace by bringing this window forward.
    std::unique_ptr<InstanceListener> instances;
};

// Why the program cannot start, where the user sees it: a start from the desktop has no
// terminal. The program ends with code 1 once it is read.
void showStartError(const cloud::Error &error)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Brisko"),
                                QStringLiteral("Brisko cannot open its workspace."), QMessageBox::Ok);
    box->setInformativeText(error.message());
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { QCoreApplication::exit(1); });
    box->show();
    box->raise();
    box->activateWindow();
}

// Starts listening for later starts on the workspace this process has open.
void listenForLaterStarts(Process &process, const QString &workspace)
{
    process.instances = std::make_unique<InstanceListener>();
    if (!process.instances->listen(single_instance::socketName(workspace))) {
        qWarning("A second start of Brisko on this workspace cannot reach this one.");
        return;
    }
    QObject::connect(process.instances.get(), &InstanceListener::showRequested, [] {
        // Not before the window is first shown: start-up shows it when it is ready.
        if (const QWidget *window = DesktopWindow::window(); window && window->isVisible())
            DesktopWindow::bringToFront();
    });
    // Once the window has closed, a later start is told to wait for the workspace instead.
    InstanceListener *listener = process.instances.get();
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, listener, &InstanceListener::setClosing);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, listener, &InstanceListener::setClosing);
}

#ifdef Q_OS_UNIX
int terminateSignalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminateSignalPipe[1], &byte, 1);
    std::signal(SIGTERM, SIG_DFL); // a second one ends the program at once
}
#endif

// A request to end (the session ending, `kill`) closes the window as its close button does: the
// work owed is finished and the workspace let go in order, so a start that follows opens it.
void closeOnTerminateSignal()
{
#ifdef Q_OS_UNIX
    if (::pipe2(terminateSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminateSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char byte = 0;
        while (::read(terminateSignalPipe[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        if (QWidget *window = DesktopWindow::window(); window && window->isVisible())
            window->close();
        else
            QCoreApplication::quit();
    });
    std::signal(SIGTERM, onTerminateSignal);
#endif
}

QCoro::Task<std::optional<QString>> signedInIdToken(cloud::Auth *auth)
{
    if (!auth->currentUser())
        co_return std::nullopt;
    co_return co_await auth->idToken(false);
}

QCoro::Task<std::optional<QString>> attestationToken(cloud::AppCheck *appCheck)
{
    co_return co_await appCheck->token(false);
}

// Gives the functions platform the signed-in user's token and the attestation token.
void connectTokens(HttpFunctionsPlatform &functions, CloudApp &cloud)
{
    cloud::Auth *auth = &cloud.auth();
    cloud::AppCheck *appCheck = &cloud.appCheck();
    functions.setProjectId(BuildSettings::cloudOptions().projectId);
    functions.setRegion(cloud.functionsRegion());
    functions.setIdTokenSource([auth] { return signedInIdToken(auth); });
    functions.setAppCheckTokenSource([appCheck] { return attestationToken(appCheck); });
}

// The last steps: the window, then the root view.
QCoro::Task<> showRoot(Process &process)
{
    CloudApp &cloud = *process.cloud;
    BundledFonts::registerAll(AppPaths::dataDir());
    startup_trace::mark("fonts registered");
    process.root = std::make_unique<BriskoApp>(cloud.auth(), cloud.firestore(),
                                               *HttpFunctionsPlatform::instance());
    startup_trace::mark("root built");
    DesktopWindow::setWindow(process.root.get());
    // The page is in place before the window shows, so its first frame is never empty.
    process.root->start();
    startup_trace::mark("first page built");
    try {
        DesktopWindow::initialise();
    } catch (const DesktopWindowError &) {
        co_return;
    }
    startup_trace::mark("window shown");
    startup_trace::markWhenVisible(process.root.get());
}

QCoro::Task<> startUp(Process &process)
{
    // The accessibility bridge has looked for the message bus by now.
    session_bus::restoreEnvironment();
    // 2. Our own HTTPS transport carries every server function.
    HttpFunctionsPlatform::installIfNeeded();
    startup_trace::mark("event loop running");

    // 3. The default cloud application: the embedded workspace and its local server.
    const QString workspace = CloudApp::defaultWorkspaceFolder();
    // Started again on a workspace that is open: the running window comes forward instead. A
    // program that is closing, or does not answer, is waited for until it lets the workspace go.
    const QDeadlineTimer patience(kWaitForClosing);
    bool handedOver = false;
    QDeadlineTimer watch;
    while (!process.cloud) {
        std::optional<cloud::Error> failure;
        try {
            process.cloud = openEmbeddedCloudApp(workspace);
            break;
        } catch (const cloud::Error &error) {
            failure = error;
        }
        if (failure->code() == QLatin1String("workspace-in-use")) {
            if (!handedOver || watch.hasExpired()) {
                if (single_instance::askToShow(single_instance::socketName(workspace), kAskTimeoutMs)
                    == single_instance::Answer::Shown) {
                    // Shown twice, a moment apart: that window is the one.
                    if (handedOver) {
                        QCoreApplication::exit(0);
                        co_return;
                    }
                    // It may have been closed just after: the workspace is watched a moment.
                    handedOver = true;
                    watch.setRemainingTime(kWatchAfterShown);
                } else {
                    handedOver = false; // closing, or no answer: wait for the workspace
                }
            }
            if (!patience.hasExpired()) {
                co_await QCoro::sleepFor(100ms);
                continue;
            }
        }
        std::fprintf(stderr, "Brisko cannot open its workspace: %s\n", qPrintable(failure->message()));
        showStartError(*failure);
        co_return;
    }
    listenForLaterStarts(process, workspace);
    CloudApp &cloud = *process.cloud;
    connectTokens(*HttpFunctionsPlatform::instance(), cloud);
    startup_trace::mark("workspace and server open");

    // 4. Analytics (catches its own failures).
    co_await Analytics::init(*HttpFunctionsPlatform::instance());
    startup_trace::mark("analytics ready");

    // 5. Attestation, error hooks, then the window and the root.
    // Named first: g++ 12 destroys a lambda built inside a co_await expression twice.
    std::function<QCoro::Task<>()> show = [&process] { return showRoot(process); };
    co_await Observability::bootstrap(&cloud.appCheck(), std::move(show));
}

// Work still owed when the window closes (a chat deleted a moment ago) is carried out while the
// workspace and its server still run, for at most 10 seconds.
void finishBeforeQuit(Process &process)
{
    if (!process.root)
        return;
    struct Wait {
        QEventLoop loop;
        bool done = false;
    };
    // Shared with the task: after a time-out it may still end later, during the teardown.
    auto wait = std::make_shared<Wait>();
    auto finish = [](BriskoApp *root, std::shared_ptr<Wait> wait) -> QCoro::Task<> {
        co_await root->finishBeforeQuit();
        wait->done = true;
        wait->loop.quit();
    };
    QCoro::Task<> task = finish(process.root.get(), wait);
    if (!wait->done) {
        QTimer::singleShot(10'000, &wait->loop, &QEventLoop::quit);
        wait->loop.exec();
    }
}

} // namespace

int briskoMain(int argc, char **argv)
{
    process_memory::returnLargeBlocksToSystem();
    // Only `--startup-trace` (the phases of start-up on the error stream) changes anything; the
    // toolkit sees only the program name.
    bool trace = false;
    for (int i = 1; i < argc; ++i)
        trace |= std::string_view(argv[i]) == "--startup-trace";
    startup_trace::begin(trace);
    startup_trace::mark("main");
    // The toolkit takes the first thread that touches it for its main thread: this one says so
    // before the workers below start, or the application object would warn that it was "not
    // created in the main() thread" and the toolkit's main-thread checks would be wrong.
    QThread::currentThread();
    BundledFonts::prepareInBackground();
    // The workspace's database is opened on a worker while the toolkit starts; the first turn of
    // the event loop takes it over (or reports why it could not be opened).
    try {
        prepareEmbeddedCloudApp(CloudApp::defaultWorkspaceFolder());
    } catch (const cloud::Error &) {
        // said again, and reported, when the workspace is opened
    }
    // Before the toolkit's accessibility bridge looks for the desktop's message bus.
    session_bus::skipDoomedAutolaunch();
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};

    BriskoApplication app(qtArgc, qtArgv);
    startup_trace::mark("application object");
    hold_watch::installFromEnvironment();
    QApplication::setApplicationName(QStringLiteral("Brisko"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brisko"));
    QApplication::setApplicationVersion(BuildSettings::appVersion());
    // Registered on a worker during the event loop's first turn and the workspace's opening;
    // the root view waits for them before it sets any text.
    BundledFonts::registerInBackground(AppPaths::dataDir());

    Process process;
    closeOnTerminateSignal();
    QTimer::singleShot(0, &app, [&process] { startUp(process); });
    const int code = app.exec();
    if (process.instances)
        process.instances->setClosing();
    // The fonts' worker is done before the toolkit goes, however early the loop ended.
    BundledFonts::registerAll(AppPaths::dataDir());
    finishBeforeQuit(process);
    process.root.reset();
    process.cloud.reset();
    // Only once the workspace is let go: until then a later start hears that this one is closing
    // (or nothing, while no event loop runs) and waits, instead of finding no one and giving up.
    process.instances.reset();
    return code;
}
