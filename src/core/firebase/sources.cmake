brisko_app_sources(
  callable_http_transport.cpp callable_http_transport.h
  http_functions_platform.cpp http_functions_platform.h
  server_function_error.cpp server_function_error.h
)
