brisko_app_sources(
  busy_spinner.cpp busy_spinner.h
  dialog_overlay.cpp dialog_overlay.h
  modal_card.cpp modal_card.h
  modal_overlay.cpp modal_overlay.h
  mobile_coming_soon_dialog.cpp mobile_coming_soon_dialog.h
  rail_paint.cpp rail_paint.h
)
