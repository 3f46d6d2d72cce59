brisko_app_sources(
  icon_font.cpp icon_font.h
)
