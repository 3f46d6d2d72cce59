brisko_app_sources(
  integration.cpp integration.h
)
