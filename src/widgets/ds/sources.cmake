brisko_app_sources(
  account_forms.cpp account_forms.h
  account_kit.cpp account_kit.h
  campaign_control_paint.cpp campaign_control_paint.h
  campaign_controls.cpp campaign_controls.h
  box_shadow.cpp box_shadow.h
  brisko_badge.cpp brisko_badge.h
  brisko_banner.cpp brisko_banner.h
  brisko_chips.cpp brisko_chips.h
  brisko_empty_state.cpp brisko_empty_state.h
  brisko_select.cpp brisko_select.h
  brisko_text_field.cpp brisko_text_field.h
  typed_drafts.cpp typed_drafts.h
  campaign_delivery.cpp campaign_delivery.h
  campaign_format.cpp campaign_format.h
  campaign_palette.cpp campaign_palette.h
  composer_popover.cpp composer_popover.h
  confirm_delete_dialog.cpp confirm_delete_dialog.h
  prepared_file_dialog.cpp prepared_file_dialog.h
  ds_animation.cpp ds_animation.h
  ds_editors.cpp ds_editors.h
  text_limits.cpp text_limits.h
  ds_icon_button.cpp ds_icon_button.h
  focus_handover.cpp focus_handover.h focus_spot.h
  arrival_guard.cpp arrival_guard.h
  item_keys.cpp item_keys.h
  scroll_area_keys.cpp scroll_area_keys.h
  scroll_place.cpp scroll_place.h
  page_focus.cpp page_focus.h
  notice_clearance.h
  ds_paint.cpp ds_paint.h
  ds_text.cpp ds_text.h
  field_styles.cpp field_styles.h
  filled_icon.cpp filled_icon.h
  kit_colors.cpp kit_colors.h
  link_text.cpp link_text.h
  popover_geometry.cpp popover_geometry.h
  popover_panel.cpp popover_panel.h
  rolling_number.cpp rolling_number.h
  rounded_clip.cpp rounded_clip.h
  dash_walker.cpp dash_walker.h
  hatch_painter.cpp hatch_painter.h
  sparkline.cpp sparkline.h
  thumbnail_loader.cpp thumbnail_loader.h
  window_blending.cpp window_blending.h
  window_hold.cpp window_hold.h
  window_title_bar.cpp window_title_bar.h
  workspace_kit.cpp workspace_kit.h
)

# Whether the X11 screen blends see-through windows is asked of the X server (window_blending.cpp).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BRISKO_XCB QUIET xcb)
endif()
if(BRISKO_XCB_FOUND)
  target_link_libraries(brisko_app PRIVATE ${BRISKO_XCB_LINK_LIBRARIES})
endif()
