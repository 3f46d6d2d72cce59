brisko_app_sources(
  simple_markdown.cpp simple_markdown.h
  markdown_layout.cpp markdown_layout.h
)
