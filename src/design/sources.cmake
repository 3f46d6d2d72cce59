brisko_app_sources(
  icon_font.cpp icon_font.h
  brisko_button.cpp brisko_button.h
  button_keys.cpp button_keys.h
  brisko_buttons.cpp brisko_buttons.h
  brisko_style.cpp brisko_style.h
  tooltip_follower.cpp tooltip_follower.h
  brisko_type.cpp brisko_type.h
  desktop_text_density.cpp desktop_text_density.h
  platform_visuals.cpp platform_visuals.h
  reduced_motion.cpp reduced_motion.h
  text_style.h
)

# The desktop's animation switch is read through GSettings where GIO is installed. Only that file
# sees GIO's headers (its compile flags would not match the shared precompiled header); GIO is
# loaded when the switch is first read, so the program is not linked to it.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BRISKO_GIO QUIET gio-2.0)
endif()
if(BRISKO_GIO_FOUND)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/reduced_motion.cpp PROPERTIES
    INCLUDE_DIRECTORIES "${BRISKO_GIO_INCLUDE_DIRS}")
endif()
