# The organisation home page (client summaries, their painters, the cards-and-list view) and the
# client home page (header, blockers, grid, chart panel, widget picker and goals editor).
brisko_app_sources(
  org_home_model.cpp org_home_model.h
  org_home_figures.cpp
  client_painters.cpp client_painters.h
  clients_view.cpp clients_view.h
  view_toggle.cpp view_toggle.h
  organisation_home_page.cpp organisation_home_page.h
  home/home_layout.cpp home/home_layout.h
  home/home_menu.cpp home/home_menu.h
  home/home_chart_panel.cpp home/home_chart_panel.h
  home/home_blockers.cpp home/home_blockers.h
  home/home_header.cpp home/home_header.h
  home/home_grid.cpp home/home_grid.h
  goals_editor.cpp goals_editor.h
  widget_picker.cpp widget_picker.h
  project_home_page.cpp project_home_page.h
)
