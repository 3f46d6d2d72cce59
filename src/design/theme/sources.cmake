brisko_app_sources(
  active_theme.cpp active_theme.h
  app_theme.cpp app_theme.h
  system_color_scheme.cpp system_color_scheme.h
  theme_components.h
  theme_controller.cpp theme_controller.h
  theme_tokens.cpp theme_tokens.h
)
