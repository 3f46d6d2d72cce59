#include "src/main.h"

#include "host_entry.h"

#include <windows.h>

// The Windows process entry: the Win32 layer prepares the process and hands over to the
// application, which ignores its arguments (the toolkit sees only the program's name).
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return brisko_win32::runHost([](const std::vector<std::string> &) {
        char program[] = "Brisko";
        char *argv[] = {program, nullptr};
        return briskoMain(1, argv);
    });
}
