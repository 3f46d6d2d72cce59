# Settings: the settings screen with its rail of groups and the pages of account, organisation,
# members, AI provider (key and usage), privacy, appearance, keyboard and support; the feedback dialog.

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
  services/agent_key_service.cpp services/agent_key_service.h
  services/ai_usage_service.cpp services/ai_usage_service.h
  services/feedback_service.cpp services/feedback_service.h
  services/support_service.cpp services/support_service.h
  models/feedback.cpp models/feedback.h
  widgets/agent_key_panel.cpp widgets/agent_key_panel.h
  widgets/feedback_dialog.cpp widgets/feedback_dialog.h
  widgets/rename_organisation_dialog.cpp widgets/rename_organisation_dialog.h
  widgets/settings_glyph.h
  widgets/support_panel.cpp widgets/support_panel.h
  widgets/usage_meter_panel.cpp widgets/usage_meter_panel.h
)
