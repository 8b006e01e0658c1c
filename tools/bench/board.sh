#!/usr/bin/env bash
# The board service's benchmarks (make bench-board): reads against nginx, claim submission
# on one PostgreSQL with 1, 2 and 4 instances, memory with 4 warm engines and the engine's
# own rates, printed as one table by tools/bench/board.mjs. Figures are printed, never
# asserted. Needs build/board/solvane-board (make board), wrk, nginx and PostgreSQL 15.
set -euo pipefail
cd "$(dirname "$0")/../.."
board=${BOARD:-build/board/solvane-board}
[ -x "$board" ] || { echo "bench-board: no $board (make board builds it)" >&2; exit 1; }
for tool in wrk nginx taskset /usr/lib/postgresql/15/bin/initdb sqlite3; do
  command -v "$tool" >/dev/null || { echo "bench-board: $tool is missing (make setup installs it)" >&2; exit 1; }
done
BOARD=$board exec node tools/bench/board.mjs
