# Install rules and packages: `cmake --install BUILD --prefix P` and
# `cpack -G DEB` (run in the build folder) give the same tree:
#   bin/tovrek, bin/tovrek-check
#   share/man/man1/tovrek.1.gz, share/man/man1/tovrek-check.1.gz
#   share/doc/tovrek/README.md, copyright, changelog.gz
#   share/doc/tovrek/examples/board.pcb, share/doc/tovrek/examples/board.lib
# Included last from the top-level CMakeLists.txt, once every target exists.
# A Windows build makes a zip instead (packaging_windows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
  return()
endif()

include(GNUInstallDirs)

set(TOVREK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrek)
set(TOVREK_MAINTAINER
  "tovrek maintainers <maintainers@users.noreply.c-seed-7ba9de29.example>"
  CACHE STRING "Maintainer of the Debian package, who also signs its changelog")

# The Debian copyright file in the machine-readable format, its licence text
# taken from LICENSE so that the two cannot drift apart.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tovrek_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" tovrek_license_line "${tovrek_license}")
set(TOVREK_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${tovrek_license}" "Permission is hereby granted" tovrek_grant)
string(SUBSTRING "${tovrek_license}" ${tovrek_grant} -1 tovrek_license)
string(STRIP "${tovrek_license}" tovrek_license)
# A licence paragraph is indented by one blank, an empty line written " .".
string(REPLACE "\n\n" "\n.\n" tovrek_license "${tovrek_license}")
string(REPLACE "\n" "\n " TOVREK_LICENSE_TEXT " ${tovrek_license}")
set(tovrek_copyright ${PROJECT_BINARY_DIR}/doc/copyright)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${tovrek_copyright} @ONLY)

# Debian keeps manual pages and changelogs compressed, with neither a file
# name nor a time in the gzip header, so that two builds give the same bytes.
find_program(TOVREK_GZIP gzip)
if(NOT TOVREK_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual page and the changelog")
endif()
# compress_document(PLAIN COMPRESSED): COMPRESSED, named NAME.gz, made from PLAIN.
function(compress_document plain compressed)
  string(REGEX REPLACE "\\.gz$" "" uncompressed ${compressed})
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${plain} ${uncompressed}
    COMMAND ${TOVREK_GZIP} -9nf ${uncompressed}
    DEPENDS ${plain} VERBATIM)
endfunction()
# The man page is plain roff kept in the tree, so that it reads without a
# build; its .TH line must name this version (tests/packaging checks it).
set(tovrek_man_page ${PROJECT_BINARY_DIR}/doc/tovrek.1.gz)
compress_document(${PROJECT_SOURCE_DIR}/doc/tovrek.1 ${tovrek_man_page})
set(tovrek_check_man_page ${PROJECT_BINARY_DIR}/doc/tovrek-check.1.gz)
compress_document(${PROJECT_SOURCE_DIR}/doc/tovrek-check.1 ${tovrek_check_man_page})
set(tovrek_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
  ${PROJECT_BINARY_DIR}/doc/changelog.text @ONLY)
compress_document(${PROJECT_BINARY_DIR}/doc/changelog.text ${tovrek_changelog})
add_custom_target(tovrek_documents ALL DEPENDS ${tovrek_man_page} ${tovrek_check_man_page} ${tovrek_changelog})

if(TARGET tovrek)
  # So that the program alone (`make demo`) can be installed as well.
  add_dependencies(tovrek tovrek_documents)
  # A program installed for use is stripped, as a package's is; the symbols
  # stay in the build tree's copy. `cmake --install` runs this before the
  # program's own rule, which strips when told to.
  option(TOVREK_INSTALL_STRIPPED "Strip the program that cmake --install installs" ON)
  if(TOVREK_INSTALL_STRIPPED)
    install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
  endif()
  install(TARGETS tovrek tovrek-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${tovrek_man_page} ${tovrek_check_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tovrek_copyright} ${tovrek_changelog}
  DESTINATION ${TOVREK_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/board.pcb ${PROJECT_SOURCE_DIR}/examples/board.lib
  DESTINATION ${TOVREK_DOC_DIR}/examples)
# The static binary goes to systems without Debian's copyright file, so its
# archive carries the licence as it stands.
if(TOVREK_STATIC)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TOVREK_DOC_DIR})
endif()

set(CPACK_PACKAGE_NAME tovrek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tovrek developers")
set(CPACK_PACKAGE_CONTACT ${TOVREK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "turn a printed-circuit board layout into a part of a parts library")
set(CPACK_PACKAGE_DESCRIPTION
  "tovrek reads the draw-item section of a board layout text file (.pcb) and
writes its flashes, lands and lines, relative to their smallest X and Y,
as one named part into a parts-library text file (.lib), new or appended.
Both files follow the MS-DOS text rules (CR LF, the 0x1A end mark); the
messages are Japanese texts in Shift-JIS (CP932).")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TOVREK_DPKG dpkg)
if(TOVREK_DPKG)
  execute_process(COMMAND ${TOVREK_DPKG} --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# The Depends line is always the one dpkg-shlibdeps (from dpkg-dev) computes
# from the libraries the program loads; a guess would name libraries it does
# not load and miss ones it does. Building the package without it stops with
# a message (see packaging_check.cmake), which runs when cpack does.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/packaging_check.cmake)

if(TOVREK_DPKG AND NOT TOVREK_STATIC)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
# The static build's archive: tovrek-VERSION-linux-ARCH-static.tar.gz, one
# folder of that name holding bin/ and share/.
set(CPACK_TOVREK_STATIC ${TOVREK_STATIC})
if(TOVREK_STATIC)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" tovrek_platform)
  set(CPACK_PACKAGE_FILE_NAME tovrek-${PROJECT_VERSION}-${tovrek_platform}-static)
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/" "\\.swp$")
# Write every value above into the CPack configuration exactly as set here.
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
