brisko_app_sources(
  shell_types.cpp shell_types.h
  shell_controller.cpp shell_controller.h
)
