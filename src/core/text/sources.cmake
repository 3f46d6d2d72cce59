brisko_app_sources(
  bidi_isolate.cpp bidi_isolate.h
  figures.cpp figures.h
  markdown_clipboard.cpp markdown_clipboard.h
)
