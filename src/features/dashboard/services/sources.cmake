# Home dashboard service: the shared layout and the figures functions.
brisko_app_sources(
  home_dashboard_service.cpp home_dashboard_service.h
)
