# The two commands a newcomer needs are `make run` and `make test`; both install what is
# missing first (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD    ?= build
JOBS     ?= $(shell nproc)
LAUNCHER := $(BUILD)/launcher/solvane
WINDOWS  := $(BUILD)/windows/Solvane.exe
# A test directory is run only once it holds tests.
tests_in  = $(if $(wildcard $(1)/*.test.mjs),node --test $(2) $(1)/)

.PHONY: setup build windows dist run test test-launcher test-windows test-rules test-page test-e2e test-dist bench clean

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

# The release files in dist/: the Debian package, the Linux tarball, the Windows zip
# and SHA256SUMS, the same bytes from any clone of one commit.
dist: setup
	@bash tools/dist.sh $(BUILD)

run: build
	$(LAUNCHER)

test: build windows
	$(MAKE) --no-print-directory test-launcher test-windows test-rules test-page test-e2e test-dist

test-launcher:
	ctest --test-dir $(BUILD)/launcher --output-on-failure -j$(JOBS)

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

# make dist checked, its package unpacked and started, and built again from a clone.
test-dist:
	bash test/dist/run.sh $(BUILD)

bench: build windows
	@bash tools/bench.sh

clean:
	rm -rf $(BUILD)
