# Reports: the report record and metrics pack, formats and alerts, the service and controller,
# the exports, the reports page, the report view and the dialogs.
brisko_app_sources(
  models/report.cpp models/report.h models/report_fields.h
  models/report_metrics_pack.cpp models/report_metrics_pack.h
  models/report_format.cpp models/report_format.h
  models/report_alerts.cpp models/report_alerts.h
  models/report_edit_draft.h
  services/report_service.cpp services/report_service.h
  controllers/report_controller.cpp controllers/report_controller.h
  export/report_markdown.cpp export/report_markdown.h
)
brisko_app_sources(
  models/report_generate_request.cpp models/report_generate_request.h
  export/report_pdf.cpp export/report_pdf.h
  widgets/report_flow_layout.cpp widgets/report_flow_layout.h
  widgets/report_chip.cpp widgets/report_chip.h
  widgets/report_dialog.cpp widgets/report_dialog.h
  widgets/report_scope_selection.cpp widgets/report_scope_selection.h
  widgets/report_range_picker.cpp widgets/report_range_picker.h
  widgets/generate_report_dialog.cpp widgets/generate_report_dialog.h
  widgets/report_export_dialog.cpp widgets/report_export_dialog.h
  widgets/report_section_header.cpp widgets/report_section_header.h
  widgets/report_kpi_strip.cpp widgets/report_kpi_strip.h
  widgets/report_pacing_sections.cpp widgets/report_pacing_sections.h
  widgets/report_entity_sections.cpp widgets/report_entity_sections.h
  widgets/report_audit.cpp widgets/report_audit.h
  widgets/report_edit_panel.cpp widgets/report_edit_panel.h
  widgets/report_narrative.cpp widgets/report_narrative.h
  widgets/report_narrative_table.cpp widgets/report_narrative_table.h
  screens/reports_context.h
  screens/report_list.cpp screens/report_list.h
  screens/report_view.cpp screens/report_view.h
  screens/report_article.cpp screens/report_article.h
  screens/reports_page.cpp screens/reports_page.h
)
