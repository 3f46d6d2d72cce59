brisko_app_sources(
  markdown_view.cpp markdown_view.h
  agent_stream.cpp agent_stream.h
  agent_timeline.cpp agent_timeline.h
  assistant_turn.cpp assistant_turn.h
  inline_action_card.cpp inline_action_card.h
  action_receipt.cpp action_receipt.h
  action_proposal.cpp action_proposal.h
  audience_apply_dialog.cpp audience_apply_dialog.h
  audience_research_panel.cpp audience_research_panel.h
  composer_action_shelf.cpp composer_action_shelf.h
  turn_actions.cpp turn_actions.h
  transcript_view.cpp transcript_view.h
  composer_controls.cpp composer_controls.h
  composer_usage.cpp composer_usage.h
  chat_error_banner.cpp chat_error_banner.h
)
