/*
 * Gives the process somewhere to print: the console of its parent when it can join one, otherwise
 * a new window when a debugger is present.
 */
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace brisko_win32 {

void attachConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();
}

void openDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        return;
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // Unbuffered, so that text appears at once and is not lost if the process stops abruptly.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace brisko_win32
