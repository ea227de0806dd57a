# Writes the manual page PAGE as plain text TEXT with CR LF line ends, with
# groff (GROFF): cmake -DGROFF=... -DPAGE=... -DTEXT=... -P manual_text.cmake
# -k: the page is UTF-8; -P-cbou: no escape sequences and no overstriking.
execute_process(COMMAND ${GROFF} -k -Tutf8 -man -P-cbou ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE failed
  ENCODING UTF-8)
if(failed)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
