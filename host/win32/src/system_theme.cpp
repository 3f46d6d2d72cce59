/*
 * Keeps title bars in step with the user's light or dark app mode. A hook on the calling thread
 * watches messages after the window procedures have handled them; creation, a theme change or a
 * colour change leads it to read the registry value again and pass the result to DWM. The mode is
 * not cached, so each application sees the current setting.
 */
#include "system_theme.h"

#include <dwmapi.h>

#include <cwchar>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace brisko_win32 {
namespace {

// The hook covers a single thread, so each thread keeps its own handle; non-null means already
// installed.
thread_local HHOOK followerHook = nullptr;
int applications = 0;

bool isTopLevel(HWND window)
{
    return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
}

// Runs after each window procedure of this thread has handled a sent message.
LRESULT CALLBACK afterMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto *message = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
        bool follow = false;
        switch (message->message) {
        case WM_CREATE:
            // A result of -1 from WM_CREATE means the window is about to be destroyed, so it is
            // left alone.
            follow = message->lResult != -1;
            break;
        case WM_SETTINGCHANGE:
            // The message may come without a text, so the pointer is tested before it is compared.
            follow = message->lParam
                && std::wcscmp(reinterpret_cast<const wchar_t *>(message->lParam), L"ImmersiveColorSet") == 0;
            break;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            follow = true;
            break;
        default:
            break;
        }
        // This tests whether the optional holds a value, not the flag inside: a switch to light
        // returns false and still counts.
        if (follow && isTopLevel(message->hwnd) && applySystemTheme(message->hwnd))
            ++applications;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

std::optional<bool> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

std::optional<bool> applySystemTheme(HWND window)
{
    const std::optional<bool> light = appsUseLightTheme();
    if (!light)
        return std::nullopt;
    // DWM reads a four-byte BOOL here, so a C++ bool would have the wrong size.
    const BOOL dark = *light ? FALSE : TRUE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
    return !*light;
}

void followSystemTheme()
{
    if (followerHook)
        return;
    followerHook = SetWindowsHookExW(WH_CALLWNDPROCRET, afterMessage, nullptr, GetCurrentThreadId());
}

int themeApplicationsForTesting()
{
    return applications;
}

} // namespace brisko_win32
