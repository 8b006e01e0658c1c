#!/usr/bin/env bash
# The launcher under a local flood (figures printed, never asserted), with the
# page's alive stream open throughout and launcher/test/flood.mjs as the hostile
# process: the page's answer time and a save with 1,100 idle sockets held under
# a 1,024-descriptor limit; resident memory and threads (read from /proc) with
# 10,000 slow connections (partial 64 KB save bodies) offered, and how soon the
# thread count is back to idle once they close.
# Goals: page < 1 s and the save stored; memory < 30 MB; threads idle < 2 s after.
set -euo pipefail
cd "$(dirname "$0")/../.."
launcher=${LAUNCHER:-build/launcher/solvane}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT

if ! ulimit -n 12000 2>/dev/null; then
  echo "flood: not measured (the flooder needs 12,000 descriptors; the hard limit is $(ulimit -Hn))"
  exit 0
fi
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
status_of() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
start() {  # start <descriptor limit>: the launcher without a display; sets pid, url, port, data
  data="$work/data$1"
  env -i HOME="$work" TMPDIR="$work" PATH=/usr/bin:/bin SOLVANE_DIR="$data" \
    bash -c "ulimit -n $1 && exec \"\$0\"" "$launcher" 2>"$work/stderr$1" &
  pid=$!
  pids+=("$pid")
  url=
  for _ in $(seq 200); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/stderr$1" || true)
    [ -n "$url" ] && break
    sleep 0.05
  done
  port=${url#http://127.0.0.1:}; port=${port%%/*}
  curl -sN "${url}alive" >/dev/null &
  pids+=("$!")
  sleep 0.3
}
flood() {  # flood <count> <idle|slow> <seconds> <out>: in the background until it holds them all
  node launcher/test/flood.mjs "$port" "$1" "$2" "$3" >"$4" &
  flooder=$!
  pids+=("$flooder")
  for _ in $(seq 600); do grep -q '^held' "$4" && return; sleep 0.05; done
}
save() {  # save <record>: the answer's status
  curl -s --max-time 10 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' --data "$1" "${url}save"
}

# ---------------------------------------------------------------- 1,100 idle sockets, 1,024 descriptors
start 1024
flood 1100 idle 6 "$work/idle"
page=$(curl -s --max-time 10 -o /dev/null -w '%{time_total}' "$url" || echo none)
code=$(save '{"during":"idle"}')
stored=no
[ "$(cat "$data/save.json" 2>/dev/null)" = '{"during":"idle"}' ] && stored=yes
echo "page with $(sed -n 's/^held //p' "$work/idle") idle sockets held, limit 1,024 descriptors: $(awk -v t="$page" 'BEGIN { printf "%.1f ms", t * 1000 }'); save answered $code, stored: $stored"
wait "$flooder" || true
kill "$pid"; wait "$pid" 2>/dev/null || true

# ---------------------------------------------------------------- 10,000 slow connections
start 12000
idle_threads=$(status_of "$pid" Threads)
idle_rss=$(status_of "$pid" VmRSS)
# Samples the launcher's threads and memory every 20 ms while it lives.
( while [ -e "/proc/$pid/status" ]; do
    echo "$(now_ms) $(status_of "$pid" Threads) $(status_of "$pid" VmRSS)"
    sleep 0.02
  done ) >"$work/samples" 2>/dev/null &
pids+=("$!")
flood 10000 slow 4 "$work/slow"
page=$(curl -s --max-time 10 -o /dev/null -w '%{time_total}' "$url" || echo none)
code=$(save '{"during":"slow"}')
wait "$flooder" || true
closed=$(now_ms)
back=
for _ in $(seq 100); do
  [ "$(status_of "$pid" Threads)" -le "$idle_threads" ] && back=$(( $(now_ms) - closed )) && break
  sleep 0.02
done
sleep 0.3
peak_rss=$(status_of "$pid" VmHWM)
peak_threads=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/samples")
echo "10,000 slow connections offered ($(sed -n 's/^held //p' "$work/slow") connected, $(sed -n 's/^closed //p' "$work/slow") closed by the launcher within 4 s): page $(awk -v t="$page" 'BEGIN { printf "%.1f ms", t * 1000 }'), save answered $code"
echo "resident memory: $(awk -v k="$idle_rss" 'BEGIN { printf "%.1f", k / 1024 }') MB idle, $(awk -v k="$peak_rss" 'BEGIN { printf "%.1f", k / 1024 }') MB at the peak"
echo "threads: $idle_threads idle, $peak_threads at the peak, back to $idle_threads: ${back:-not within 2 s}${back:+ ms after the flood closed}"
