# The package's documents and the Debian package. Included from the top-level CMakeLists.txt.
#
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
#   (cd build-rel && cpack -G DEB)      # velm-maintenance_VERSION_ARCH.deb
#
# The copyright and the changelog stand where Debian's policy has them, the changelog
# compressed as the manual pages are; `cmake --install` puts them beside the commands too.
set(VELM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELM_PACKAGE_NAME})
set(VELM_PACKAGE_MAINTAINER "VELM maintenance <velm-maintenance@example.org>"
    CACHE STRING "The package's Maintainer field")
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
                   COMMAND ${VELM_GZIP} -9n -c ${changelog} > ${changelog_gz}
                   DEPENDS ${changelog}
                   COMMENT "Compressing the changelog")
add_custom_target(package_documents ALL DEPENDS ${changelog_gz})
install(FILES packaging/copyright ${changelog_gz} DESTINATION ${VELM_DOC_DIR})

# A package holds what an installed program is built with, never a sanitized test build: there
# is no package configuration in one.
if(VELM_SANITIZE)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance programs for VELM accounts-receivable files")
# The long description as Debian shows it: lines of at most 79 characters, a blank one between
# paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [[
UNPOST takes a posted transaction back out of the books, UPGVELM converts
the data files of the versions before 3.00 into the 3.00 formats, and
ACCTPURG removes customers from the customer master: the maintenance
programs of the VELM accounts-receivable package, rebuilt as full-screen
programs for today's terminals over the same files, byte for byte. Each
change is made so that a stop at any moment leaves the books whole.

velm-check tells what in a company's files would make the programs refuse,
stop or go wrong, velm-export writes the books out as CSV, JSON or an SQLite
database, velm-report makes a page of them to read in a browser or print,
and velm-sample lays out a sample company to try them on.]])
# The package's name, its version with no Debian revision (a native package) and the machine's
# architecture.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELM_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies as dpkg-shlibdeps finds them from the binaries (ncursesw, libsqlite3,
# the C and C++ run-times).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Modes as the files have them (0644 and 0755), never the umask of the machine that builds.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
