# The campaign manager page: its state and operations, bars and panels, and the inspector.
brisko_app_sources(
  campaign_manager_state.cpp campaign_manager_state.h
  campaign_manager_controller.cpp campaign_manager_controller.h
)
