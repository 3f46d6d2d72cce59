brisko_add_bench(bench_home_page SOURCES bench_home_page.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/dashboard/hosted_dashboard.cpp
  LIBS brisko_app)
