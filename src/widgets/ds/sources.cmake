brisko_app_sources(
  box_shadow.cpp box_shadow.h
  campaign_format.cpp campaign_format.h
  campaign_palette.cpp campaign_palette.h
)
