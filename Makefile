# Thin convenience layer over CMake: `make demo` converts the bundled example,
# `make check` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo check clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The part is named after the library file, so the library is made in the
# build folder under the example's own name, then compared with the bundled copy.
demo: build
	rm -f $(BUILD)/board.lib
	cd $(BUILD) && ./src/driver/tovrek $(abspath examples/board.pcb) board.lib
	cat $(BUILD)/board.lib
	cmp $(BUILD)/board.lib examples/board.lib && echo "board.lib matches examples/board.lib"

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
