brisko_app_sources(
  app_icon.cpp app_icon.h
  app_shortcut.cpp app_shortcut.h
  desktop_window.cpp desktop_window.h
  hold_watch.cpp hold_watch.h
  single_instance.cpp single_instance.h
  session_bus.cpp session_bus.h
  startup_trace.cpp startup_trace.h
  host_platform.cpp host_platform.h
  install_health.cpp install_health.h
)
