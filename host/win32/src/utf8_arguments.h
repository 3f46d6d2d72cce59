#pragma once

#include <string>
#include <vector>

namespace brisko_win32 {

// UTF-16 to UTF-8. No text, an empty text and a text that is not valid UTF-16 (an unpaired
// surrogate) all give the empty result.
std::string toUtf8(const wchar_t *text);

// The command line split by the Windows rules (quotes, backslashes), without the program path,
// each element in UTF-8. A line that cannot be split gives no arguments.
std::vector<std::string> entrypointArguments(const wchar_t *commandLine);

} // namespace brisko_win32
