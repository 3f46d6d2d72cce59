brisko_app_sources(
  safe_url.cpp safe_url.h
)
