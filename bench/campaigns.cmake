brisko_add_bench(bench_campaigns SOURCES bench_campaigns.cpp LIBS brisko_app)
