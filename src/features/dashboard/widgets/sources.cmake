# The home dashboard's tile kit: tokens, controls, painters, placeholders, the frame, the chart
# and the tile bodies.
brisko_app_sources(
  dash_tokens.cpp dash_tokens.h
  dash_controls.cpp dash_controls.h
  dash_painters.cpp dash_painters.h
  dash_shimmer.cpp dash_shimmer.h
  dash_kit.cpp dash_kit.h
  dash_frame.cpp dash_frame.h
  dash_host.cpp dash_host.h
  dash_chart_geometry.cpp dash_chart_geometry.h
  dash_chart.cpp dash_chart.h
  kpi_bodies.cpp kpi_bodies.h
  insights_body.cpp insights_body.h
  approval_rows.cpp approval_rows.h
  change_rows.cpp change_rows.h
  platform_bodies.cpp platform_bodies.h
  creatives_body.cpp creatives_body.h
  pacing_bodies.cpp pacing_bodies.h
)
