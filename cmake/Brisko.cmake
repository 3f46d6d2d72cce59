# Shared compile settings, the precompiled header and the helpers every folder uses.

# Every target links this, so all share one set of compile definitions and can reuse one PCH.
add_library(brisko_base INTERFACE)
target_compile_features(brisko_base INTERFACE cxx_std_20)
target_compile_definitions(brisko_base INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_RESTRICTED_CAST_FROM_ASCII
  QT_NO_FOREACH
  QT_USE_QSTRINGBUILDER
)
target_compile_options(brisko_base INTERFACE -Wall -Wextra -Wno-unused-parameter -Winvalid-pch)
target_include_directories(brisko_base INTERFACE ${PROJECT_SOURCE_DIR})
# Qt Network, the HTTP server and QCoro's network awaitables are not among them: the local server
# and the program link them (server/, src/), the cloud library below them does not.
target_link_libraries(brisko_base INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Concurrent Qt6::PrintSupport
  Qt6::Svg Qt6::SvgWidgets Qt6::Multimedia Qt6::MultimediaWidgets
  QCoro6::Core Threads::Threads)

# The PCH owner: an object library with one tiny source, compiled with brisko_base's settings.
add_library(brisko_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
target_link_libraries(brisko_pch PUBLIC brisko_base)
set_target_properties(brisko_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(BRISKO_PCH)
  target_precompile_headers(brisko_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
endif()

function(brisko_use_pch target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(BRISKO_PCH)
    target_precompile_headers(${target} REUSE_FROM brisko_pch)
  endif()
endfunction()

# brisko_unity(<target>)
# Compiles the target's sources in unity groups: the files of one folder, a few at a time in
# name order, share one compile (one load of the precompiled header, one instantiation of the
# templates they share), which cuts a cold build's compile time by about two fifths. A file that
# cannot share (its file-local names clash with a neighbour's) is listed in BRISKO_UNITY_ALONE.
option(BRISKO_UNITY "Compile the libraries (and, with BRISKO_GROUP_TESTS, the tests) in unity groups of one folder's files" OFF)
set(BRISKO_UNITY_GROUP_SIZE 6 CACHE STRING "Most files of one folder compiled together")
set(BRISKO_UNITY_ALONE
  server/functions/analytics_functions.cpp
  server/functions/campaign_functions.cpp
  server/functions/dashboard_functions.cpp
  server/functions/direct_write_rules.cpp
  server/functions/integration_functions.cpp
  server/functions/knowledge_functions.cpp
  server/functions/knowledge_rules.cpp
  server/functions/report_rules.cpp
  server/functions/settings_rules.cpp
  src/core/ads/integration_status.cpp
  src/features/campaigns/screens/campaign_inspector.cpp
  src/features/agent/widgets/visuals/creative_views.cpp
  src/features/agent/widgets/visuals/funnel_views.cpp
  src/features/agent/widgets/visuals/metric_views.cpp
  src/features/agent/widgets/visuals/ranking_views.cpp
  src/features/agent/widgets/visuals/trend_views.cpp
  src/features/agent/widgets/visuals/what_changed_view.cpp
  src/features/campaigns/screens/campaign_table_view.cpp
  src/features/dashboard/screens/view_toggle.cpp
  src/features/integrations/models/integration.cpp
  src/widgets/ds/campaign_controls.cpp
)

function(brisko_unity target)
  if(NOT BRISKO_UNITY)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_base ${target} SOURCE_DIR)
  set(_by_dir)
  foreach(f ${_srcs})
    if(NOT f MATCHES "\\.cpp$" OR f MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(_abs ${f} ABSOLUTE BASE_DIR ${_base})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    if(_rel MATCHES "^\\.\\./" OR _rel IN_LIST BRISKO_UNITY_ALONE)
      continue()
    endif()
    get_filename_component(_dir ${_rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${_dir}" _key)
    if(NOT DEFINED _files_${_key})
      list(APPEND _by_dir ${_key})
    endif()
    list(APPEND _files_${_key} ${_abs})
  endforeach()
  foreach(_key ${_by_dir})
    set(_files ${_files_${_key}})
    list(REMOVE_DUPLICATES _files)
    list(SORT _files)
    list(LENGTH _files _count)
    if(_count LESS 2)
      continue()
    endif()
    set(_i 0)
    foreach(f ${_files})
      math(EXPR _group "${_i} / ${BRISKO_UNITY_GROUP_SIZE}")
      set_source_files_properties(${f} PROPERTIES UNITY_GROUP "${_key}_${_group}")
      math(EXPR _i "${_i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC warns of a file-local type inside an exported function's coroutine frame only when the
  # type comes from an included file, which every file of a unity group but the first is.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# brisko_add_test(<name> SOURCES a.cpp ... [LIBS lib ...])
# A QtTest executable registered with CTest, run on the offscreen platform with a private
# application-support folder so tests never touch the developer's own workspace.
# Sources are relative to the tests.cmake that calls it. All tests are defined from
# tests/CMakeLists.txt (one binary folder), since Qt's test module defines the binary folder
# per target and one shared PCH needs identical definitions.
#
# The tests of one folder link into one executable (tests_<folder>): QTEST_MAIN registers the
# test class's main() (cmake/test_main.h) and a generated main() runs the test named by the name
# it is started under. bin/<name> is a link to that executable and the target <name> builds it,
# so running, building and selecting a test by its name work as before. A test whose target
# the folder's tests.cmake uses for more than its CTest properties (a resource, a dependency),
# or whose first source has a main() of its own, is linked on its own.
# BRISKO_GROUP_TESTS=OFF links every test on its own.
option(BRISKO_GROUP_TESTS "Link the tests of one folder into one executable" OFF)

function(brisko_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  set(_srcs)
  foreach(f ${T_SOURCES})
    list(APPEND _srcs ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
  # The test class QTEST_MAIN (or its kin) names in the first source, if any.
  list(GET _srcs 0 _main_source)
  set(_class "")
  if(BRISKO_GROUP_TESTS AND EXISTS ${_main_source})
    file(READ ${_main_source} _text)
    if(_text MATCHES "QTEST_[A-Z_]*MAIN[ \t]*\\([ \t]*([A-Za-z_0-9]+)[ \t]*\\)")
      set(_class ${CMAKE_MATCH_1})
    endif()
  endif()
  _brisko_test_needs_own_target(${name} _alone)
  if(NOT BRISKO_GROUP_TESTS OR _alone OR NOT _class)
    set(_target ${name})
    add_executable(${name} ${_srcs})
    if(_class AND BRISKO_GROUP_TESTS)
      _brisko_test_main(${name} ${name} ${_class}) # QTEST_MAIN defines no main() then
    endif()
    add_test(NAME ${name} COMMAND ${name})
  else()
    file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_LIST_DIR})
    string(MAKE_C_IDENTIFIER "tests_${_folder}" _target)
    if(NOT TARGET ${_target})
      add_executable(${_target})
      set_property(GLOBAL APPEND PROPERTY BRISKO_TEST_GROUPS ${_target})
    endif()
    target_sources(${_target} PRIVATE ${_srcs})
    _brisko_test_main(${_target} ${name} ${_class})
    set(_link ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
    add_custom_command(TARGET ${_target} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -E create_symlink ${_target} ${_link} VERBATIM)
    add_custom_target(${name})
    add_dependencies(${name} ${_target})
    add_test(NAME ${name} COMMAND ${_link})
  endif()
  get_target_property(_configured ${_target} BRISKO_TEST_TARGET)
  if(NOT _configured)
    set_target_properties(${_target} PROPERTIES BRISKO_TEST_TARGET ON POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${_target} PRIVATE brisko_base Qt6::Test)
    if(BRISKO_PCH)
      target_precompile_headers(${_target} REUSE_FROM brisko_test_pch)
      # AUTOMOC's file for the moc of the tests' headers is empty in all but a few executables,
      # and compiles several times faster without loading the precompiled header.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${_target}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    elseif(BRISKO_GROUP_TESTS)
      target_compile_options(${_target} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/test_main.h)
    endif()
  endif()
  target_link_libraries(${_target} PRIVATE ${T_LIBS})
  # A real home always exists; a missing one sends file dialogs to the working folder.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home/${name})
  set(_env "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/data;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/config;HOME=${CMAKE_BINARY_DIR}/test-home/${name};QT_LOGGING_RULES=qt.qpa.*=false")
  if(BRISKO_SANITIZE)
    list(APPEND _env ${BRISKO_SANITIZER_ENVIRONMENT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${_env}")
endfunction()

# Adds test `name` (class `class`) to the generated main() of executable `target`.
function(_brisko_test_main target name class)
  get_target_property(_tests ${target} BRISKO_TESTS)
  if(NOT _tests)
    set(_main ${CMAKE_BINARY_DIR}/test_groups/${target}_main.cpp)
    target_sources(${target} PRIVATE ${_main})
    set_source_files_properties(${_main} PROPERTIES GENERATED ON SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOGEN ON)
    set_property(GLOBAL APPEND PROPERTY BRISKO_TEST_MAINS ${target})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY BRISKO_TESTS "${name}:${class}")
endfunction()

# Whether the calling tests.cmake hands the test's target to a command other than
# brisko_add_test and the CTest property setters (which work the same on a grouped test).
function(_brisko_test_needs_own_target name out)
  file(READ ${CMAKE_CURRENT_LIST_FILE} _text)
  string(REGEX MATCHALL "[A-Za-z_0-9]+[ \t]*\\([ \t\r\n]*${name}[ \t\r\n)]" _uses "${_text}")
  set(_alone OFF)
  foreach(_use ${_uses})
    if(NOT _use MATCHES "^(brisko_add_test|set_tests_properties)[ \t]*\\(")
      set(_alone ON)
    endif()
  endforeach()
  set(${out} ${_alone} PARENT_SCOPE)
endfunction()

# Writes each test executable's main(): it runs the test named by the name the program was
# started under (bin/<test> links to the executable), or by its first argument.
function(brisko_finish_test_groups)
  get_property(_targets GLOBAL PROPERTY BRISKO_TEST_MAINS)
  foreach(_target ${_targets})
    get_target_property(_tests ${_target} BRISKO_TESTS)
    set(_rows "")
    foreach(_test ${_tests})
      string(REPLACE ":" ";" _pair "${_test}")
      list(GET _pair 0 _name)
      list(GET _pair 1 _class)
      string(APPEND _rows "    {\"${_name}\", \"${_class}\"},\n")
    endforeach()
    # The tests of one folder compile a few at a time, as the libraries do: their file-local
    # helpers need names of their own within the folder.
    brisko_unity(${_target})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test_groups/${_target}_main.cpp CONTENT [==[
// Generated by cmake/Brisko.cmake: runs one of the tests linked into @_target@.
#include "cmake/test_registry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {
struct Test {
    const char *name;
    const char *testClass;
};
const Test kTests[] = {
@_rows@};

const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace

int main(int argc, char **argv)
{
    const char *self = baseName(argv[0]);
    const Test *chosen = nullptr;
    bool named = false;
    for (const Test &test : kTests) {
        if (std::strcmp(self, test.name) == 0)
            chosen = &test;
    }
    for (const Test &test : kTests) {
        if (!chosen && argc > 1 && std::strcmp(argv[1], test.name) == 0) {
            chosen = &test;
            named = true;
        }
    }
    if (!chosen && std::size(kTests) == 1)
        chosen = &kTests[0];
    if (!chosen) {
        std::fprintf(stderr, "Usage: %s <test> [QtTest arguments], or start it as bin/<test>. Tests:\n", self);
        for (const Test &test : kTests)
            std::fprintf(stderr, "  %s\n", test.name);
        return 2;
    }
    const brisko_test::Main run = brisko_test::find(chosen->testClass);
    if (!run) {
        std::fprintf(stderr, "%s: the test class %s is not linked in; run cmake again.\n", chosen->name, chosen->testClass);
        return 2;
    }
    if (named) {
        argv[1] = argv[0];
        return run(argc - 1, argv + 1);
    }
    return run(argc, argv);
}
]==] @ONLY)
  endforeach()
endfunction()

# How the sanitizer build's tests run: the first report of either sanitizer ends the test with a
# failure and a stack trace. The freed-memory quarantine is smaller than the default 256 MB: with
# the default, OpenSSL's password stretching (an allocation per round) runs ten times slower, and
# 32 MB still holds what a test freed moments ago. A fatal signal is unwound by frame pointers:
# a crash while a test was exiting once hung in its report until the time-out, and this unwinder
# walks the stack without the loader's locks an exiting process may hold.
# The sanitizer runtime of g++ 12 guesses where a thread's dynamic TLS block starts from an old
# C library's block header. Here, a block that happens to sit 16 bytes into a page is misread, and
# the leak check at exit scans a made-up range ("DTLS 14 at 0x111a2-0x8000122a4" in its log) and
# crashes ("Tracer caught signal 11"), failing about one run in a hundred of a test that passed.
# So the runtime does not follow __tls_get_addr; those blocks are left out of the scan, which
# reports no leak for it across the whole suite.
set(BRISKO_ASAN_OPTIONS "quarantine_size_mb=32:halt_on_error=1:abort_on_error=0:exitcode=23:detect_leaks=1:strict_init_order=1:check_initialization_order=1:fast_unwind_on_fatal=1:intercept_tls_get_addr=0")
set(BRISKO_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=${BRISKO_ASAN_OPTIONS}"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=24"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_system.supp:print_suppressions=0")
