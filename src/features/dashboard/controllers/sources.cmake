# Home dashboard controller: the layout, the loads and the view settings of one client.
brisko_app_sources(
  home_dashboard_controller.cpp home_dashboard_controller.h
  dash_data.h
)
