# TOVREK_SANITIZE: build everything, tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any finding ends the program (no recovery), so a
# test that trips a sanitizer fails; there are no suppressions.
option(TOVREK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TOVREK_SANITIZE)
  set(TOVREK_SANITIZE_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${TOVREK_SANITIZE_FLAGS})
  add_link_options(${TOVREK_SANITIZE_FLAGS})
endif()
