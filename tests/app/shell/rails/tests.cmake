brisko_add_test(test_rail_parts SOURCES test_rail_parts.cpp LIBS brisko_app)
brisko_add_test(test_section_rail SOURCES test_section_rail.cpp LIBS brisko_app)
brisko_add_test(test_client_rail SOURCES test_client_rail.cpp rail_fixture.h LIBS brisko_app)
