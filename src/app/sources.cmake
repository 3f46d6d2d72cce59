brisko_app_sources(
  agent_chat_install.cpp agent_chat_install.h
  brisko_app.cpp brisko_app.h
  embedded_cloud_app.cpp embedded_cloud_app.h
  service_tree.cpp service_tree.h
  campaigns_section.cpp campaigns_section.h
  home_section.cpp home_section.h
  reports_section.cpp reports_section.h
)
