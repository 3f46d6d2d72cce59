/*
 * Turns the UTF-16 command line of Windows into UTF-8 arguments. The system splits the line, then
 * each element after the program path goes through the converter, which measures first and writes
 * second.
 */
#include "utf8_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace brisko_win32 {

std::string toUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // With length -1 the count includes the terminator: "plain" gives 6, so 5 bytes are kept. A
    // failure gives 0 and an empty text 1; both end at the check below.
    const int withTerminator = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    const int length = withTerminator - 1;
    if (length <= 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                                              result.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}

std::vector<std::string> entrypointArguments(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    if (!commandLine)
        return arguments;
    int count = 0;
    wchar_t **elements = CommandLineToArgvW(commandLine, &count);
    if (!elements)
        return arguments;
    // An element that cannot be converted stays as an empty string, so later arguments keep their
    // positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(elements[i]));
    // The array and its strings are one block, released by a single call after the last copy.
    LocalFree(elements);
    return arguments;
}

} // namespace brisko_win32
