# Knowledge base: cards, their service and controller, the page, the card editor and the imports.
brisko_app_sources(
  models/knowledge_card.cpp models/knowledge_card.h
  models/knowledge_bootstrap.cpp models/knowledge_bootstrap.h
  services/knowledge_service.cpp services/knowledge_service.h
  controllers/knowledge_controller.cpp controllers/knowledge_controller.h
)
brisko_app_sources(
  widgets/knowledge_dialog.cpp widgets/knowledge_dialog.h
  widgets/knowledge_switch.cpp widgets/knowledge_switch.h
  widgets/knowledge_card_editor.cpp widgets/knowledge_card_editor.h
  widgets/knowledge_import_dialogs.cpp widgets/knowledge_import_dialogs.h
  widgets/knowledge_card_grid.cpp widgets/knowledge_card_grid.h
  widgets/knowledge_health_strip.cpp widgets/knowledge_health_strip.h
  widgets/knowledge_bootstrap_actions.cpp widgets/knowledge_bootstrap_actions.h
  widgets/knowledge_tiles.cpp widgets/knowledge_tiles.h
  screens/knowledge_page.cpp screens/knowledge_page.h
)
