brisko_add_bench(bench_add_to_campaigns SOURCES bench_add_to_campaigns.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/studio_hosted_fixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/studio/hosted_studio_runs.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/campaigns/hosted_campaigns.cpp
  LIBS brisko_app)
qt_add_resources(bench_add_to_campaigns "bench_video_clip" PREFIX "/studio" BASE ${PROJECT_SOURCE_DIR}/tests/features/studio/data
                 FILES ${PROJECT_SOURCE_DIR}/tests/features/studio/data/loop_clip.mp4)
