brisko_add_test(test_analytics SOURCES test_analytics.cpp LIBS brisko_app)
