brisko_app_sources(
  box_shadow.cpp box_shadow.h
  campaign_format.cpp campaign_format.h
  campaign_palette.cpp campaign_palette.h
  composer_popover.cpp composer_popover.h
  ds_animation.cpp ds_animation.h
  ds_paint.cpp ds_paint.h
  brisko_select.cpp brisko_select.h
  brisko_text_field.cpp brisko_text_field.h
  ds_text.cpp ds_text.h
  field_styles.cpp field_styles.h
  kit_colors.cpp kit_colors.h
  popover_geometry.cpp popover_geometry.h
  popover_panel.cpp popover_panel.h
)
