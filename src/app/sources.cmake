brisko_app_sources(
  brisko_app.cpp brisko_app.h
  service_tree.cpp service_tree.h
)
