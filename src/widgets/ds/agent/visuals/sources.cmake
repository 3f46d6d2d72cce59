brisko_app_sources(
  ad_thumb.cpp ad_thumb.h
  viz_format.cpp viz_format.h
  viz_painters.cpp viz_painters.h
  viz_palette.cpp viz_palette.h
  viz_pieces.cpp viz_pieces.h
)
