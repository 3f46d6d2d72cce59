brisko_add_bench(bench_campaign_creation SOURCES bench_campaign_creation.cpp
  ${PROJECT_SOURCE_DIR}/tests/features/campaigns/hosted_campaigns.cpp
  LIBS brisko_app)
