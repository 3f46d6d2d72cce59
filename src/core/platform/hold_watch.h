#pragma once

// A watch on the window's thread for holds a person can feel, for walks through the program and
// for measuring it in its own path: with BRISKO_HOLD_WATCH=<ms> in the environment, every stretch
// of at least that many milliseconds in which the thread's event loop did not come round is
// written to the error stream with the input that came last before it, e.g.
//   [hold] 87 ms (own 30, waiting for a processor 50, asleep 7), 312 ms after KeyPress to ShellBody "" (Ctrl+2)
// (the split where the system tells it: the thread's own work, waiting for a processor on a busy
// machine, and asleep, e.g. on a lock, a worker or the display server's answer)
// Nothing runs without the variable.
namespace hold_watch {

// Starts the watch when the variable asks for it; call once the application object exists.
void installFromEnvironment();

} // namespace hold_watch
