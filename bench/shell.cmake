brisko_add_bench(bench_shell SOURCES bench_shell.cpp LIBS brisko_app)
