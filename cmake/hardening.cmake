# The usual hardening of a Debian program, for every target: a position-
# independent executable, stack canaries in functions with local arrays,
# checked string and memory calls where the object size is known, and a
# relocation table made read-only once the loader is done with it.
# None of these touch floating-point code generation, so the bytes a run
# writes stay those of an unhardened build.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

# glibc checks calls only when optimizing, and warns when asked to without
# it; the sanitizers do their own checking and miss calls glibc redirects.
# -U first, so that a _FORTIFY_SOURCE the compiler or CXXFLAGS set is not
# redefined with a warning.
if(NOT TOVREK_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
