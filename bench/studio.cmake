brisko_add_bench(bench_studio_composite SOURCES bench_studio_composite.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_hosted_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/hosted_studio_runs.cpp LIBS brisko_app)
brisko_add_bench(bench_studio_stage SOURCES bench_studio_stage.cpp ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_composer_fakes.h
  LIBS brisko_app)
brisko_add_bench(bench_studio_board SOURCES bench_studio_board.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_hosted_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/hosted_studio_runs.cpp LIBS brisko_app)
