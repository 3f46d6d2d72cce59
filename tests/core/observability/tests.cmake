brisko_add_test(test_observability SOURCES test_observability.cpp LIBS brisko_app)
if(BRISKO_SANITIZE)
  # This test throws through Qt's event dispatch on purpose. Allocation stacks that walk Qt's
  # frames (slower, so only here) let the leak checker match its system-library suppressions.
  set_property(TEST test_observability APPEND PROPERTY ENVIRONMENT
               "ASAN_OPTIONS=${BRISKO_ASAN_OPTIONS}:fast_unwind_on_malloc=0")
endif()
