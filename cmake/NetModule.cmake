# libbrisko_net: the code that speaks over a network, with the toolkit's network module and what
# that loads, in a library the program loads once its first window is on screen
# (cloud/net_module.h). The areas add their files with brisko_net_sources().
#
# The library is not linked to the program's own code: what it uses of it stays undefined here
# and is bound when it is loaded, to the program (which exports exactly those names, from the list
# made below) or to the application libraries the tests and tools link.
add_library(brisko_net SHARED)
target_link_libraries(brisko_net PUBLIC brisko_base Qt6::Network Qt6::HttpServer QCoro6::Network)
brisko_use_pch(brisko_net)

# brisko_net_sources(<files relative to the calling list file>)
function(brisko_net_sources)
  foreach(f ${ARGN})
    target_sources(brisko_net PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${f})
  endforeach()
endfunction()

# Every name the library defines or uses, for the program's dynamic symbol table: the program
# exports those it has (the rest are ignored), so the library's calls into the program bind to
# it, and the one-definition copies both hold (an inline function's static, a template's) are
# the program's.
set(BRISKO_NET_EXPORTS ${CMAKE_BINARY_DIR}/brisko_net_exports.list)
add_custom_command(
  OUTPUT ${BRISKO_NET_EXPORTS}
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:brisko_net> -DNM=${CMAKE_NM} -DOUTPUT=${BRISKO_NET_EXPORTS}
          -P ${PROJECT_SOURCE_DIR}/cmake/net_exports.cmake
  DEPENDS brisko_net ${PROJECT_SOURCE_DIR}/cmake/net_exports.cmake
  COMMENT "Listing the names libbrisko_net shares with the program"
  VERBATIM)
add_custom_target(brisko_net_exports DEPENDS ${BRISKO_NET_EXPORTS})
