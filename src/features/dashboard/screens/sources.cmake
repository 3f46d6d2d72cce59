# The organisation home page: client summaries, their painters, the cards-and-list view, the page.
brisko_app_sources(
  org_home_model.cpp org_home_model.h
  org_home_figures.cpp
  client_painters.cpp client_painters.h
  clients_view.cpp clients_view.h
  view_toggle.cpp view_toggle.h
  organisation_home_page.cpp organisation_home_page.h
)
