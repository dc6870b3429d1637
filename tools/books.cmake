# velm-check and velm-export: read-only looks at the books. Their logic is a library of its own,
# so that the tests run it in-process; included from the top-level CMakeLists.txt.
velm_library(velm_books tools/books)
find_package(SQLite3 REQUIRED)  # Debian's libsqlite3-dev: the export's database
target_link_libraries(velm_books PUBLIC velm_datafiles velm_platform velm_companies SQLite::SQLite3)
foreach(tool check export report)
  add_executable(velm-${tool} tools/velm_${tool}.cpp)
  target_link_libraries(velm-${tool} PRIVATE velm_books)
  velm_quick_start(velm-${tool})
endforeach()
