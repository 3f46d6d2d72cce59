brisko_app_sources(
  brisko_app.cpp brisko_app.h
  embedded_cloud_app.cpp embedded_cloud_app.h
  service_tree.cpp service_tree.h
)
