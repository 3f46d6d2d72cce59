brisko_app_sources(
  models/studio_enums.cpp models/studio_enums.h
  models/studio_text_font.cpp models/studio_text_font.h
  models/studio_read.cpp models/studio_read.h
  models/studio_records.cpp models/studio_records.h
  models/studio_catalog.cpp models/studio_catalog.h
  models/studio_text_layer.cpp models/studio_text_layer.h
  services/studio_service.cpp services/studio_service.h
  render/studio_text_painter.cpp render/studio_text_painter.h
  render/studio_composite_renderer.cpp render/studio_composite_renderer.h
  widgets/studio_palette.cpp widgets/studio_palette.h
  widgets/studio_tap.cpp widgets/studio_tap.h
  widgets/studio_marks.cpp widgets/studio_marks.h
  widgets/studio_track.cpp widgets/studio_track.h
  widgets/studio_popover.cpp widgets/studio_popover.h
  composer/studio_timer_source.cpp composer/studio_timer_source.h
  composer/studio_composer_controller.cpp composer/studio_composer_controller.h
  composer/studio_composer_runs.cpp
  composer/studio_composer_framing.cpp
  composer/studio_composer_draft.cpp composer/studio_draft_brief.h
  widgets/studio_video_player.cpp widgets/studio_video_player.h
  widgets/studio_output_art.cpp widgets/studio_output_art.h
  widgets/studio_text.cpp widgets/studio_text.h
  widgets/studio_dialog.cpp widgets/studio_dialog.h
  widgets/studio_model_browser.cpp widgets/studio_model_browser.h
  widgets/studio_output_panel.cpp widgets/studio_output_panel.h
  widgets/studio_overlay_controls.cpp widgets/studio_overlay_controls.h
  widgets/studio_text_overlay_panel.cpp widgets/studio_text_overlay_panel.h
  widgets/studio_brief_panel.cpp widgets/studio_brief_panel.h
  widgets/studio_brief_references.cpp
  widgets/studio_asset_dialogs.cpp widgets/studio_asset_dialogs.h
  widgets/studio_picker_grid.cpp widgets/studio_picker_grid.h
  screens/studio_composer_header.cpp screens/studio_composer_header.h
  screens/studio_composer_page.cpp screens/studio_composer_page.h
  screens/studio_panel_parts.cpp screens/studio_panel_parts.h
  library/studio_library_state.cpp library/studio_library_state.h
  library/studio_library_delete.cpp library/studio_library_delete.h
  library/studio_library_model.cpp library/studio_library_model.h
  library/studio_run_card.cpp library/studio_run_card.h
  library/studio_tile_art.cpp library/studio_tile_art.h
  library/studio_library_grid.cpp library/studio_library_grid.h
  library/studio_library.cpp library/studio_library.h
  widgets/studio_download.cpp widgets/studio_download.h
  stage/studio_framing.cpp stage/studio_framing.h
  stage/studio_stage_geometry.cpp stage/studio_stage_geometry.h
  stage/studio_text_layer_view.cpp stage/studio_text_layer_view.h
  stage/studio_stage_notices.cpp stage/studio_stage_notices.h
  stage/studio_stage_frame.cpp stage/studio_stage_frame.h
  stage/studio_stage_toolbar.cpp stage/studio_stage_toolbar.h
  stage/studio_variant_strip.cpp stage/studio_variant_strip.h
  stage/studio_stage.cpp stage/studio_stage.h
  dialogs/studio_reframe_dialog.cpp dialogs/studio_reframe_dialog.h
  dialogs/studio_placement_board.cpp dialogs/studio_placement_board.h
  services/studio_creative_source.cpp services/studio_creative_source.h
  publish/add_to_campaigns_state.cpp publish/add_to_campaigns_state.h
  publish/add_to_campaigns_run.cpp
  publish/studio_creative_options.cpp publish/studio_creative_options.h
  publish/studio_creative_library.cpp publish/studio_creative_library.h
  publish/add_to_campaigns_steps.h
  publish/add_to_campaigns_where.cpp
  publish/add_to_campaigns_ad.cpp
  publish/add_to_campaigns_dialog.cpp publish/add_to_campaigns_dialog.h
)
