// Start-up to the painted login screen, and to the painted shell after sign-in, with the
// resident memory at each. The first build in a process (fonts, theme, style) is reported apart
// as first_ms; the timed iterations are the repeat cost.
#include "bench/bench_support.h"
#include "tests/features/accounts/sign_in/sign_in_fixture.h"

#include "src/app/routes/auth_gate.h"
#include "src/app/shell/app_shell.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

// Builds the gate and waits until `ready` holds, then paints it once offscreen.
template <typename Ready>
void buildAndPaint(SignInFixture &f, Ready ready)
{
    AuthGate gate(f.context);
    gate.resize(1280, 820);
    gate.show();
    while (!ready(gate))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(gate.grab());
}

bool showsLogin(const AuthGate &gate)
{
    return qobject_cast<LoginScreen *>(gate.page()) != nullptr;
}

bool showsShell(const AuthGate &gate)
{
    return gate.shell() != nullptr;
}

template <typename Ready>
void run(benchmark::State &state, SignInFixture &f, Ready ready)
{
    QElapsedTimer first;
    first.start();
    buildAndPaint(f, ready);
    state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    state.counters["rss_mb"] = bench::residentMb();
    for (auto _ : state)
        buildAndPaint(f, ready);
    state.counters["rss_after_mb"] = bench::residentMb();
}

void BM_LoginScreenPainted(benchmark::State &state)
{
    SignInFixture f;
    run(state, f, showsLogin);
}
BENCHMARK(BM_LoginScreenPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShellPaintedAfterSignIn(benchmark::State &state)
{
    SignInFixture f;
    const cloud::User user = f.workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    QCoro::waitFor(f.organisationService.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
    run(state, f, showsShell);
}
BENCHMARK(BM_ShellPaintedAfterSignIn)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
