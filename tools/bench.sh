#!/usr/bin/env bash
# Prints every benchmark's figures: each tools/bench/*.mjs (node) and *.sh in turn, but the
# board's (board*), which make bench-board runs on a built board. Figures are printed,
# never asserted.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in tools/bench/*.mjs tools/bench/*.sh; do
  [ -e "$b" ] || continue
  case "${b#tools/bench/}" in board*) continue ;; esac
  echo "== ${b#tools/bench/}"
  case "$b" in
    *.mjs) node "$b" || status=1 ;;
    *.sh) bash "$b" || status=1 ;;
  esac
done
exit $status
