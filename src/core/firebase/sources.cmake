brisko_app_sources(
  base64_text.cpp base64_text.h
  callable_http_send.cpp
  callable_http_transport.cpp callable_http_transport.h
  http_exchange.cpp http_exchange.h
  http_functions_platform.cpp http_functions_platform.h
  json_variant_reader.cpp json_variant_reader.h
  server_function_error.cpp server_function_error.h
)
