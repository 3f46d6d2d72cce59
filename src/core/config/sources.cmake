# The version the program reports: the project's version and the build number, joined by "+".
# The build number is the one the Windows resources carry too.
set(BRISKO_BUILD_NUMBER 1 CACHE STRING "Build number, carried beside the project's version")
if(NOT BRISKO_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "BRISKO_BUILD_NUMBER must be a whole number, not \"${BRISKO_BUILD_NUMBER}\"")
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/build_settings.cpp TARGET_DIRECTORY brisko_app PROPERTIES
  COMPILE_DEFINITIONS "BRISKO_VERSION=\"${PROJECT_VERSION}\";BRISKO_BUILD_NUMBER=\"${BRISKO_BUILD_NUMBER}\"")

brisko_app_sources(
  build_settings.cpp build_settings.h
)
