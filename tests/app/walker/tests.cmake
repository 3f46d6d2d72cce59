# The whole program walked from a fixed seed, on a seeded workspace and on an empty one.
set(_walker_sources program_walker.cpp program_walker.h known_faults.cpp known_faults.h
    ../../features/campaigns/hosted_campaigns.cpp ../../features/campaigns/hosted_campaigns.h
    ../../features/reports/hosted_reports.cpp ../../features/reports/hosted_reports.h
    ../../../tools/seed/seed_integrations.cpp ../../../tools/seed/seed_integrations.h
    ../../../tools/seed/seed_conversation.cpp ../../../tools/seed/seed_conversation.h
    ../../../tools/seed/seed_charts.cpp ../../../tools/seed/seed_charts.h
    ../../features/agent/chart_fixtures.cpp ../../features/agent/chart_fixtures.h)
brisko_add_test(test_program_walker SOURCES test_program_walker.cpp ${_walker_sources} LIBS brisko_app)
