# Accounts and workspaces: sign-in, organisations, projects, members, privacy.

set(BRISKO_TERMS_URL "https://brisko.app/legal/terms" CACHE STRING "Published Terms of Service page")
set(BRISKO_PRIVACY_URL "https://brisko.app/legal/privacy" CACHE STRING "Published Privacy Policy page")
set(BRISKO_DOWNLOAD_URL "https://brisko.app/download" CACHE STRING "The maker's download page")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/accounts_links.cpp TARGET_DIRECTORY brisko_app PROPERTIES
  COMPILE_DEFINITIONS "BRISKO_TERMS_URL=\"${BRISKO_TERMS_URL}\";BRISKO_PRIVACY_URL=\"${BRISKO_PRIVACY_URL}\";BRISKO_DOWNLOAD_URL=\"${BRISKO_DOWNLOAD_URL}\"")

brisko_app_sources(
  accounts_links.cpp accounts_links.h
  models/app_user.cpp models/app_user.h
  models/auth_error.h
  models/auth_mode.cpp models/auth_mode.h
  models/auth_messages.cpp models/auth_messages.h
  models/legal_document.cpp models/legal_document.h
  models/legal_version.h
  models/org_members.cpp models/org_members.h
  models/org_role.cpp models/org_role.h
  models/organisation.cpp models/organisation.h
  models/organisation_member.cpp models/organisation_member.h
  models/project.cpp models/project.h
  models/record_fields.cpp models/record_fields.h
  screens/legal_document_screen.cpp screens/legal_document_screen.h
  screens/team_members_screen.cpp screens/team_members_screen.h
  widgets/invite_sent_dialog.cpp widgets/invite_sent_dialog.h
  services/auth_service.cpp services/auth_service.h
  services/org_members_service.cpp services/org_members_service.h
  services/organisation_service.cpp services/organisation_service.h
  services/privacy_service.cpp services/privacy_service.h
  services/project_service.cpp services/project_service.h
  controllers/auth_controller.cpp controllers/auth_controller.h
  controllers/organisation_controller.cpp controllers/organisation_controller.h
  controllers/project_controller.cpp controllers/project_controller.h
)
