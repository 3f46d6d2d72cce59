brisko_app_sources(
  project_dialogs.cpp project_dialogs.h
)
