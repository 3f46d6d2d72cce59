brisko_app_sources(
  markdown_view.cpp markdown_view.h
)
