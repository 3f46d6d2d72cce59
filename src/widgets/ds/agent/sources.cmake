brisko_app_sources(
  agent_chat_tokens.cpp agent_chat_tokens.h
  agent_card_parts.cpp agent_card_parts.h
  agent_proposal.cpp agent_proposal.h
)
