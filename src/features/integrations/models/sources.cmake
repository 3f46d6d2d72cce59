brisko_app_sources(
  ad_platform.cpp ad_platform.h
  integration.cpp integration.h
  platform_visuals.cpp platform_visuals.h
)
