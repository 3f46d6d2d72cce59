# Home dashboard records: metrics and their formats, series, layout, feeds and insights.
brisko_app_sources(
  dash_wire.h
  dash_metric.cpp dash_metric.h
  metric_series.cpp metric_series.h
  home_series.cpp home_series.h
  dashboard_config.cpp dashboard_config.h
  dash_feeds.cpp dash_feeds.h
  dash_insight.cpp dash_insight.h
  dash_pacing.cpp dash_pacing.h
  widget_prompt.cpp widget_prompt.h
)
