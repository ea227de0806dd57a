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

demo: build
	rm -f $(BUILD)/demo.lib
	$(BUILD)/src/driver/tovrek examples/board.pcb $(BUILD)/demo.lib
	cat $(BUILD)/demo.lib

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
