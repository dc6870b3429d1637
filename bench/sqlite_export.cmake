# sqlite_export_bench starts velm-export as processes (CSV and SQLite) and reads a company
# in-process too.
if(TARGET sqlite_export_bench)
  target_link_libraries(sqlite_export_bench PRIVATE velm_books velm_sample_company)
  target_compile_definitions(sqlite_export_bench PRIVATE VELM_EXPORT_PATH="$<TARGET_FILE:velm-export>")
  add_dependencies(sqlite_export_bench velm-export)
endif()
# report_bench starts velm-report and velm-check as processes, and Chromium on the pages.
if(TARGET report_bench)
  target_link_libraries(report_bench PRIVATE velm_sample_company)
  target_compile_definitions(report_bench PRIVATE VELM_REPORT_PATH="$<TARGET_FILE:velm-report>"
                                                  VELM_CHECK_PATH="$<TARGET_FILE:velm-check>")
  add_dependencies(report_bench velm-report velm-check)
endif()
