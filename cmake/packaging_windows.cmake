# The Windows package: `cpack -G ZIP` in a Windows build folder (see
# cmake/toolchain-mingw64.cmake) gives tovrek-VERSION-win64.zip, whose one
# folder tovrek-VERSION-win64 holds
#   tovrek.exe, tovrek-check.exe  the programs, stripped, no DLL of their own
#   README.txt, LICENSE.txt    README.md and LICENSE with CR LF
#   tovrek.txt, tovrek-check.txt  the manual pages as plain text with CR LF
# (the texts that are not plain ASCII begin with the UTF-8 mark)
#   examples/board.pcb, examples/board.lib
# Included from packaging.cmake in place of the Debian rules.

# The texts as Notepad reads them (cmake/windows_text.cmake).
find_program(TOVREK_GROFF groff)
if(NOT TOVREK_GROFF)
  message(FATAL_ERROR "groff is needed to write the manual of the Windows package as text")
endif()
set(windows_text_script ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
set(tovrek_windows_texts)
foreach(page tovrek tovrek-check)
  set(text ${PROJECT_BINARY_DIR}/doc/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${TOVREK_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/${page}.1
      -DTEXT=${text} -P ${windows_text_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1 ${windows_text_script} VERBATIM)
  list(APPEND tovrek_windows_texts ${text})
endforeach()
foreach(pair README.md:README.txt LICENSE:LICENSE.txt)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(text ${PROJECT_BINARY_DIR}/doc/${name})
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${source} -DTEXT=${text}
      -P ${windows_text_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${windows_text_script} VERBATIM)
  list(APPEND tovrek_windows_texts ${text})
endforeach()
add_custom_target(tovrek_documents ALL DEPENDS ${tovrek_windows_texts})

if(TARGET tovrek)
  add_dependencies(tovrek tovrek_documents)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
  install(TARGETS tovrek tovrek-check RUNTIME DESTINATION .)
endif()
install(FILES ${tovrek_windows_texts} DESTINATION .)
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
