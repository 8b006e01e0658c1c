#!/usr/bin/env bash
# The built solvane-board as an operator runs it: its command line, the database's
# default place, one JSON line per request, --game, a port already taken, and a stop
# by SIGTERM with claims in flight. curl plays the clients; node reads the JSON.
# Usage: process_test.sh <solvane-board> <case>; cases: args where log game busy stop.
set -euo pipefail
board=$(realpath "$1")
case=$2
root=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*" >&2; [ -f "$work/stderr" ] && tail -20 "$work/stderr" >&2; exit 1; }

# start [args...]: the board in the background in $work/run, on a port it picks;
# sets $port once it listens.
start() {
  mkdir -p "$work/run"
  : >"$work/stderr"
  (cd "$work/run" && exec "$board" --listen 127.0.0.1:0 --workers 2 "$@" 2>>"$work/stderr") &
  pid=$!
  for _ in $(seq 100); do
    port=$(grep -o '"listening":"127.0.0.1:[0-9]*"' "$work/stderr" | grep -o '[0-9]*"$' | tr -d '"' || true)
    [ -n "$port" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the board ended at start"
    sleep 0.1
  done
  fail "the board never said where it listens"
}
# stop: SIGTERM, then its exit status in $status and how long it took in $took (ms).
stop() {
  local from=$(date +%s%N)
  kill -TERM "$pid"
  status=0; wait "$pid" || status=$?; pid=
  took=$(( ($(date +%s%N) - from) / 1000000 ))
}
json() {  # json <expression of `v`, the JSON on standard input>
  node -e 'let s = ""; process.stdin.on("data", d => s += d).on("end", () => { const v = JSON.parse(s); console.log(eval(process.argv[1])); });' "$1"
}

case $case in
args)
  "$board" --version >"$work/out"
  grep -qx 'solvane-board [0-9.]*' "$work/out" || fail "--version printed $(cat "$work/out")"
  "$board" --help | grep -q -- '--listen ADDR:PORT' || fail "--help names no --listen"
  status=0; "$board" --frobnicate >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "an unknown argument exited $status"
  [ ! -s "$work/out" ] || fail "an unknown argument printed on standard output"
  grep -q "unexpected argument '--frobnicate'" "$work/err" || fail "the message: $(cat "$work/err")"
  ;;
where)
  # Without STATE_DIRECTORY the database is made in the working folder; with it, in
  # the first folder it names.
  start; stop
  [ -f "$work/run/solvane-board.db" ] || fail "no database in the working folder"
  mkdir -p "$work/state"
  STATE_DIRECTORY="$work/state:$work/other" start; stop
  [ -f "$work/state/solvane-board.db" ] || fail "no database in the state folder"
  ;;
log)
  start
  curl -s "http://127.0.0.1:$port/v1/health" >/dev/null
  curl -s "http://127.0.0.1:$port/v1/boards/level/3?limit=2" >/dev/null
  curl -s -X POST "http://127.0.0.1:$port/v1/players" -H 'Content-Type: application/json' -d '{"name":"Lan"}' >/dev/null
  curl -s --path-as-is "http://127.0.0.1:$port/v1/%22quote%0a" >/dev/null
  # Bytes that are no request get the board's JSON error, and are no request to log.
  answer=$(printf 'NONSENSE\r\n\r\n' | curl -s --max-time 5 "telnet://127.0.0.1:$port" || true)
  [[ $answer == "HTTP/1.1 400 Bad Request"*'{"error":"input: not an HTTP/1.1 request"}' ]] || fail "malformed bytes got: $answer"
  stop
  [ "$status" -eq 0 ] || fail "exit status $status"
  # Every line is one JSON object; the four requests are there in order with their fields.
  node -e '
    const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(l => JSON.parse(l));
    const asked = lines.filter(l => "method" in l).map(l => [l.method, l.path, l.status].join(" "));
    const want = ["GET /v1/health 200", "GET /v1/boards/level/3 200", "POST /v1/players 201", "GET /v1/%22quote%0a 404"];
    if (asked.join("|") !== want.join("|")) throw new Error("requests logged: " + asked.join("|"));
    for (const l of lines.filter(l => "method" in l))
      if (!/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(l.time) || typeof l.ms !== "number") throw new Error(JSON.stringify(l));
  ' "$work/stderr" || fail "the request log"
  ;;
game)
  start
  curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/" | grep -qx 404 || fail "the game is served without --game"
  stop
  start --game
  type=$(curl -s -o "$work/index" -w '%{http_code} %{content_type}' "http://127.0.0.1:$port/")
  [ "$type" = "200 text/html; charset=utf-8" ] || fail "/ answered $type"
  cmp -s "$work/index" "$root/game/index.html" || fail "/ is not the game's index.html"
  type=$(curl -s -o /dev/null -w '%{http_code} %{content_type}' "http://127.0.0.1:$port/js/rules/game.js")
  [ "$type" = "200 text/javascript; charset=utf-8" ] || fail "/js/rules/game.js answered $type"
  code=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$port/js/rules/game.js")
  [ "$code" = 405 ] || fail "a POST to a file answered $code"
  curl -s "http://127.0.0.1:$port/v1/health" | grep -q ok || fail "the API is not served beside the game"
  stop
  ;;
busy)
  start
  status=0; "$board" --listen "127.0.0.1:$port" --db "sqlite:$work/other.db" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "a port in use exited $status"
  grep -q "listen on 127.0.0.1:$port" "$work/err" || fail "the message: $(cat "$work/err")"
  stop
  ;;
stop)
  # Claims sent at once, SIGTERM while they are under way: the board ends with status 0
  # within 10 s, and every claim it acknowledged is decided, here or after a restart.
  start
  secret=$(curl -s -X POST "http://127.0.0.1:$port/v1/players" -H 'Content-Type: application/json' \
    -d '{"name":"Lan"}' | json v.secret)
  node "$root/board/engine/bot_claims.mjs" test | cut -f2 >"$work/claims"
  n=0
  while read -r claim; do
    n=$((n + 1))
    printf '%s' "$claim" >"$work/claim$n"
    curl -s -X POST "http://127.0.0.1:$port/v1/claims" -H "Authorization: Bearer $secret" \
      -H 'Content-Type: application/json' --data-binary "@$work/claim$n" >"$work/answer$n" &
  done <"$work/claims"
  sleep 0.02
  stop
  wait
  [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
  [ "$took" -lt 10000 ] || fail "took $took ms to stop"
  start
  acked=0
  for i in $(seq "$n"); do
    # An answer without an id (none, or a 503 once the board was stopping) acknowledged
    # nothing: its client knows to send the claim again.
    id=$(json 'v.id || ""' <"$work/answer$i" 2>/dev/null || true)
    [ -n "$id" ] || continue
    acked=$((acked + 1))
    for _ in $(seq 50); do
      st=$(curl -s "http://127.0.0.1:$port/v1/claims/$id" | json v.status)
      [ "$st" != pending ] && break
      sleep 0.1
    done
    [ "$st" = accepted ] || [ "$st" = refused ] || fail "claim $i ($id) is $st after the restart"
  done
  stop
  [ "$acked" -gt 0 ] || fail "no claim was acknowledged before the stop"
  echo "$acked of $n claims acknowledged; stopped in $took ms"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "ok ($case)"
