brisko_app_sources(
  shell_types.cpp shell_types.h
  shell_controller.cpp shell_controller.h
  shell_preferences.cpp shell_preferences.h
  chrome_geometry.cpp chrome_geometry.h
  animated_shell_panel.cpp animated_shell_panel.h
  shell_resize_handle.cpp shell_resize_handle.h
  shell_registry.h shell_context.h shell_scope.h
  section_host.cpp section_host.h
  covered_stops.cpp covered_stops.h
  shell_body.cpp shell_body.h
  app_shell.cpp app_shell.h
  sub_rail_scaffold.cpp sub_rail_scaffold.h
  toast_overlay.cpp toast_overlay.h
  pending_count.cpp pending_count.h
  chrome_bar.cpp chrome_bar.h
  agent_dock.cpp agent_dock.h
  command_palette.cpp command_palette.h
  phone_shell.cpp phone_shell.h
  shell_chrome_install.cpp shell_chrome_install.h
)
