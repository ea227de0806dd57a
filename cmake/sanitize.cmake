# TOVREK_SANITIZE: build everything, tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any finding ends the program (no recovery), so a
# test that trips a sanitizer fails; there are no suppressions.
option(TOVREK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TOVREK_SANITIZE)
  set(TOVREK_SANITIZE_FLAGS
    -fsanitize=address,undefined
    # Not in GCC's "undefined" group: a double cast to an integer it does not fit.
    -fsanitize=float-cast-overflow
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${TOVREK_SANITIZE_FLAGS})
  add_link_options(${TOVREK_SANITIZE_FLAGS})
  # The program's own checks of its invariants, on in every Debug build too.
  add_compile_definitions(TOVREK_SANITIZE=1)
endif()
