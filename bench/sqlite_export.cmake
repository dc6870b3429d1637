# sqlite_export_bench starts velm-export as processes (CSV and SQLite) and reads a company
# in-process too.
if(TARGET sqlite_export_bench)
  target_link_libraries(sqlite_export_bench PRIVATE velm_books velm_sample_company)
  target_compile_definitions(sqlite_export_bench PRIVATE VELM_EXPORT_PATH="$<TARGET_FILE:velm-export>")
  add_dependencies(sqlite_export_bench velm-export)
endif()
