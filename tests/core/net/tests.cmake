brisko_add_test(test_safe_url SOURCES test_safe_url.cpp LIBS brisko_app)
