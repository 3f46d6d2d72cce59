brisko_app_sources(
  safe_url.cpp safe_url.h safe_url_net.h
)
brisko_net_sources(
  safe_url_fetch.cpp
)
