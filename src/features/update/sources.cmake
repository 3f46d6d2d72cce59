# Self-update: the release document, the installation and the gate that renders it.
set(BRISKO_WEBSITE_DOMAIN "brisko.app" CACHE STRING "The product website's domain, named in the update card")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/services/update_installer.cpp TARGET_DIRECTORY brisko_app PROPERTIES
  COMPILE_DEFINITIONS "BRISKO_WEBSITE_DOMAIN=\"${BRISKO_WEBSITE_DOMAIN}\"")

brisko_app_sources(
  models/app_release.cpp models/app_release.h
  services/update_messages.h
  services/update_download.cpp services/update_download.h
  services/update_installer.cpp services/update_installer.h
  controllers/update_controller.cpp controllers/update_controller.h
  widgets/update_card.cpp widgets/update_card.h
  widgets/forced_update_gate.cpp widgets/forced_update_gate.h
)
