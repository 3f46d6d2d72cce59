brisko_add_test(test_knowledge_cards SOURCES test_knowledge_cards.cpp LIBS brisko_app)
brisko_add_test(test_knowledge_service SOURCES test_knowledge_service.cpp knowledge_fixture.cpp knowledge_fixture.h
                knowledge_workspace.h LIBS brisko_app)
brisko_add_test(test_knowledge_page SOURCES test_knowledge_page.cpp knowledge_fixture.cpp knowledge_fixture.h
                knowledge_workspace.h LIBS brisko_app)
