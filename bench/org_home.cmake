brisko_add_bench(bench_org_home SOURCES bench_org_home.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/dashboard/hosted_dashboard.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/dashboard/screens/seeded_clients.cpp
  LIBS brisko_app)
