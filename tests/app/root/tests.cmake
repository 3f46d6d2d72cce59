brisko_add_test(test_service_tree SOURCES test_service_tree.cpp LIBS brisko_app)
brisko_add_test(test_root_teardown SOURCES test_root_teardown.cpp LIBS brisko_app)
# Every typed field of the section pages, through the whole program.
brisko_add_test(test_typed_fields SOURCES test_typed_fields.cpp ../../features/reports/hosted_reports.cpp
                ../../features/reports/hosted_reports.h ../../../tools/seed/seed_conversation.cpp
                ../../../tools/seed/seed_conversation.h LIBS brisko_app)
# Reads the program's own list of libraries, so the program is built first.
if(UNIX AND NOT APPLE)
  brisko_add_test(test_program_libraries SOURCES test_program_libraries.cpp)
  add_dependencies(test_program_libraries Brisko)
  # Starts the program through links and by name, so it is built first too.
  brisko_add_test(test_program_start SOURCES test_program_start.cpp LIBS Qt6::Network)
  add_dependencies(test_program_start Brisko)
endif()
