// What the window's keyboard guard (focus_handover::guardWindow) costs as the keyboard moves: a
// window of 60 cards of 20 buttons each (1 200 Tab stops, about what a campaign page with its
// rail, dock and table shows), the keyboard moved from button to button by code as Tab would.
// The figure is the time of one move, the guard's share included; `bare` is the same window
// without the guard, the baseline of the same minute.
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "src/widgets/ds/focus_handover.h"

namespace {

struct CardsWindow {
    QWidget window;
    QList<QPushButton *> buttons;

    explicit CardsWindow(bool guarded)
    {
        auto *column = new QVBoxLayout(&window);
        for (int card = 0; card < 60; ++card) {
            auto *box = new QWidget(&window);
            auto *row = new QHBoxLayout(box);
            for (int b = 0; b < 20; ++b) {
                auto *button = new QPushButton(QString::number(b), box);
                button->setFocusPolicy(Qt::StrongFocus);
                row->addWidget(button);
                buttons << button;
            }
            column->addWidget(box);
        }
        if (guarded)
            focus_handover::guardWindow(&window);
        window.resize(1280, 820);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
};

void BM_FocusMoves(benchmark::State &state)
{
    CardsWindow w(state.range(0) != 0);
    qsizetype i = 0;
    for (auto _ : state) {
        w.buttons.at(i % w.buttons.size())->setFocus(Qt::TabFocusReason);
        ++i;
        // The guard's turns after each move, as the event loop runs them.
        QApplication::processEvents();
    }
    state.SetLabel(state.range(0) ? "guarded" : "bare");
}
BENCHMARK(BM_FocusMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
