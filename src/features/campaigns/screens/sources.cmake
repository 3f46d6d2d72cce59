# The campaign manager page: its state and operations, bars and panels, and the inspector; the
# entity table and the copy-across-platforms dialog; the create-campaign sheet with its creative
# composer, targeting search and TikTok identity dialog.
brisko_app_sources(
  campaign_copy_dialog.cpp campaign_copy_dialog.h
  campaign_approvals_rail.cpp campaign_approvals_rail.h
  campaign_manager_state.cpp campaign_manager_state.h
  campaign_manager_controller.cpp campaign_manager_controller.h
  campaign_manager_bars.cpp campaign_manager_bars.h
  campaign_manager_bar_parts.cpp campaign_manager_bar_parts.h
  campaign_filter_bar.cpp
  campaign_manager_panels.cpp
  campaign_inspector.cpp campaign_inspector.h
  campaign_manager_page.cpp campaign_manager_page.h
  campaign_table.cpp campaign_table.h
  campaign_table_columns.cpp campaign_table_columns.h
  campaign_table_delegate.cpp campaign_table_delegate.h
  campaign_table_model.cpp campaign_table_model.h
  campaign_table_view.cpp campaign_table_view.h
  create_campaign_flow.cpp create_campaign_flow.h
  create_campaign_parts.cpp create_campaign_parts.h
  create_campaign_editors.cpp create_campaign_editors.h
  create_campaign_wizard.cpp create_campaign_wizard.h
  creative_composer.cpp creative_composer.h
  targeting_picker.cpp targeting_picker.h
  tiktok_identity_dialog.cpp tiktok_identity_dialog.h
)
