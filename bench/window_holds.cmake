brisko_add_bench(bench_window_holds SOURCES bench_window_holds.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/reports/hosted_reports.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_hosted_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/hosted_studio_runs.cpp
  LIBS brisko_app)
