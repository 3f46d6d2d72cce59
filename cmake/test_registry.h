// The tests linked into one executable, by the name of their test class (see cmake/test_main.h
// and brisko_add_test in cmake/Brisko.cmake). No Qt here: the generated main() includes it.
#pragma once

#include <cstring>
#include <vector>

namespace brisko_test {

using Main = int (*)(int argc, char **argv);

struct Entry {
    const char *testClass;
    Main main;
};

inline std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

struct Registration {
    Registration(const char *testClass, Main main) { registry().push_back({testClass, main}); }
};

inline Main find(const char *testClass)
{
    for (const Entry &entry : registry()) {
        if (std::strcmp(entry.testClass, testClass) == 0)
            return entry.main;
    }
    return nullptr;
}

} // namespace brisko_test
