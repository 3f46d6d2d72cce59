brisko_app_sources(
  account_forms.cpp account_forms.h
  account_kit.cpp account_kit.h
  box_shadow.cpp box_shadow.h
  brisko_badge.cpp brisko_badge.h
  brisko_banner.cpp brisko_banner.h
  brisko_chips.cpp brisko_chips.h
  brisko_empty_state.cpp brisko_empty_state.h
  brisko_select.cpp brisko_select.h
  brisko_text_field.cpp brisko_text_field.h
  campaign_delivery.cpp campaign_delivery.h
  campaign_format.cpp campaign_format.h
  campaign_palette.cpp campaign_palette.h
  composer_popover.cpp composer_popover.h
  confirm_delete_dialog.cpp confirm_delete_dialog.h
  ds_animation.cpp ds_animation.h
  ds_icon_button.cpp ds_icon_button.h
  ds_paint.cpp ds_paint.h
  ds_text.cpp ds_text.h
  field_styles.cpp field_styles.h
  kit_colors.cpp kit_colors.h
  popover_geometry.cpp popover_geometry.h
  popover_panel.cpp popover_panel.h
  rolling_number.cpp rolling_number.h
  sparkline.cpp sparkline.h
  window_title_bar.cpp window_title_bar.h
  workspace_kit.cpp workspace_kit.h
)
