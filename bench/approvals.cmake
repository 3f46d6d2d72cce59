brisko_add_bench(bench_approvals SOURCES bench_approvals.cpp LIBS brisko_app)
