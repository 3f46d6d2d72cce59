brisko_app_sources(
  app_route.cpp app_route.h
  app_route_parser.h
  app_router_delegate.cpp app_router_delegate.h
  gate_model.cpp gate_model.h
  auth_gate.cpp auth_gate.h
  route_transition.cpp route_transition.h
)
