brisko_app_sources(
  shell_types.cpp shell_types.h
  shell_controller.cpp shell_controller.h
  shell_preferences.cpp shell_preferences.h
  chrome_geometry.cpp chrome_geometry.h
)
