# Ad-platform connections: linked accounts, browser sign-in with its loopback return, found
# accounts, store link codes, reconnect handling and the connections page.

# The OAuth client ids are settings of the build; a platform without one cannot be connected.
set(BRISKO_META_CLIENT_ID "" CACHE STRING "Meta app id for the browser connection")
set(BRISKO_GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client id")
set(BRISKO_TIKTOK_APP_ID "" CACHE STRING "TikTok for Business app id")
set(BRISKO_LINKEDIN_CLIENT_ID "" CACHE STRING "LinkedIn OAuth client id")
set(BRISKO_PINTEREST_CLIENT_ID "" CACHE STRING "Pinterest OAuth client id")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/config/oauth_config.cpp TARGET_DIRECTORY brisko_app PROPERTIES
  COMPILE_DEFINITIONS "BRISKO_META_CLIENT_ID=\"${BRISKO_META_CLIENT_ID}\";BRISKO_GOOGLE_CLIENT_ID=\"${BRISKO_GOOGLE_CLIENT_ID}\";BRISKO_TIKTOK_APP_ID=\"${BRISKO_TIKTOK_APP_ID}\";BRISKO_LINKEDIN_CLIENT_ID=\"${BRISKO_LINKEDIN_CLIENT_ID}\";BRISKO_PINTEREST_CLIENT_ID=\"${BRISKO_PINTEREST_CLIENT_ID}\"")

brisko_app_sources(
  config/oauth_config.cpp config/oauth_config.h
  controllers/integration_controller.cpp controllers/integration_controller.h
  screens/connections_context.h
  screens/integrations_page.cpp screens/integrations_page.h
  services/integration_service.cpp services/integration_service.h
  services/oauth_launcher.cpp services/oauth_launcher.h
  services/oauth_return_listener.cpp services/oauth_return_listener.h
  services/platform_oauth_services.cpp services/platform_oauth_services.h
  utils/browser_launch.cpp utils/browser_launch.h
  utils/reconnect_handling.cpp utils/reconnect_handling.h
  widgets/connect_dialog_frame.cpp widgets/connect_dialog_frame.h
  widgets/discovered_list.cpp widgets/discovered_list.h
  widgets/oauth_connect_dialog.cpp widgets/oauth_connect_dialog.h
  widgets/platform_card.cpp widgets/platform_card.h
  widgets/shopify_connect_dialog.cpp widgets/shopify_connect_dialog.h
)
