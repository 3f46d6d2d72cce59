brisko_add_test(test_simple_markdown SOURCES test_simple_markdown.cpp LIBS brisko_app)
brisko_add_test(test_chat_widgets SOURCES test_chat_widgets.cpp ../chart_fixtures.cpp ../chart_fixtures.h LIBS brisko_app)
brisko_add_test(test_chat_view SOURCES test_chat_view.cpp ../agent_test_support.cpp ../agent_test_support.h LIBS brisko_app)
brisko_add_test(test_chart_card SOURCES test_chart_card.cpp ../chart_fixtures.cpp ../chart_fixtures.h LIBS brisko_app)
brisko_add_test(test_chart_views SOURCES test_chart_views.cpp ../chart_fixtures.cpp ../chart_fixtures.h LIBS brisko_app)
brisko_add_test(test_action_cards SOURCES test_action_cards.cpp ../agent_test_support.cpp ../agent_test_support.h LIBS brisko_app)
brisko_add_test(test_research_shelf SOURCES test_research_shelf.cpp ../agent_test_support.cpp ../agent_test_support.h LIBS brisko_app)
brisko_add_test(test_proposal_paths SOURCES test_proposal_paths.cpp ../agent_test_support.cpp ../agent_test_support.h
                ../hosted_agent.cpp ../hosted_agent.h LIBS brisko_app)
