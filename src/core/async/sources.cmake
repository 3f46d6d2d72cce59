brisko_app_sources(
  release_on_worker.h
  retry_backoff.cpp retry_backoff.h
  signal_or_gone.h
  signal_or_timeout.h
)
