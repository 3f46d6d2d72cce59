brisko_add_bench(bench_reports SOURCES bench_reports.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/reports/hosted_reports.cpp
  LIBS brisko_app)
