brisko_add_bench(bench_chat_view SOURCES bench_chat_view.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/agent/chart_fixtures.cpp
  ${PROJECT_SOURCE_DIR}/tools/seed/seed_charts.cpp
  LIBS brisko_app)
