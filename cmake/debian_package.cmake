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
# The release date, from the release line of the same file, dates the
# changelog's entry (Debian asks for the form of RFC 5322).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/front/help.cpp zarn_release_line
     REGEX "RELEASE_TEXT = \"[0-9]+-[0-9]+-[0-9]+ ")
if(NOT zarn_release_line MATCHES "RELEASE_TEXT = \"([0-9]+)-([0-9]+)-([0-9]+) ")
  message(FATAL_ERROR "no release date in src/front/help.cpp")
endif()
set(zarn_year ${CMAKE_MATCH_1})
math(EXPR zarn_month "${CMAKE_MATCH_2}")
math(EXPR zarn_day "${CMAKE_MATCH_3}")
# Days since 1970-01-01, a Thursday, by H. Hinnant's days_from_civil: the
# year taken to begin on 1 March, so that a leap day ends it.
if(zarn_month LESS_EQUAL 2)
  math(EXPR zarn_y "${zarn_year} - 1")
  math(EXPR zarn_m "${zarn_month} + 9")
else()
  set(zarn_y ${zarn_year})
  math(EXPR zarn_m "${zarn_month} - 3")
endif()
math(EXPR zarn_era "${zarn_y} / 400")
math(EXPR zarn_yoe "${zarn_y} - ${zarn_era} * 400")
math(EXPR zarn_doy "(153 * ${zarn_m} + 2) / 5 + ${zarn_day} - 1")
math(EXPR zarn_doe "${zarn_yoe} * 365 + ${zarn_yoe} / 4 - ${zarn_yoe} / 100 + ${zarn_doy}")
math(EXPR zarn_days "${zarn_era} * 146097 + ${zarn_doe} - 719468")
math(EXPR zarn_weekday "(${zarn_days} + 4) % 7")
set(zarn_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(zarn_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET zarn_weekdays ${zarn_weekday} zarn_weekday_name)
math(EXPR zarn_month_index "${zarn_month} - 1")
list(GET zarn_months ${zarn_month_index} zarn_month_name)
if(zarn_day LESS 10)
  set(zarn_day "0${zarn_day}")
endif()
set(ZARN_RELEASE_DATE "${zarn_weekday_name}, ${zarn_day} ${zarn_month_name} ${zarn_year} 12:00:00 +0000")

# Whoever builds the package for others names themself here.
set(ZARN_MAINTAINER "zarn project <zarn@example.org>" CACHE STRING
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
set(CPACK_PACKAGE_CONTACT ${ZARN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZARN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies as dpkg-shlibdeps reads them from the binary (dpkg-dev),
# and ICU's library, which zarn loads only when a name needs it and so
# names itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${ZARN_ICU_PACKAGE})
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
set(CPACK_ZARN_OVERRIDES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides)
set(CPACK_ZARN_OBJCOPY ${CMAKE_OBJCOPY})

include(CPack)
