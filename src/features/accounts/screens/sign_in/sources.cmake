brisko_app_sources(
  login_validation.cpp login_validation.h
  sign_in_chrome.cpp sign_in_chrome.h
  login_screen.cpp login_screen.h
  create_organisation_screen.cpp create_organisation_screen.h
)
