# Start-up (plain programs, not Google Benchmark: the harness starts the program as a process).
add_executable(bench_startup_bare_window startup_bare_window.cpp)
target_link_libraries(bench_startup_bare_window PRIVATE Qt6::Widgets)
add_executable(bench_startup bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE brisko_base Qt6::Core)
