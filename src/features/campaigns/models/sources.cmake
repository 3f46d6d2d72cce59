brisko_app_sources(
  campaign_fields.cpp campaign_fields.h
  campaign.cpp campaign.h
  ad_group.cpp ad_group.h
  ad.cpp ad.h
  campaign_rows.cpp campaign_rows.h
)
