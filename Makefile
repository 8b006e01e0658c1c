# The two commands a newcomer needs are `make run` and `make test`; both install what is
# missing first (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD    ?= build
JOBS     ?= $(shell nproc)
LAUNCHER := $(BUILD)/launcher/solvane
WINDOWS  := $(BUILD)/windows/Solvane.exe
# Every launcher/fuzz/<name>.cpp is a fuzz target; `make fuzz` runs each this long (seconds).
FUZZ_TARGETS := $(basename $(notdir $(wildcard launcher/fuzz/*.cpp)))
FUZZ_TIME ?= 600
# A test directory is run only once it holds tests.
tests_in  = $(if $(wildcard $(1)/*.test.mjs),node --test $(2) $(1)/)

.PHONY: setup build windows run test test-launcher test-tsan test-fuzz fuzz fuzz-build test-windows test-rules test-page test-e2e bench clean

setup:
	@bash tools/setup.sh

build: setup
	@cmake -S launcher -B $(BUILD)/launcher -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)/launcher -j$(JOBS)

# Solvane.exe, cross-compiled with Debian's mingw-w64.
windows: setup
	@cmake -S launcher -B $(BUILD)/windows -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/launcher/mingw-w64.cmake >/dev/null
	@cmake --build $(BUILD)/windows -j$(JOBS)

run: build
	$(LAUNCHER)

test: build windows
	$(MAKE) --no-print-directory test-launcher test-tsan test-fuzz test-windows test-rules test-page test-e2e

test-launcher:
	ctest --test-dir $(BUILD)/launcher --output-on-failure -j$(JOBS)

# The HTTP tests (concurrent saves, alive streams, a connection flood) against a
# server built with ThreadSanitizer, in a build folder of its own.
test-tsan: setup
	@cmake -S launcher -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DSOLVANE_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)/tsan -j$(JOBS) --target launcher_http
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)/tsan/test/launcher_http --gtest_brief=1

# The fuzz targets, built by clang with libFuzzer, ASan and UBSan: `make fuzz` runs
# each for FUZZ_TIME seconds, `make test` for 30.
fuzz-build: setup
	@cmake -S launcher -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DSOLVANE_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)/fuzz -j$(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build
	bash launcher/fuzz/run.sh $(BUILD)/fuzz $(FUZZ_TIME)

test-fuzz: fuzz-build
	bash launcher/fuzz/run.sh $(BUILD)/fuzz 30

# The exe's header and resources read back, then the exe itself under Wine.
test-windows:
	SOLVANE_EXE=$(WINDOWS) node --test launcher/test/windows/
	bash launcher/test/wine/run.sh $(WINDOWS)

test-rules:
	$(call tests_in,test/rules)

test-page:
	$(call tests_in,test/page,--test-concurrency=4)

test-e2e:
	$(call tests_in,test/e2e,--test-concurrency=2)

bench: build windows
	@bash tools/bench.sh

clean:
	rm -rf $(BUILD)
