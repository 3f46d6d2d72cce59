brisko_add_test(test_app_route SOURCES test_app_route.cpp LIBS brisko_app)
