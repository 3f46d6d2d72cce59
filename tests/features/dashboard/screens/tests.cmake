brisko_add_test(test_org_home_model SOURCES test_org_home_model.cpp LIBS brisko_app)
brisko_add_test(test_organisation_home_page SOURCES test_organisation_home_page.cpp ../hosted_dashboard.cpp
                ../hosted_dashboard.h ../dashboard_workspace.h LIBS brisko_app)
brisko_add_test(test_org_home_scenario SOURCES test_org_home_scenario.cpp seeded_clients.cpp seeded_clients.h LIBS brisko_app)
brisko_add_test(test_project_home_page SOURCES test_project_home_page.cpp ../hosted_dashboard.cpp ../hosted_dashboard.h
                ../dashboard_workspace.h LIBS brisko_app)
