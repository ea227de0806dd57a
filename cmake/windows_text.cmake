# Writes a text file as Notepad reads it: each line ended by CR LF, and a
# text that is not plain ASCII begun with the UTF-8 mark (EF BB BF), without
# which older Notepad takes it for the ANSI code page.
#   cmake -DGROFF=... -DPAGE=page.1 -DTEXT=out.txt -P windows_text.cmake
#     the manual page PAGE rendered by groff: -k, the page is UTF-8;
#     -rHY=0, no words broken across lines, so no hyphens U+2010 that the
#     source never had; -P-cbou, no escape sequences and no overstriking
#   cmake -DSOURCE=README.md -DTEXT=README.txt -P windows_text.cmake
#     a text of the sources as it stands
if(DEFINED PAGE)
  execute_process(COMMAND ${GROFF} -k -Tutf8 -man -rHY=0 -P-cbou ${PAGE}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed
    ENCODING UTF-8)
  if(failed)
    message(FATAL_ERROR "groff could not render ${PAGE}")
  endif()
else()
  file(READ ${SOURCE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(REGEX MATCH "[^\t\r\n -~]" not_ascii "${text}")
if(not_ascii)
  string(ASCII 239 187 191 mark)
  set(text "${mark}${text}")
endif()
file(WRITE ${TEXT} "${text}")
