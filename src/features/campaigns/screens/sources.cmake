# The campaign manager page: its state and operations, bars and panels, and the inspector; the
# entity table and the copy-across-platforms dialog.
brisko_app_sources(
  campaign_copy_dialog.cpp campaign_copy_dialog.h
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
)
