brisko_app_sources(
  campaign_tree.cpp campaign_tree.h
  campaign_service.cpp campaign_service.h
  campaign_action_service.cpp campaign_action_service.h
  campaign_metrics_service.cpp campaign_metrics_service.h
  creative_file_picker.cpp creative_file_picker.h
  creative_service.cpp creative_service.h
)
