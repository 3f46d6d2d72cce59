brisko_add_test(test_shell_controller SOURCES test_shell_controller.cpp LIBS brisko_app)
brisko_add_test(test_shell_preferences SOURCES test_shell_preferences.cpp LIBS brisko_app)
brisko_add_test(test_chrome_geometry SOURCES test_chrome_geometry.cpp LIBS brisko_app)
brisko_add_test(test_app_shell SOURCES test_app_shell.cpp LIBS brisko_app)
brisko_add_test(test_shell_panels SOURCES test_shell_panels.cpp LIBS brisko_app)
brisko_add_test(test_toast_overlay SOURCES test_toast_overlay.cpp LIBS brisko_app)
brisko_add_test(test_chrome_bar SOURCES test_chrome_bar.cpp LIBS brisko_app)
brisko_add_test(test_agent_dock SOURCES test_agent_dock.cpp LIBS brisko_app)
brisko_add_test(test_command_palette SOURCES test_command_palette.cpp LIBS brisko_app)
brisko_add_test(test_mobile_coming_soon SOURCES test_mobile_coming_soon.cpp LIBS brisko_app)
brisko_add_test(test_phone_shell SOURCES test_phone_shell.cpp LIBS brisko_app)
brisko_add_test(test_shell_chrome_scenario SOURCES test_shell_chrome_scenario.cpp LIBS brisko_app)
brisko_add_test(test_chrome_services SOURCES test_chrome_services.cpp LIBS brisko_app)
brisko_add_test(test_keyboard_reach SOURCES test_keyboard_reach.cpp ../../features/campaigns/hosted_campaigns.cpp
                ../../features/campaigns/hosted_campaigns.h ../../../tools/seed/seed_integrations.cpp
                ../../../tools/seed/seed_integrations.h ../../features/agent/agent_test_support.cpp LIBS brisko_app)
brisko_add_test(test_typed_dialogs SOURCES test_typed_dialogs.cpp LIBS brisko_app)
brisko_add_test(test_resize_keeps_place SOURCES test_resize_keeps_place.cpp ../../features/reports/hosted_reports.cpp
                ../../features/reports/hosted_reports.h LIBS brisko_app)
