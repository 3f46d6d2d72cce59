brisko_app_sources(
  base64_text.cpp base64_text.h
  callable_http_transport.cpp callable_http_transport.h callable_http_transport_net.h
  http_functions_platform.cpp http_functions_platform.h
  json_variant_reader.cpp json_variant_reader.h
  server_function_error.cpp server_function_error.h
)
brisko_net_sources(
  callable_http_send.cpp
  http_exchange.cpp http_exchange.h
)
# The reply's gzip and deflate bodies are inflated on the library's side.
target_link_libraries(brisko_net PRIVATE ZLIB::ZLIB)
