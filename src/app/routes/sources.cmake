brisko_app_sources(
  app_route.cpp app_route.h
)
