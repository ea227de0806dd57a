# Thin convenience layer over CMake: `make demo` builds the program alone and
# converts the bundled example; `make check` builds everything and runs every
# test. Each step's own lines go to a log in the build folder; what it says
# here is what was made, where, and how the tests went, and the log's end
# when a step fails.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all configure build program demo check clean

all: build

# run_logged(WHAT, LOG, COMMAND): COMMAND with its output in LOG; on failure
# the log's last lines, and the whole log's name.
run_logged = $(3) > $(2) 2>&1 || { tail -n 60 $(2); echo "$(1) failed; the whole log: $(2)"; exit 1; }

# Warnings, when there are any, are counted and left in the log.
warnings = n=$$(grep -c 'warning:' $(1) || true); [ "$$n" = 0 ] || echo "$$n warnings: see $(1)"

configure:
	@mkdir -p $(BUILD)
	@$(call run_logged,configuring,$(BUILD)/configure.log,cmake -S . -B $(BUILD) $(CMAKE_FLAGS))

build: configure
	@echo "building the program and its tests in $(BUILD)/"
	@$(call run_logged,the build,$(BUILD)/build.log,cmake --build $(BUILD) -j $(JOBS))
	@$(call warnings,$(BUILD)/build.log)
	@echo "built $(BUILD)/src/driver/tovrek"

program: configure
	@echo "building the program in $(BUILD)/"
	@$(call run_logged,the build,$(BUILD)/build.log,cmake --build $(BUILD) -j $(JOBS) --target tovrek)
	@$(call warnings,$(BUILD)/build.log)
	@echo "built $(BUILD)/src/driver/tovrek"

# The part is named after the library file, so the library is made in the
# build folder under the example's own name, then compared with the bundled copy.
demo: program
	@rm -f $(BUILD)/board.lib
	@echo "converting examples/board.pcb into $(BUILD)/board.lib:"
	@cd $(BUILD) && ./src/driver/tovrek $(abspath examples/board.pcb) board.lib
	@cat $(BUILD)/board.lib
	@cmp $(BUILD)/board.lib examples/board.lib && echo "board.lib matches examples/board.lib"

# A build without GoogleTest has no tests; that must fail here, not pass.
# The summary of a run that passed; of one that failed, every failing test's
# output and the summary.
check: build
	@echo "running the tests"
	@cd $(BUILD) && status=0; \
	  ctest --output-on-failure --no-tests=error -j $(JOBS) > test.log 2>&1 || status=$$?; \
	  if [ $$status = 0 ]; then sed -n '/tests passed/,$$p' test.log; \
	  else grep -vE '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' test.log; fi; \
	  echo "the whole log: $(BUILD)/test.log"; exit $$status

clean:
	rm -rf $(BUILD)
