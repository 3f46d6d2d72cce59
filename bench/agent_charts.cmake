brisko_add_bench(bench_agent_charts SOURCES bench_agent_charts.cpp ${PROJECT_SOURCE_DIR}/tests/features/agent/chart_fixtures.cpp LIBS brisko_app)
