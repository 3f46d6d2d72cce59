brisko_app_sources(
  agent_visual_card.cpp agent_visual_card.h
  chart_view.cpp chart_view.h
  creative_views.cpp creative_views.h
  funnel_views.cpp funnel_views.h
  metric_views.cpp metric_views.h
  ranking_views.cpp ranking_views.h
  trend_views.cpp trend_views.h
  what_changed_view.cpp what_changed_view.h
)
