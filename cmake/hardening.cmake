# The usual hardening of a Debian program, for every target: a position-
# independent executable, stack canaries in functions with local arrays,
# checked string and memory calls where the object size is known, and a
# relocation table made read-only once the loader is done with it; for a
# Windows build the same canaries and checks and the flags of a PE file.
# None of these touch floating-point code generation, so the bytes a run
# writes stay those of an unhardened build.
add_compile_options(-fstack-protector-strong)
if(WIN32)
  # What a PE file takes instead: addresses chosen at load time (ASLR), the
  # high ones of a 64-bit process too, and no code run from data pages
  # (DEP). The stack protector's few functions are linked in statically.
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -fstack-protector-strong)
  # Each program one file that runs on any Windows: the C++, GCC, thread
  # and stack-protector runtimes linked in, no DLL but the system's own.
  add_link_options(-static)
elseif(TOVREK_STATIC)
  # One file with the C library linked in, for a Linux without the package
  # (another distribution, a container, an old system): nothing is loaded,
  # so there is no address to choose at load time and nothing to relocate.
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
  add_link_options(-static)
else()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

# glibc checks calls only when optimizing, and warns when asked to without
# it; the sanitizers do their own checking and miss calls glibc redirects.
# -U first, so that a _FORTIFY_SOURCE the compiler or CXXFLAGS set is not
# redefined with a warning.
if(NOT TOVREK_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
