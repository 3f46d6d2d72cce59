# Settings: the settings screen with its rail of groups and the pages of account, organisation,
# members, privacy, appearance and keyboard.

set(BRISKO_SUPPORT_EMAIL "support@brisko.app" CACHE STRING "Support e-mail address")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/settings_text.cpp TARGET_DIRECTORY brisko_app PROPERTIES
  COMPILE_DEFINITIONS "BRISKO_SUPPORT_EMAIL=\"${BRISKO_SUPPORT_EMAIL}\"")

brisko_app_sources(
  settings_context.h
  settings_text.cpp settings_text.h
  models/ai_usage.cpp models/ai_usage.h
  models/settings_group.cpp models/settings_group.h
  screens/settings_page.cpp screens/settings_page.h
  screens/settings_pages.cpp screens/settings_pages.h
)
