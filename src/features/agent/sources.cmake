brisko_app_sources(
  models/wire_value.cpp models/wire_value.h
  models/agent_visual.cpp models/agent_visual.h
  models/message.cpp models/message.h
  models/chat.cpp models/chat.h
  models/agent_event.cpp models/agent_event.h
  models/audience_research.cpp models/audience_research.h
  models/ai_model.cpp models/ai_model.h
  models/agent_action.cpp models/agent_action.h
  models/action_failure.cpp models/action_failure.h
  models/proposal_edits.h
  models/chat_drafts.h
  services/chat_service.cpp services/chat_service.h
  services/message_stream_reader.cpp services/message_stream_reader.h
  services/agent_run_service.cpp services/agent_run_service.h
  services/ai_service.h
  services/agent_ai_service.cpp services/agent_ai_service.h
  controllers/model_selection_controller.h
  controllers/account_scope_controller.cpp controllers/account_scope_controller.h
  controllers/chat_controller.cpp controllers/chat_controller.h
  controllers/chat_rail_controller.cpp controllers/chat_rail_controller.h
)
