brisko_app_sources(
  icon_font.cpp icon_font.h
  brisko_button.cpp brisko_button.h
  brisko_buttons.cpp brisko_buttons.h
  brisko_style.cpp brisko_style.h
  tooltip_follower.cpp tooltip_follower.h
  brisko_type.cpp brisko_type.h
  desktop_text_density.cpp desktop_text_density.h
  platform_visuals.cpp platform_visuals.h
  text_style.h
)
