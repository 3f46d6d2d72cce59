#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brisko_win32 {

// The Windows process entry around the application: joins the terminal's console (or opens one
// under a debugger), initialises COM for the UI thread (single-threaded apartment), makes every
// top-level window follow the system's light or dark app mode, and hands the command line's
// arguments (UTF-8, without the program path) to `application`. Returns the process exit code:
// 0 after a normal end, 1 when the application could not start its window.
int runHost(const std::function<int(const std::vector<std::string> &arguments)> &application);

// The folder of the running executable (with a trailing backslash): files that ship beside the
// program are found from here, never from the working folder.
std::wstring executableFolder();

} // namespace brisko_win32
