brisko_app_sources(
  models/wire_value.cpp models/wire_value.h
  models/agent_visual.cpp models/agent_visual.h
  models/message.cpp models/message.h
  models/chat.cpp models/chat.h
  models/agent_event.cpp models/agent_event.h
  models/audience_research.cpp models/audience_research.h
  models/ai_model.cpp models/ai_model.h
  models/agent_action.cpp models/agent_action.h
)
