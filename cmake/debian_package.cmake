# The Debian package, made by "cpack -G DEB" in the build folder: the
# binary, the manual page and the completions as installed, plus the
# copyright file and changelog that Debian asks of every package.

# The package carries the version the program reports.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/front/help.cpp zarn_version_line
     REGEX "VERSION_NUMBER = \"[^\"]+\"")
if(zarn_version_line MATCHES "VERSION_NUMBER = \"([^\"]+)\"")
  set(ZARN_PACKAGE_VERSION ${CMAKE_MATCH_1})
else()
  set(ZARN_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(ZARN_PACKAGE_MAINTAINER "zarn project <zarn@example.org>" CACHE STRING
    "Maintainer field of the Debian package: name <e-mail>")

set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VERSION ${ZARN_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert the letter case of file and directory names")
set(CPACK_PACKAGE_DESCRIPTION
    "zarn renames files and directories in place so that the letters of
their names change case: lower, upper, capitalised, or every word
capitalised, for the whole name or for body and extension separately.
Names that already mix cases are left alone unless forced, a rename
never replaces another entry, every change is reported, and a check
mode shows what would change without touching anything.")
set(CPACK_PACKAGE_CONTACT ${ZARN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZARN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies as dpkg-shlibdeps reads them from the binary (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Compresses the manual page and adds the copyright file and changelog in
# the staging folder only, so that "cmake --install" stays as it is.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_stage.cmake)
# Read by the staging script, which runs inside cpack.
set(CPACK_ZARN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
set(CPACK_ZARN_COPYRIGHT ${CMAKE_SOURCE_DIR}/cmake/debian/copyright)
set(CPACK_ZARN_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_ZARN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/zarn)
set(CPACK_ZARN_DATADIR ${CMAKE_INSTALL_DATADIR})

include(CPack)
