/*
 * Wraps the application callback in the Windows setup and teardown of the process, and finds the
 * folder the program runs from. The callback runs on the calling thread, after the theme hook is
 * installed and before COM is closed.
 */
#include "host_entry.h"

#include "console.h"
#include "system_theme.h"
#include "utf8_arguments.h"

#include <windows.h>
#include <objbase.h>

#include <iostream>

namespace brisko_win32 {

int runHost(const std::function<int(const std::vector<std::string> &arguments)> &application)
{
    attachConsole();
    std::ios::sync_with_stdio();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    followSystemTheme();
    const int code = application(entrypointArguments(GetCommandLineW()));
    CoUninitialize();
    return code == 0 ? 0 : 1;
}

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // A length equal to the buffer size means the path was cut off, so the next try has twice
        // the room.
        path.resize(path.size() * 2);
    }
    // The last separator is kept; without one, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

} // namespace brisko_win32
