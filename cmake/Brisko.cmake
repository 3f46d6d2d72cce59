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
target_link_libraries(brisko_base INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::PrintSupport
  Qt6::Svg Qt6::SvgWidgets Qt6::Multimedia Qt6::MultimediaWidgets Qt6::HttpServer
  QCoro6::Core QCoro6::Network Threads::Threads)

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

# brisko_add_test(<name> SOURCES a.cpp ... [LIBS lib ...])
# A QtTest executable registered with CTest, run on the offscreen platform with a private
# application-support folder so tests never touch the developer's own workspace.
# Sources are relative to the tests.cmake that calls it. All tests are defined from
# tests/CMakeLists.txt (one binary folder), since Qt's test module defines the binary folder
# per target and one shared PCH needs identical definitions.
function(brisko_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  set(_srcs)
  foreach(f ${T_SOURCES})
    list(APPEND _srcs ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE brisko_base Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(BRISKO_PCH)
    target_precompile_headers(${name} REUSE_FROM brisko_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(_env "QT_QPA_PLATFORM=offscreen;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/data;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/config;HOME=${CMAKE_BINARY_DIR}/test-home/${name};QT_LOGGING_RULES=qt.qpa.*=false")
  if(BRISKO_SANITIZE)
    list(APPEND _env ${BRISKO_SANITIZER_ENVIRONMENT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${_env}")
endfunction()

# How the sanitizer build's tests run: the first report of either sanitizer ends the test with a
# failure and a stack trace. The freed-memory quarantine is smaller than the default 256 MB: with
# the default, OpenSSL's password stretching (an allocation per round) runs ten times slower, and
# 32 MB still holds what a test freed moments ago.
set(BRISKO_ASAN_OPTIONS "quarantine_size_mb=32:halt_on_error=1:abort_on_error=0:exitcode=23:detect_leaks=1:strict_init_order=1:check_initialization_order=1")
set(BRISKO_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=${BRISKO_ASAN_OPTIONS}"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=24"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_system.supp:print_suppressions=0")
