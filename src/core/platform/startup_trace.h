#pragma once

class QWidget;

// The phases of start-up, printed to the error stream when the program runs with
// `--startup-trace`: each line is "startup <phase> <ms since main> ms, <resident MB> MB, <CPU ms>
// ms CPU, <n> page faults" (processor time and page faults of every thread since the process
// started, loading included: the faults do not depend on how busy the machine is, and each
// costs time), and the last one, "visible", comes when the window is first exposed on the
// display. Off, every call costs one test of a flag.
namespace startup_trace {

// Starts the clock (call first thing in main()) and turns the trace on when asked.
void begin(bool enabled);
bool enabled();
// One line for a phase that has just ended.
void mark(const char *phase);
// Prints "visible" when `window` (already shown, so its native window exists) is first exposed,
// then stops watching.
void markWhenVisible(QWidget *window);

// The resident memory of this process in megabytes (0 where the system does not say).
double residentMegabytes();
// The processor time this process has used so far, in milliseconds (0 where the system does not say).
double processorMilliseconds();

} // namespace startup_trace
