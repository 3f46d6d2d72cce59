brisko_add_test(test_report_records SOURCES test_report_records.cpp LIBS brisko_app)
brisko_add_test(test_report_format SOURCES test_report_format.cpp LIBS brisko_app)
brisko_add_test(test_report_service SOURCES test_report_service.cpp hosted_reports.cpp hosted_reports.h report_workspace.h LIBS brisko_app)
brisko_add_test(test_report_export SOURCES test_report_export.cpp hosted_reports.cpp hosted_reports.h LIBS brisko_app)
brisko_add_test(test_reports_page SOURCES test_reports_page.cpp hosted_reports.cpp hosted_reports.h report_workspace.h LIBS brisko_app)
brisko_add_test(test_report_article SOURCES test_report_article.cpp hosted_reports.cpp hosted_reports.h report_workspace.h LIBS brisko_app)
brisko_add_test(test_report_pdf_tables SOURCES test_report_pdf_tables.cpp LIBS brisko_app)
brisko_add_test(test_narrative_wide_tables SOURCES test_narrative_wide_tables.cpp LIBS brisko_app)

# The client-ready Markdown export fuzzed for a minute from a fixed seed (a longer run by hand:
# tools/markdown_fuzz).
if(TARGET brisko_markdown_fuzz)
  add_test(NAME markdown_export_fuzz COMMAND brisko_markdown_fuzz --export --seed 1 --seconds 60)
  set(_fuzz_env "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
  if(BRISKO_SANITIZE)
    list(APPEND _fuzz_env ${BRISKO_SANITIZER_ENVIRONMENT})
  endif()
  set_tests_properties(markdown_export_fuzz PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 ENVIRONMENT "${_fuzz_env}")
endif()
