# Install rules and packages: `cmake --install BUILD --prefix P` and
# `cpack -G DEB` (run in the build folder) give the same tree:
#   bin/tovrek
#   share/man/man1/tovrek.1
#   share/doc/tovrek/README.md, share/doc/tovrek/examples/board.pcb
# Included last from the top-level CMakeLists.txt, once every target exists.

include(GNUInstallDirs)

set(TOVREK_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrek)

if(TARGET tovrek)
  install(TARGETS tovrek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/tovrek.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${TOVREK_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/board.pcb
  DESTINATION ${TOVREK_DOC_DIR}/examples)

# The man page is plain roff kept in the tree, so that it reads without a
# build; its .TH line must name this version (tests/packaging checks it).

set(CPACK_PACKAGE_NAME tovrek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tovrek developers")
set(CPACK_PACKAGE_CONTACT "tovrek maintainers <maintainers@users.noreply.c-seed-7ba9de29.example>")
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
# dpkg-shlibdeps (from dpkg-dev) computes the exact Depends line; without it
# the package names the two libraries a C++ program always needs.
find_program(TOVREK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOVREK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

if(TOVREK_DPKG)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/" "\\.swp$")
# Write every value above into the CPack configuration exactly as set here.
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
