brisko_add_test(test_workspace_server SOURCES test_workspace_server.cpp LIBS brisko_app brisko_net)
brisko_add_test(test_http_layer_start SOURCES test_http_layer_start.cpp LIBS brisko_app)
brisko_add_test(test_callable_protocol SOURCES test_callable_protocol.cpp LIBS brisko_server)
brisko_add_test(test_password_reset_page SOURCES test_password_reset_page.cpp LIBS brisko_app brisko_net)
brisko_add_test(test_campaign_functions SOURCES test_campaign_functions.cpp LIBS brisko_server)
brisko_add_test(test_write_rules SOURCES test_write_rules.cpp write_rules_workspace.h LIBS brisko_app brisko_net)
# These use the application library only through the network library, which binds to it when it
# is loaded: it stays linked though nothing here names it.
target_link_options(test_workspace_server PRIVATE LINKER:--no-as-needed)
target_link_options(test_http_layer_start PRIVATE LINKER:--no-as-needed)
target_link_options(test_password_reset_page PRIVATE LINKER:--no-as-needed)
