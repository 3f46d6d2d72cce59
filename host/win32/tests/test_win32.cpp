// Tests of the Win32 layer, run under wine on Linux (or on Windows itself). A small runner of
// its own: the layer has no Qt, so neither do its tests.

#include "host_entry.h"
#include "system_theme.h"
#include "utf8_arguments.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Failed checks add up here instead of ending the run; wmain turns the total into the exit code.
int failures = 0;
// Checks that could not run here (no display for a window): the run reports itself skipped.
int skipped = 0;
constexpr int kSkipExitCode = 77; // the test's SKIP_RETURN_CODE

// The do/while wrapper makes the macro a single statement, so it can stand in an if without
// braces. A failed check does not leave the function, so later lines must cope with the failure
// themselves.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);                      \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

// Each item is quoted, so that an empty argument remains visible in the failure message.
std::string show(const std::vector<std::string> &list)
{
    std::string text = "[";
    for (const std::string &item : list)
        text += "\"" + item + "\" ";
    return text + "]";
}

void argumentsFollowTheWindowsRules()
{
    struct Case {
        const wchar_t *line;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {L"Brisko.exe", {}},
        {L"Brisko.exe a \"\u00fc b\"", {"a", "\xc3\xbc b"}},
        {L"\"C:\\Program Files\\Brisko\\Brisko.exe\" --x", {"--x"}},
        {L"Brisko.exe \"a \\\"quoted\\\" word\"", {"a \"quoted\" word"}},
        {L"Brisko.exe C:\\path\\ \"C:\\dir\\\\\" x", {"C:\\path\\", "C:\\dir\\", "x"}},
        {L"Brisko.exe a\\\\\\\"b", {"a\\\"b"}},
        {L"Brisko.exe \"\" next", {"", "next"}},
        {L"Brisko.exe \U0001F600 \u00e9t\u00e9", {"\xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> actual = brisko_win32::entrypointArguments(c.line);
        if (actual != c.expected) {
            std::printf("FAIL arguments of %ls: got %s, want %s\n", c.line, show(actual).c_str(), show(c.expected).c_str());
            ++failures;
        }
    }
    // No command line at all must give an empty list, not a crash.
    CHECK(brisko_win32::entrypointArguments(nullptr).empty());

    // An unpaired surrogate turns its own argument empty; the others stay.
    const wchar_t lone[] = {L'B', L' ', L'a', L' ', 0xD800, L'x', L' ', L'c', 0};
    const std::vector<std::string> mixed = brisko_win32::entrypointArguments(lone);
    CHECK((mixed == std::vector<std::string>{"a", "", "c"}));
}

void toUtf8Table()
{
    CHECK(brisko_win32::toUtf8(nullptr).empty());
    CHECK(brisko_win32::toUtf8(L"").empty());
    CHECK(brisko_win32::toUtf8(L"plain") == "plain");
    CHECK(brisko_win32::toUtf8(L"\u00fc b") == "\xc3\xbc b");
    // The two halves of one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four
    // bytes in UTF-8.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    CHECK(brisko_win32::toUtf8(pair) == "\xf0\x9f\x98\x80");
    // Half a pair makes the whole text empty, including the valid letter beside it; the next case
    // has the other half in front.
    const wchar_t loneHigh[] = {L'a', 0xD83D, 0};
    CHECK(brisko_win32::toUtf8(loneHigh).empty());
    const wchar_t loneLow[] = {0xDE00, L'a', 0};
    CHECK(brisko_win32::toUtf8(loneLow).empty());
}

// The executable carries icon group 101, the version block and the manifest.
void resourcesArePresent()
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC iconGroup = FindResourceW(self, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    CHECK(iconGroup != nullptr);
    if (iconGroup) {
        // GRPICONDIR: reserved, type 1, then the number of images.
        const auto *dir = static_cast<const WORD *>(LockResource(LoadResource(self, iconGroup)));
        CHECK(dir && dir[1] == 1 && dir[2] == 7);
    }
    // Finding the group shows only that the directory exists; loading it at 32 by 32 also makes
    // the system pick an image and decode it.
    CHECK(LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0) != nullptr);

    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    CHECK(manifest != nullptr);
    if (manifest) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(self, manifest)));
        // Resource data carries no terminator, so the string is built with the size the resource
        // reports.
        const std::string xml(text, SizeofResource(self, manifest));
        CHECK(xml.find("level=\"asInvoker\"") != std::string::npos);
        CHECK(xml.find("PerMonitorV2") != std::string::npos);
        CHECK(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    // The version block is read back from the executable's file on disk, hence the path of the
    // running module. The size found here must match the buffer given to the next call.
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    CHECK(size > 0);
    std::vector<char> block(size);
    CHECK(GetFileVersionInfoW(path, 0, size, block.data()));
    // Looks up one text of the version block. The returned pointer leads into the block, which
    // therefore has to outlive the lookup; converting to UTF-8 makes a copy. A missing name gives
    // an empty string, so the comparison below reports it as a failure.
    const auto value = [&](const wchar_t *name) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        wchar_t *text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void **>(&text), &length) || !text)
            return std::string();
        return brisko_win32::toUtf8(text);
    };
    CHECK(value(L"ProductName") == "Brisko");
    CHECK(value(L"FileDescription") == "Brisko");
    CHECK(value(L"CompanyName") == "Brisko Ltd");
    CHECK(value(L"InternalName") == "brisko_v2");
    CHECK(value(L"OriginalFilename") == "brisko_v2.exe");
    CHECK(value(L"FileVersion") == BRISKO_FULL_VERSION);
    CHECK(value(L"ProductVersion") == BRISKO_FULL_VERSION);
}

// Writes the real registry value of the account that runs the tests: 0 for dark, 1 for light. The
// key is created if it does not exist, as may be the case in a fresh wine prefix. Nothing is
// broadcast, so the test sends the change messages itself.
bool setAppMode(DWORD light)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&light),
                                   sizeof(light)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void removeAppMode()
{
    // Deletes the value alone and leaves the key; a value that is already absent is no problem, as
    // the result is not looked at.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
}

// Walks one window through dark, light and no setting, counting how often the hook sets a title
// bar. The order matters: each count builds on the one before it.
void titleBarFollowsTheAppMode()
{
    removeAppMode();
    // Starting without the value tests the "cannot be read" answer, whatever the account had
    // before.
    CHECK(!brisko_win32::appsUseLightTheme().has_value());

    CHECK(setAppMode(0));
    // An optional without a value is not equal to false, so this fails both for light and for an
    // unreadable setting.
    CHECK(brisko_win32::appsUseLightTheme() == false);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BriskoWin32Test";
    RegisterClassW(&windowClass);
    // The hook has to be in place before the window is created, or its WM_CREATE would be missed.
    brisko_win32::followSystemTheme();
    // The counter is never reset, so the checks compare with a reading taken here.
    const int before = brisko_win32::themeApplicationsForTesting();
    HWND window = CreateWindowExW(0, L"BriskoWin32Test", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window) {
        std::printf("SKIP title bar: no window without a display\n");
        // The rest of this function needs the window; wmain reports the skip unless some check has
        // failed.
        ++skipped;
        return;
    }
    // The result is the dark flag, the opposite of the stored value: 0 gives true. This direct
    // call does not raise the counter, which only the hook does.
    CHECK(brisko_win32::applySystemTheme(window) == true);
    // Set at creation (the system may also send a colourisation message while creating it).
    const int created = brisko_win32::themeApplicationsForTesting();
    CHECK(created > before);

    // The user switches to light: the setting-change message updates the title bar.
    CHECK(setAppMode(1));
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    // SendMessageW returns after the window procedure and the hook have run, so the count can be
    // checked without a message loop.
    CHECK(brisko_win32::themeApplicationsForTesting() == created + 1);
    // Other setting changes are not about the app mode.
    SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
    CHECK(brisko_win32::themeApplicationsForTesting() == created + 1);
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    CHECK(brisko_win32::themeApplicationsForTesting() == created + 2);
    CHECK(brisko_win32::applySystemTheme(window) == false);

    // A child window is not a title bar.
    HWND child = CreateWindowExW(0, L"BriskoWin32Test", L"c", WS_CHILD, 0, 0, 10, 10, window, nullptr, windowClass.hInstance, nullptr);
    CHECK(child != nullptr);
    // The child's WM_CREATE reached the hook as well, but its WS_CHILD style keeps it from being
    // counted.
    CHECK(brisko_win32::themeApplicationsForTesting() == created + 2);

    // Without the setting, nothing changes.
    removeAppMode();
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // The message is one the hook reacts to, yet with no mode to read nothing is applied and the
    // count stays.
    CHECK(brisko_win32::themeApplicationsForTesting() == created + 2);
    DestroyWindow(window);
}

void hostRunsTheApplication()
{
    // The placeholder shows that the callback really ran: if it had not, the list would not be
    // empty.
    std::vector<std::string> received{"untouched"};
    const int ok = brisko_win32::runHost([&](const std::vector<std::string> &arguments) {
        received = arguments;
        return 0;
    });
    CHECK(ok == 0);
    CHECK(received.empty()); // the test runs without arguments; the program path is never one
    // Every result other than 0 is folded into exit code 1, so 3 does not come through. Running
    // the host a second time also shows that it can be entered again on the same thread.
    CHECK(brisko_win32::runHost([](const std::vector<std::string> &) { return 3; }) == 1);

    const std::wstring folder = brisko_win32::executableFolder();
    CHECK(!folder.empty() && folder.back() == L'\\');
    // Files beside the program are found from its own folder, whatever the working folder is.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(L"C:\\");
    // The working folder is moved away and then put back, so that the check leaves no trace for
    // code that runs later.
    CHECK(brisko_win32::executableFolder() == folder);
    SetCurrentDirectoryW(previous);
}

} // namespace

int wmain()
{
    argumentsFollowTheWindowsRules();
    toUtf8Table();
    resourcesArePresent();
    titleBarFollowsTheAppMode();
    hostRunsTheApplication();
    // Failures are looked at before skips: a run with both must count as failed, not as skipped.
    if (failures) {
        std::printf("FAILED: %d failure(s)\n", failures);
        return 1;
    }
    if (skipped) {
        std::printf("SKIPPED: %d check(s) could not run here\n", skipped);
        return kSkipExitCode;
    }
    std::printf("PASSED: 0 failure(s)\n");
    return 0;
}
