brisko_add_test(test_campaign_records SOURCES test_campaign_records.cpp LIBS brisko_app)
brisko_add_test(test_campaign_action_service SOURCES test_campaign_action_service.cpp campaign_workspace.h LIBS brisko_app)
brisko_add_test(test_campaign_service SOURCES test_campaign_service.cpp campaign_workspace.h LIBS brisko_app)
brisko_add_test(test_campaign_vocabulary SOURCES test_campaign_vocabulary.cpp LIBS brisko_app)
brisko_add_test(test_creative_service SOURCES test_creative_service.cpp campaign_workspace.h LIBS brisko_app)
brisko_add_test(test_campaign_data_paths SOURCES test_campaign_data_paths.cpp hosted_campaigns.cpp hosted_campaigns.h campaign_workspace.h LIBS brisko_app)
brisko_add_test(test_campaign_manager_state SOURCES test_campaign_manager_state.cpp LIBS brisko_app)
brisko_add_test(test_campaign_manager_controller SOURCES test_campaign_manager_controller.cpp hosted_campaigns.cpp hosted_campaigns.h
                campaign_workspace.h ../../../tools/seed/seed_integrations.cpp ../../../tools/seed/seed_integrations.h LIBS brisko_app)
