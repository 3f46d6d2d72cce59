brisko_app_sources(
  platform/app_paths.cpp platform/app_paths.h
  platform/bundled_fonts.cpp platform/bundled_fonts.h
  storage/local_store.cpp storage/local_store.h
)
