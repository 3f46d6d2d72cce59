brisko_add_bench(bench_agent SOURCES bench_agent.cpp LIBS brisko_app)
