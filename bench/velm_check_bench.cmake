# velm_check_bench starts velm-check as a process and checks the sample company in-process too.
if(TARGET velm_check_bench)
  target_link_libraries(velm_check_bench PRIVATE velm_books velm_sample_company)
  target_compile_definitions(velm_check_bench PRIVATE VELM_CHECK_PATH="$<TARGET_FILE:velm-check>")
  add_dependencies(velm_check_bench velm-check)
endif()
