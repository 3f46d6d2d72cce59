brisko_app_sources(
  base64_on_worker.cpp base64_on_worker.h
  decode_pool.cpp decode_pool.h
  read_pool.cpp read_pool.h
  release_on_worker.cpp release_on_worker.h
  retry_backoff.cpp retry_backoff.h
  signal_or_gone.h
  signal_or_timeout.h
  take_result.h
)
