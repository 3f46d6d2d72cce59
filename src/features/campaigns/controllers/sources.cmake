brisko_app_sources(
  campaign_controller.h
)
