#pragma once

namespace brisko_win32 {

// Joins the console of the terminal that started the program; without one, and only under a
// debugger, opens a console window of its own. A start from the desktop gets no console.
void attachConsole();

// Opens a new console and sends standard output and error to it; does nothing when the
// system refuses a console.
void openDebugConsole();

} // namespace brisko_win32
