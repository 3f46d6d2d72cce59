brisko_add_bench(bench_studio_library SOURCES bench_studio_library.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_hosted_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/hosted_studio_runs.cpp LIBS brisko_app)
