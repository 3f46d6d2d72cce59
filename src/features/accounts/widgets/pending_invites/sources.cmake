brisko_app_sources(
  pending_invites_banner.cpp pending_invites_banner.h
)
