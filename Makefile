# Thin convenience layer over CMake: `make demo` builds the program alone and
# converts the bundled example; `make check` builds everything and runs every
# test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure build program demo check clean

all: build

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tovrek

# The part is named after the library file, so the library is made in the
# build folder under the example's own name, then compared with the bundled copy.
demo: program
	rm -f $(BUILD)/board.lib
	cd $(BUILD) && ./src/driver/tovrek $(abspath examples/board.pcb) board.lib
	cat $(BUILD)/board.lib
	cmp $(BUILD)/board.lib examples/board.lib && echo "board.lib matches examples/board.lib"

# A build without GoogleTest has no tests; that must fail here, not pass.
check: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

clean:
	rm -rf $(BUILD)
