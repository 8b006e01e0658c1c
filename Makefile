# The two commands a newcomer needs are `make run` and `make test`; both install what is
# missing first (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD    ?= build
JOBS     ?= $(shell nproc)
LAUNCHER := $(BUILD)/launcher/solvane
WINDOWS  := $(BUILD)/windows/Solvane.exe
# A test directory is run only once it holds tests.
tests_in  = $(if $(wildcard $(1)/*.test.mjs),node --test $(2) $(1)/)

FUZZ     := $(BUILD)/fuzz
FUZZ_TARGETS := store request
FUZZ_TIME ?= 600

.PHONY: setup build windows dist run test test-launcher test-windows test-rules test-page test-e2e test-tsan test-fuzz test-dist test-board-pg fuzz fuzz-build bench bench-board clean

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
	@JOBS=$(JOBS) bash tools/dist.sh $(BUILD)

run: build
	$(LAUNCHER)

test: build windows
	$(MAKE) --no-print-directory test-launcher test-tsan test-windows test-rules test-page test-e2e test-fuzz test-dist

test-launcher:
	ctest --test-dir $(BUILD)/launcher --output-on-failure -j$(JOBS)

# The HTTP tests (concurrent saves, alive streams, a connection flood) against a
# server built with ThreadSanitizer, in a build folder of its own.
test-tsan: setup
	@cmake -S launcher -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DSOLVANE_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)/tsan -j$(JOBS) --target launcher_http
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)/tsan/test/launcher_http --gtest_brief=1

# The exe's header and resources read back, then the exe itself under Wine.
test-windows:
	SOLVANE_EXE=$(WINDOWS) node --test launcher/test/windows/
	bash launcher/test/wine/run.sh $(WINDOWS)

# The launcher's libFuzzer targets, built with clang, sanitized (launcher/fuzz/).
fuzz-build: setup
	@cmake -S launcher -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSOLVANE_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS)

# Each target for FUZZ_TIME seconds (10 minutes), from its committed seeds and what earlier
# runs found (kept under the build folder); a crash leaves its input there and fails.
fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ)/found/$$t; \
	  $(FUZZ)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -max_len=4096 -timeout=10 -print_final_stats=1 \
	    $$([ -f launcher/fuzz/$$t.dict ] && echo -dict=launcher/fuzz/$$t.dict) \
	    -artifact_prefix=$(FUZZ)/ $(FUZZ)/found/$$t launcher/fuzz/corpus/$$t >$(FUZZ)/$$t.log 2>&1 \
	    || { tail -40 $(FUZZ)/$$t.log; exit 1; }; \
	  echo "fuzz $$t: $$(grep -o 'stat::number_of_executed_units: [0-9]*' $(FUZZ)/$$t.log | grep -o '[0-9]*$$') runs in $(FUZZ_TIME) s, no crash"; \
	done

# The smoke run of `make test`: 30 seconds each.
test-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=30

test-rules:
	$(call tests_in,test/rules)

test-page:
	$(call tests_in,test/page,--test-concurrency=4)

# The launcher carries game/ as built, so it is rebuilt first when the page changed.
test-e2e: build
	$(call tests_in,test/e2e,--test-concurrency=2)

# make dist checked, its package unpacked and started, and built again from a clone.
test-dist:
	JOBS=$(JOBS) bash test/dist/run.sh $(BUILD)

# The board's tests once more on a real PostgreSQL 15 (test/lib/postgres.mjs starts one for
# the run, each test makes its own database on it, and it is removed afterwards); then two
# instances on one PostgreSQL, each in a network namespace of its own, one cut off mid-run
# (root only: it makes namespaces, a bridge and nftables rules, and removes them).
test-board-pg: board
	node test/lib/postgres.mjs -- sh -c 'ctest --test-dir $(BUILD)/board --output-on-failure -j$(JOBS) && $(or $(call tests_in,test/board,--test-concurrency=2),true)'
	$(call tests_in,test/cluster)

bench: build windows
	@bash tools/bench.sh

# The board service's figures as one table: reads against nginx, claim submission on one
# PostgreSQL with 1, 2 and 4 instances, memory with 4 warm engines, the engine's rates.
bench-board: board
	@bash tools/bench/board.sh

clean:
	rm -rf $(BUILD)
