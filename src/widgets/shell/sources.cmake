brisko_app_sources(
  busy_spinner.cpp busy_spinner.h
)
