brisko_add_bench(bench_auth_server SOURCES bench_auth_server.cpp LIBS brisko_app brisko_net)
# It uses the application library only through the network library, which binds to it when it is
# loaded: it stays linked though nothing here names it.
target_link_options(bench_auth_server PRIVATE LINKER:--no-as-needed)
