# The Windows package: `cpack -G ZIP` in a Windows build folder (see
# cmake/toolchain-mingw64.cmake) gives tovrek-VERSION-win64.zip, whose one
# folder tovrek-VERSION-win64 holds
#   tovrek.exe, tovrek-check.exe  the programs, stripped, no DLL of their own
#   README.md, LICENSE.txt     as in the sources
#   tovrek.txt, tovrek-check.txt  the manual pages as plain text with CR LF
#   examples/board.pcb, examples/board.lib
# Included from packaging.cmake in place of the Debian rules.

# The manual as Notepad reads it: groff's plain text (no bold or underline
# by overstriking), each line ended by CR LF.
find_program(TOVREK_GROFF groff)
if(NOT TOVREK_GROFF)
  message(FATAL_ERROR "groff is needed to write the manual of the Windows package as text")
endif()
set(tovrek_manual_texts)
foreach(page tovrek tovrek-check)
  set(text ${PROJECT_BINARY_DIR}/doc/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${TOVREK_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/${page}.1
      -DTEXT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake VERBATIM)
  list(APPEND tovrek_manual_texts ${text})
endforeach()
add_custom_target(tovrek_documents ALL DEPENDS ${tovrek_manual_texts})

if(TARGET tovrek)
  add_dependencies(tovrek tovrek_documents)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
  install(TARGETS tovrek tovrek-check RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tovrek_manual_texts} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/examples/board.pcb ${PROJECT_SOURCE_DIR}/examples/board.lib
  DESTINATION examples)

set(CPACK_PACKAGE_NAME tovrek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "tovrek developers")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
