# Link-time optimisation in the optimized builds: each module keeps its own
# job behind its own header, and the passes call across them once a line
# (the item reader, the item-line writer, the stream's line take); across a
# module's boundary the compiler sees the call only at link time. The
# sanitizer and fuzzing builds leave it off, as do compilers without it.
option(TOVREK_LTO "Optimize across modules at link time in the optimized builds" ON)
if(TOVREK_LTO AND NOT TOVREK_SANITIZE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT tovrek_ipo_supported OUTPUT tovrek_ipo_output LANGUAGES CXX)
  if(tovrek_ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
  else()
    message(STATUS "link-time optimisation is not supported here: ${tovrek_ipo_output}")
  endif()
endif()
