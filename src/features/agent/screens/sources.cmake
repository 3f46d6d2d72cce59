brisko_app_sources(
  chat_composer.cpp chat_composer.h
  chat_view.cpp chat_view.h
)
