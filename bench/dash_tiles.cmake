brisko_add_bench(bench_dash_tiles SOURCES bench_dash_tiles.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/dashboard/hosted_dashboard.cpp
  LIBS brisko_app)
