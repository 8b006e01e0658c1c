#!/usr/bin/env bash
# Runs every fuzz target for the given seconds, all at once, each on a working
# corpus of its own seeded from launcher/fuzz/<name>/ (the committed seeds and
# the regression cases of every crash found, which run first each time).
# Usage: run.sh <fuzz build folder> <seconds>
set -uo pipefail
build=$1
seconds=$2
here=$(dirname "$(realpath "$0")")
pids=()
names=()
for source in "$here"/*.cpp; do
  name=$(basename "$source" .cpp)
  work="$build/corpus/$name"
  mkdir -p "$work" "$build/crashes"
  dict=()
  [ -f "$here/$name.dict" ] && dict=("-dict=$here/$name.dict")
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$build/crashes/$name-" "$work" "$here/$name" >"$build/$name.log" 2>&1 &
  pids+=("$!")
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    echo "fuzz $name: $seconds s, $runs runs, no crash"
  else
    status=1
    echo "fuzz $name FAILED: see $build/$name.log; the input is in $build/crashes/ (fix it, then keep it in launcher/fuzz/$name/)" >&2
    tail -40 "$build/$name.log" >&2
  fi
done
exit $status
