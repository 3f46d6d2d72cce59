brisko_app_sources(
  markdown_clipboard.cpp markdown_clipboard.h
)
