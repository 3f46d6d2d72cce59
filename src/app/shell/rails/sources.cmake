brisko_app_sources(
  section_rail.cpp section_rail.h
  rail_items.cpp rail_items.h
  rail_parts.cpp rail_parts.h
  chat_menu.cpp chat_menu.h
  client_rail.cpp client_rail.h
  client_rail_actions.cpp
)
