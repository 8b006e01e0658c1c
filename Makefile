# The two commands a newcomer needs are `make run` and `make test`; both install what is
# missing first (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD    ?= build
JOBS     ?= $(shell nproc)
LAUNCHER := $(BUILD)/launcher/solvane
BOARD    := $(BUILD)/board/solvane-board
WINDOWS  := $(BUILD)/windows/Solvane.exe
# A test directory is run only once it holds tests.
tests_in  = $(if $(wildcard $(1)/*.test.mjs),node --test $(2) $(1)/)
# Inside a parallel make (make test, make -jN) a build takes its compile jobs from make's own
# pool (its recipe line marked + so that cmake's make can reach it); on its own it runs JOBS.
CMAKE_JOBS = $(if $(findstring jobserver,$(MAKEFLAGS)),,-j$(JOBS))

# The libFuzzer build (both programs' targets, launcher/fuzz/ and board/fuzz/, in one tree)
# and its targets as PROGRAM/NAME: the executable $(FUZZ)/PROGRAM/fuzz/fuzz_NAME, its seeds
# in PROGRAM/fuzz/corpus/NAME/, its words in PROGRAM/fuzz/NAME.dict.
FUZZ     := $(BUILD)/fuzz
FUZZ_TARGETS := launcher/store launcher/request board/request
FUZZ_TIME ?= 600
# A command the fuzzers run under: the smoke run in make test is niced, so that its fixed 30
# seconds take only what the tests beside it leave (its seeds still all run first).
FUZZ_NICE ?=

# A test target's release builds, left out once make test has made them (BUILT), so that
# the last targets start at once rather than after make has looked at the builds again.
built = $(if $(BUILT),,$(1))
# Within make test, an order-only wait for the release build, which the most tests need, so
# that it has the cores first.
after_build = $(if $(TESTING),| build)

.PHONY: setup build board windows dist run test test-launcher test-board test-board-sqlite test-board-pg test-cluster test-windows test-rules test-page test-e2e test-tsan test-fuzz test-dist fuzz fuzz-build bench bench-board clean

setup:
	@bash tools/setup.sh

# The launcher (build/launcher/solvane) and the board service (build/board/solvane-board) with
# their tests, in one tree (the root CMakeLists.txt), so that what both link is compiled once:
# make build and make board are both this.
native = @cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
build: setup
	$(native)
	+@cmake --build $(BUILD) $(CMAKE_JOBS)
board: build

# Solvane.exe, cross-compiled with Debian's mingw-w64.
windows: setup $(after_build)
	@cmake -S launcher -B $(BUILD)/windows -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/launcher/mingw-w64.cmake >/dev/null
	+@cmake --build $(BUILD)/windows $(CMAKE_JOBS)

# The release files in dist/: the Debian package, the Linux tarball, the Windows zip
# and SHA256SUMS, the same bytes from any clone of one commit.
dist: setup
	@JOBS=$(JOBS) bash tools/dist.sh $(BUILD)

# Only the launcher itself, no tests.
run: setup
	$(native)
	+@cmake --build $(BUILD) $(CMAKE_JOBS) --target solvane
	$(LAUNCHER)

# Every test target in one parallel make, TEST_JOBS at a time (twice JOBS by default, since
# most of them spend much of their time waiting on browsers, servers and timers), each build
# made once for all that need it and each target's output printed whole when it ends. The
# longest chain starts first, alone, on every job: the release build, which the end-to-end
# tests (the longest run, mostly waiting on browsers) and most others need; the targets that
# need it not wait for it too (order-only, `after_build`). Then they start in this order: the
# end-to-end tests, the rules' tests (the most work on one core), the Windows build and the
# reproducible build after it, the process tests, the fuzz and ThreadSanitizer builds, the
# PostgreSQL runs and the page's tests. Every target runs in folders, ports and databases of
# its own, so none waits for another: the PostgreSQL runs start a server each on a free port,
# the cluster's network is its own namespaces with names and a subnet no other run holds
# (though not out of browsers' sight: see below), and each launcher, board and browser takes
# a free loopback port.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))
# The cluster test comes last, after every browser: the links it makes and removes in the
# machine's own namespace are a network change to every browser running, which then drops the
# page's loads (net::ERR_NETWORK_CHANGED) and the page never starts. The Windows tests go beside
# it (no browser, and the cluster mostly waits out a lease): under Wine on two cores shared with
# the browsers a flooded launcher answered its page too late. The fuzzers' fixed 30 seconds,
# built before and niced, go there too: they fill the cores those two leave idle.
TESTS := test-e2e test-rules test-dist test-board-sqlite test-launcher fuzz-build test-tsan test-board-pg test-page

test:
	@$(MAKE) --no-print-directory -j$(TEST_JOBS) --output-sync=target TESTING=1 $(TESTS)
	@$(MAKE) --no-print-directory -j3 --output-sync=target BUILT=1 test-cluster test-windows test-fuzz

test-launcher: $(call built,build)
	ctest --test-dir $(BUILD)/launcher --output-on-failure -j$(JOBS)

# The board's tests on SQLite, on PostgreSQL, and two instances on one PostgreSQL.
test-board: test-board-sqlite test-board-pg test-cluster

# The board's own tests (the command line, the API, the store, the engine against
# tools/verify), then its API through the real binary.
test-board-sqlite: $(call built,board)
	ctest --test-dir $(BUILD)/board --output-on-failure -j$(JOBS)
	$(call tests_in,test/board,--test-concurrency=2)

# The tests that open a database (ctest's label `database`) once more on a real PostgreSQL
# 15 (test/lib/postgres.mjs starts one for the run, each test makes its own database on it,
# and it is removed afterwards), and the API through the real binary on it.
test-board-pg: $(call built,board)
	node test/lib/postgres.mjs -- sh -c 'ctest --test-dir $(BUILD)/board --output-on-failure -j$(JOBS) -L database && $(or $(call tests_in,test/board,--test-concurrency=2),true)'

# Two instances on one PostgreSQL, each in a network namespace of its own, one cut off
# mid-run (root only: it makes namespaces, a bridge and nftables rules, and removes them).
test-cluster: $(call built,board)
	$(call tests_in,test/cluster)

# The HTTP tests (concurrent saves, alive streams, a connection flood) and the HTTP core's
# own against servers built with ThreadSanitizer, in one build folder of their own, of
# only those two programs.
test-tsan: setup $(after_build)
	@cmake -S launcher -B $(BUILD)/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DSOLVANE_SANITIZE=thread >/dev/null
	+@cmake --build $(BUILD)/tsan $(CMAKE_JOBS) --target launcher_http http_core_test
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)/tsan/test/launcher_http --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 $(BUILD)/tsan/test/http_core_test --gtest_brief=1

# The exe's header and resources read back, then the exe itself under Wine.
test-windows: $(call built,windows)
	SOLVANE_EXE=$(WINDOWS) node --test launcher/test/windows/
	bash launcher/test/wine/run.sh $(WINDOWS)

# The libFuzzer targets, built with clang, sanitized: only the targets, both programs in one
# tree (as make build's), so that the HTTP core both link is compiled once. A board target's
# CMake name is board_fuzz_NAME (its program still fuzz_NAME in $(FUZZ)/board/fuzz/).
fuzz-build: setup $(after_build)
	@cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSOLVANE_FUZZ=ON >/dev/null
	+@cmake --build $(FUZZ) $(CMAKE_JOBS) --target $(foreach t,$(FUZZ_TARGETS),$(if $(filter board/%,$(t)),board_)fuzz_$(notdir $(t)))

# Every target for FUZZ_TIME seconds (10 minutes), side by side, from its committed seeds
# and what earlier runs found (kept under the build folder); a crash leaves its input
# there and fails. test-fuzz, make test's smoke run, gives each 30 seconds.
test-fuzz: FUZZ_TIME = 30
test-fuzz: FUZZ_NICE = nice -n 10
fuzz: fuzz-build
test-fuzz: $(call built,fuzz-build)
fuzz test-fuzz:
	@pids=; for t in $(FUZZ_TARGETS); do \
	  p=$${t%%/*}; n=$${t#*/}; log=$(FUZZ)/$$p-$$n.log; \
	  mkdir -p $(FUZZ)/found/$$p-$$n; \
	  { $(FUZZ_NICE) $(FUZZ)/$$p/fuzz/fuzz_$$n -max_total_time=$(FUZZ_TIME) -max_len=4096 -timeout=10 -print_final_stats=1 \
	      $$([ -f $$p/fuzz/$$n.dict ] && echo -dict=$$p/fuzz/$$n.dict) \
	      -artifact_prefix=$(FUZZ)/$$p-$$n- $(FUZZ)/found/$$p-$$n $$p/fuzz/corpus/$$n >$$log 2>&1 \
	    && echo "fuzz $$t: $$(grep -o 'stat::number_of_executed_units: [0-9]*' $$log | grep -o '[0-9]*$$') runs in $(FUZZ_TIME) s, no crash" \
	    || { tail -40 $$log; echo "fuzz $$t: failed (input and log under $(FUZZ))"; exit 1; }; } & \
	  pids="$$pids $$!"; \
	done; \
	failed=0; for pid in $$pids; do wait $$pid || failed=1; done; exit $$failed

test-rules: setup $(after_build)
	$(call tests_in,test/rules)

test-page: setup $(after_build)
	$(call tests_in,test/page,--test-concurrency=4)

# The launcher carries game/ as built, so it is rebuilt first when the page changed; the
# world board's journey runs the launcher against the real board, which carries it too.
test-e2e: $(call built,build board)
	$(call tests_in,test/e2e,--test-concurrency=3)

# make dist checked, its package unpacked and started, and built again from a clone.
test-dist: $(call built,build windows board)
	JOBS=$(JOBS) bash test/dist/run.sh $(BUILD)

bench: build windows
	@bash tools/bench.sh

# The board service's figures as one table: reads against nginx, claim submission on one
# PostgreSQL with 1, 2 and 4 instances, memory with 4 warm engines, the engine's rates.
bench-board: board
	@bash tools/bench/board.sh

clean:
	rm -rf $(BUILD)
