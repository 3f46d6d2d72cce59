brisko_add_bench(bench_chat_view SOURCES bench_chat_view.cpp LIBS brisko_app)
