brisko_app_sources(
  firebase/cloud_app.cpp firebase/cloud_app.h
  firebase/firebase_services.cpp firebase/firebase_services.h
  observability/observability.cpp observability/observability.h
  platform/app_paths.cpp platform/app_paths.h
  platform/bundled_fonts.cpp platform/bundled_fonts.h
  platform/process_memory.cpp platform/process_memory.h
  storage/local_store.cpp storage/local_store.h
)
