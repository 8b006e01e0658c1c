#!/usr/bin/env bash
# The stores under faults, with the built launcher and curl as the page: kill -9
# at random moments of a stream of saves (one launcher; two starts on one folder),
# a disk that fills up, a folder that turns read-only. Each ends in seconds.
# Usage: fault_test.sh <launcher> <case>; cases: kill kill-two full readonly readonly-start.
set -euo pipefail
launcher=$1
case=$2
work=$(mktemp -d)
data=$work/data
pids=()
flooders=()
mounted=
cleanup() {
  for p in "${flooders[@]}" "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# Ten records of 100 bytes to 60 KB, each whole JSON and each unlike the others.
letters=abcdefghij
for i in $(seq 0 9); do
  printf '{"n":%d,"pad":"%s"}' "$i" "$(head -c $((100 + i * 6600)) /dev/zero | tr '\0' "${letters:i:1}")" >"$work/rec$i"
done

# start <name>: a launcher without a display on the data folder; its URL (from the
# line it prints) in $url, its pid in $pid.
start() {
  env -i HOME="$work" TMPDIR="$work" PATH=/usr/bin:/bin SOLVANE_DIR="$data" "$launcher" 2>"$work/$1.err" &
  pid=$!
  pids+=("$pid")
  url=
  for _ in $(seq 200); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/$1.err" || true)
    [ -n "$url" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  fail "$1 printed no page address: $(cat "$work/$1.err")"
}
post() {  # post <url> <file>: prints the status and the cause header
  curl -s -o /dev/null -D "$work/headers" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "@$2" "${1}save"
  printf ' %s' "$(tr -d '\r' <"$work/headers" | sed -n 's/^X-Solvane-Cause: //p')"
}
for i in $(seq 0 9); do md5sum <"$work/rec$i"; done >"$work/sums"
# Three writers posting records at random, as fast as they can, and a reader that
# finds save.json whole at every look, until stopped.
flood() {
  flooders=()
  (while :; do
    sum=$({ md5sum <"$data/save.json"; } 2>/dev/null) || continue
    grep -qxF "$sum" "$work/sums" || echo "$sum" >>"$work/torn"
  done) &
  flooders+=("$!")
  for _ in 1 2 3; do
    (while :; do
      curl -s -o /dev/null -H 'Content-Type: application/json' --data-binary "@$work/rec$((RANDOM % 10))" "${url}save" || true
    done) &
    flooders+=("$!")
  done
}
stop_flood() { kill "${flooders[@]}" 2>/dev/null || true; wait "${flooders[@]}" 2>/dev/null || true; }
nap() { sleep "0.$(printf '%03d' $((RANDOM % 250)))"; }
# save.json, if there is one, is exactly one of the records, and was at every look.
whole() {
  [ ! -e "$work/torn" ] || fail "$1: a reader found save.json torn $(wc -l <"$work/torn") times"
  [ -e "$data/save.json" ] || return 0
  for i in $(seq 0 9); do cmp -s "$data/save.json" "$work/rec$i" && return 0; done
  fail "$1: save.json is no whole record ($(wc -c <"$data/save.json") bytes: $(head -c 40 "$data/save.json"))"
}

case $case in
kill)
  for round in $(seq 20); do
    start "launcher$round"
    flood
    nap
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true
    stop_flood
    whole "round $round"
  done
  [ -e "$data/save.json" ] || fail "no save was ever stored"
  start last
  ! ls "$data" | grep -q '\.tmp' || fail "temporary files left after a start: $(ls "$data")"
  ;;
kill-two)
  for round in $(seq 12); do
    start "first$round"
    first=$url first_pid=$pid
    flood
    nap
    # A second start while the first runs shows its page and ends, and never writes.
    before=$(ls "$data")
    env -i HOME="$work" TMPDIR="$work" PATH=/usr/bin:/bin SOLVANE_DIR="$data" timeout 2 "$launcher" \
      2>"$work/second$round.err" || fail "round $round: the second start ended with $?"
    grep -qF "$first" "$work/second$round.err" || fail "round $round: the second start said: $(cat "$work/second$round.err")"
    nap
    kill -9 "$first_pid"; wait "$first_pid" 2>/dev/null || true
    stop_flood
    whole "round $round"
    # The next start takes over at once, and its own saves land.
    start "next$round"
    [ "$url" != "$first" ] || fail "round $round: handed over to a dead launcher"
    flood
    nap
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true
    stop_flood
    whole "round $round, after the take-over"
  done
  ;;
full | readonly | readonly-start)
  if [ "$(id -u)" -ne 0 ] || ! { mkdir "$work/small" && mount -t tmpfs -o size=200k tmpfs "$work/small" 2>/dev/null; }; then
    echo "SKIPPED ($case): mounting a small tmpfs is not allowed here"
    exit 0
  fi
  mounted=$work/small
  data=$mounted/data
  start launcher
  if [ "$case" = readonly-start ]; then
    # A launcher dies in a folder that then turns read-only: its launcher.url stays. The next
    # start serves all the same, its window sent on by a forwarder in a private folder of
    # its own; a third start finds the dead address, says so and ends with 1, opening nothing.
    dead=$url
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true
    mount -o remount,ro "$mounted"
    mkdir -p "$work/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/edge.args"\n' "$work" >"$work/bin/microsoft-edge"
    chmod +x "$work/bin/microsoft-edge"
    env -i HOME="$work" TMPDIR="$work" PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data" "$launcher" 2>"$work/second.err" &
    pid=$!; pids+=("$pid")
    for _ in $(seq 100); do [ -s "$work/edge.args" ] && break; sleep 0.05; done
    window=$(head -1 "$work/edge.args"); window=${window#--app=file://}
    [[ $window == "$work"/Solvane-??????/launcher.html ]] || fail "the window opened $window"
    [ "$(stat -c %a "$(dirname "$window")")" = 700 ] && [ "$(stat -c %a "$window")" = 600 ] || fail "the forwarder is not private"
    second=$(sed -n 's/.*url=\(http[^"]*\)".*/\1/p' "$window")
    [ "$second" != "$dead" ] && [ "$(curl -s -o /dev/null -w '%{http_code}' "$second")" = 200 ] || fail "the forwarder leads to $second"
    [ "$(cat "$data/launcher.url")" = "$dead" ] || fail "launcher.url changed in a read-only folder"
    rm "$work/edge.args"
    status=0
    env -i HOME="$work" TMPDIR="$work" PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data" timeout 30 "$launcher" \
      2>"$work/third.err" || status=$?
    [ "$status" -eq 1 ] || fail "the third start ended with $status"
    [ ! -e "$work/edge.args" ] || fail "the third start opened $(cat "$work/edge.args")"
    grep -q "another launcher holds data folder $data and shows no page" "$work/third.err" || fail "it said: $(cat "$work/third.err")"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    mount -o remount,rw "$mounted"
    echo "ok ($case)"
    exit 0
  fi
  [ "$(post "$url" "$work/rec0")" = "204 " ] || fail "the first save was refused"
  if [ "$case" = full ]; then
    # A, then B, then C on a full disk: the record stays B and its backup A, two files.
    [ "$(post "$url" "$work/rec1")" = "204 " ] || fail "the second save was refused"
    dd if=/dev/zero of="$mounted/filler" bs=4k 2>/dev/null || true
    answer=$(post "$url" "$work/rec6")
    [ "$answer" = "507 full" ] || fail "with the disk full: $answer"
    rm "$mounted/filler"
    cmp -s "$data/save.json" "$work/rec1" || fail "the record before the disk filled is gone"
    cmp -s "$data/save.json.bak" "$work/rec0" || fail "the backup before the disk filled is gone"
    [ "$(stat -c %h "$data/save.json")" = 1 ] || fail "save.json and its backup are one file"
    ! ls "$data" | grep -q '\.tmp' || fail "a temporary file is left: $(ls "$data")"
    [ "$(post "$url" "$work/rec6")" = "204 " ] || fail "no save once there is room again"
    cmp -s "$data/save.json" "$work/rec6" || fail "the save after the room came back"
  else
    mount -o remount,ro "$mounted"
    answer=$(post "$url" "$work/rec6")
    [ "$answer" = "500 readonly" ] || fail "in a read-only folder: $answer"
    cmp -s "$data/save.json" "$work/rec0" || fail "the record in the read-only folder changed"
    page=$(curl -sf "$url") || fail "no page from a read-only folder"
    [[ $page == *'window.SOLVANE_SAVE = "{\"n\":0,'* ]] || fail "the page lost the record in a read-only folder"
    mount -o remount,rw "$mounted"
  fi
  ;;
*) fail "unknown case" ;;
esac
echo "ok ($case)"
