brisko_app_sources(
  analytics.cpp analytics.h
  analytics_recorder.cpp analytics_recorder.h
  analytics_store.cpp analytics_store.h
)
