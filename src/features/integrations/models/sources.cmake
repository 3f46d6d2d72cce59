brisko_app_sources(
  discovered_account.cpp discovered_account.h
  integration.cpp integration.h
  link_codes_and_capabilities.cpp link_codes_and_capabilities.h
)
