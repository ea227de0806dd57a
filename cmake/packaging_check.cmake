# Run by cpack before it builds a package. A Debian package's Depends line
# comes from dpkg-shlibdeps; without it there is no package rather than one
# with a wrong Depends line. And Debian wants its programs linked against
# the system's libraries, so the static build makes no Debian package.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_TOVREK_STATIC)
  message(FATAL_ERROR "the static build is packaged with cpack -G TGZ; the Debian package is the dynamic "
                      "build's (configure without TOVREK_STATIC)")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(TOVREK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TOVREK_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "building a Debian package needs dpkg-shlibdeps (Debian: apt-get install dpkg-dev), "
                        "which works out the package's Depends line")
  endif()
endif()
