# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# There long double is the 128-bit format, so the number code uses the
# software extended arithmetic. Programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test discovery and ctest run the target's programs through the emulator.
find_program(TOVREK_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TOVREK_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVREK_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
