brisko_app_sources(
  retry_backoff.cpp retry_backoff.h
)
