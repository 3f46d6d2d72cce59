brisko_add_test(test_simple_markdown SOURCES test_simple_markdown.cpp LIBS brisko_app)
brisko_add_test(test_chat_widgets SOURCES test_chat_widgets.cpp LIBS brisko_app)
brisko_add_test(test_chat_view SOURCES test_chat_view.cpp ../agent_test_support.cpp ../agent_test_support.h LIBS brisko_app)
