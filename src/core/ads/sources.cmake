brisko_app_sources(
  ad_platform.cpp ad_platform.h
  campaign_enums.cpp campaign_enums.h
  integration_status.cpp integration_status.h
)
