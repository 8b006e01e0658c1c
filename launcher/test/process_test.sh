#!/usr/bin/env bash
# The built launcher as a player starts it: a fresh data folder, a stand-in
# browser on the search path that records its arguments, and curl as the page.
# Usage: process_test.sh <launcher> <case>; cases: browser readonly headless fallback chromium handover window
# window-wm args flood.
set -euo pipefail
launcher=$1
case=$2
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
pid=
started=()
browsers=()
cleanup() {
  for p in "${started[@]}" "${browsers[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${stream:-}" ] && kill "$stream" 2>/dev/null || true
  # A real browser writes its profile until it has ended.
  for p in "${browsers[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# Stand-in programs: each writes what its descriptors name to <work>/<name>.fds,
# then its arguments, one a line, to <work>/<name>.args.
mkdir -p "$work/bin"
stand_in() {
  printf '#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink "$f"; done > "%s/%s.fds"\n' "$work" "$1" >"$work/bin/$1"
  printf 'for a in "$@"; do printf "%%s\\n" "$a"; done > "%s/%s.args"\n' "$work" "$1" >>"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
wait_for() {  # wait_for <file>: up to 10 s
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "no $1"
}
# The launcher's output files are removed first: the background start truncates them only
# once it runs, and a wait for them must not meet the last start's lines.
start() {  # start <env assignments...>: the launcher in the background
  rm -f "$work/stdout" "$work/stderr"
  env -i HOME="$work/home" TMPDIR="$work" "$@" "$launcher" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  started+=("$pid")
}

case $case in
browser)
  stand_in microsoft-edge; stand_in google-chrome; stand_in xdg-open
  data="$work/data/several/levels"
  mkdir -p "$data"
  # A stored record with characters that must not break the page's script.
  printf '{"name":"</script><b>","sep":"\xe2\x80\xa8"}' >"$data/save.json"
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  wait_for "$work/microsoft-edge.args"
  [ ! -e "$work/google-chrome.args" ] || fail "Chrome started though Edge comes first"
  mapfile -t args <"$work/microsoft-edge.args"
  url=$(cat "$data/launcher.url")
  [[ $url =~ ^http://127\.0\.0\.1:[0-9]+/[0-9a-f]{32}/$ ]] || fail "page URL $url"
  # The window opens a file of the data folder that forwards it to the page: the token,
  # which every user could read on a command line, is on none.
  expected=("--app=file://$data/launcher.html" "--user-data-dir=$data/window" "--window-size=1296,768" "--no-first-run"
            "--no-default-browser-check" "--autoplay-policy=no-user-gesture-required")
  [ "$(id -u)" -eq 0 ] && expected+=("--no-sandbox")
  [ "${args[*]}" = "${expected[*]}" ] || fail "arguments: ${args[*]}"
  token=${url%/}; token=${token##*/}
  ! grep -q "$token" "$work/microsoft-edge.args" || fail "the token is on the browser's command line"
  grep -qF "<meta http-equiv=\"refresh\" content=\"0; url=$url\">" "$data/launcher.html" ||
    fail "launcher.html does not forward to the page: $(cat "$data/launcher.html")"
  # Only this user reads the folder or anything in it, made before as it was.
  [ "$(stat -c %a "$data")" = 700 ] || fail "$data is $(stat -c %a "$data")"
  for f in "$data"/*; do
    [ -d "$f" ] || [ "$(stat -c %a "$f")" = 600 ] || fail "$f is $(stat -c %a "$f")"
  done
  # The browser outlives the launcher: it must not inherit the listener, or the
  # port of this start would stay open, unanswered, after the launcher ended.
  ! grep -q '^socket:' "$work/microsoft-edge.fds" || fail "the browser inherited sockets: $(cat "$work/microsoft-edge.fds")"
  page=$(curl -sf "$url")
  literal='window.SOLVANE_SAVE = "{\"name\":\"\u003c/script\u003e\u003cb\u003e\",\"sep\":\"\u2028\"}";'
  [[ $page == *"$literal"* ]] || fail "the page does not carry the stored record"
  [[ $page == *"new EventSource('alive');"*'</script>'$'\n''</head>'* ]] || fail "no bootstrap before </head>"
  # One alive stream, then gone: the launcher ends 8 to 10 s later with status 0.
  curl -sN "${url}alive" >"$work/stream" &
  stream=$!
  wait_for "$work/stream"
  # Timed from just before the close, so the server's own moment is never earlier.
  closed=$(date +%s%N)
  kill "$stream"; wait "$stream" 2>/dev/null || true; stream=
  status=0; wait "$pid" || status=$?; pid=
  ended=$(date +%s%N)
  elapsed=$(( (ended - closed) / 1000000 ))
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$elapsed" -gt 8000 ] && [ "$elapsed" -lt 10000 ] || fail "ended $elapsed ms after the stream closed"
  [ ! -e "$work/Solvane-error.txt" ] || fail "an error report after a clean run"
  ;;
readonly)
  stand_in microsoft-edge
  # Root passes permission bits, so it needs a folder the kernel itself refuses.
  if [ "$(id -u)" -eq 0 ]; then data=/sys/solvane-test/data; else
    mkdir "$work/ro"; chmod 555 "$work/ro"; data="$work/ro/data/deeper"; fi
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  status=0; wait "$pid" || status=$?; pid=
  [ "$status" -eq 1 ] || fail "exit status $status"
  [ ! -e "$work/microsoft-edge.args" ] || fail "a browser started"
  report=$(cat "$work/Solvane-error.txt")
  [[ $report == "create data folder $data: "?* ]] || fail "report: $report"
  [ "$(tail -c 1 "$work/Solvane-error.txt" | od -An -c | tr -d ' ')" != '\n' ] || fail "report ends with a line end"
  # The person who started it sees the reason too.
  [ "$(cat "$work/stderr")" = "Solvane: $report" ] || fail "stderr: $(cat "$work/stderr")"
  # A planted link in the temporary folder is not followed.
  echo precious >"$work/target"
  ln -s "$work/target" "$work/Solvane-error.txt.link"
  rm "$work/Solvane-error.txt"; mv "$work/Solvane-error.txt.link" "$work/Solvane-error.txt"
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  status=0; wait "$pid" || status=$?; pid=
  [ "$status" -eq 1 ] || fail "exit status $status with a planted link"
  [ "$(cat "$work/target")" = precious ] || fail "the report followed a planted link"
  # Nor does a planted FIFO, which nobody reads, hold the exit up.
  rm "$work/Solvane-error.txt"; mkfifo "$work/Solvane-error.txt"
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the report blocked on a planted FIFO"
  status=0; wait "$pid" || status=$?; pid=
  [ "$status" -eq 1 ] || fail "exit status $status with a planted FIFO"
  ;;
headless)
  # No display: no browser, one line naming the URL; an empty SOLVANE_DIR counts as unset.
  stand_in microsoft-edge
  start PATH="$work/bin:/usr/bin:/bin" SOLVANE_DIR= XDG_CONFIG_HOME="$work/config"
  wait_for "$work/stderr"
  sleep 0.2
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "stderr: $(cat "$work/stderr")"
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/stderr") || fail "no URL in: $(cat "$work/stderr")"
  [ ! -e "$work/microsoft-edge.args" ] || fail "a browser started without a display"
  [ -d "$work/config/Solvane" ] || fail "no data folder in the configuration folder"
  curl -sf -H 'Content-Type: application/json' --data '{"lv":3}' "${url}save" || fail "save refused"
  [ "$(cat "$work/config/Solvane/save.json")" = '{"lv":3}' ] || fail "save.json"
  ;;
fallback)
  # No candidate on the search path: the default browser gets the URL.
  stand_in xdg-open
  start PATH="$work/bin" WAYLAND_DISPLAY=wayland-0 SOLVANE_DIR="$work/data"
  wait_for "$work/xdg-open.args"
  mapfile -t args <"$work/xdg-open.args"
  [ "${#args[@]}" -eq 1 ] && [ "${args[0]}" = "file://$work/data/launcher.html" ] || fail "xdg-open got: ${args[*]}"
  curl -sf "$(cat "$work/data/launcher.url")" >/dev/null || fail "the page is not served"
  # Without even a default browser the start is fatal; one that only a relative
  # entry of the search path names, from the current folder, is never started.
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm "$work/xdg-open.args"
  mkdir "$work/here"; mv "$work/bin/xdg-open" "$work/here/"
  cd "$work"
  start PATH="here:./here:$work/bin" DISPLAY=:99 SOLVANE_DIR="$work/data"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null && [ ! -e "$work/xdg-open.args" ] || break; sleep 0.1; done
  [ ! -e "$work/xdg-open.args" ] || fail "xdg-open was started from a relative entry of the search path"
  status=0; wait "$pid" || status=$?; pid=
  [ "$status" -eq 1 ] || fail "exit status $status with no browser at all"
  [[ $(cat "$work/Solvane-error.txt") == "open file://$work/data/launcher.html in the default browser: "* ]] ||
    fail "report: $(cat "$work/Solvane-error.txt")"
  ;;
chromium)
  # The real browser in a virtual display: it opens the page and holds the alive
  # stream (as root only with --no-sandbox); once it is gone the launcher ends.
  data="$work/data"
  Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
  started+=("$!")
  wait_for "$work/display"
  start PATH=/usr/bin:/bin DISPLAY=":$(cat "$work/display")" SOLVANE_DIR="$data"
  # Chromium starts on the forwarder file, which carries it on to the page.
  wait_for "$data/launcher.url"
  port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$data/launcher.url")
  for _ in $(seq 150); do pgrep -f -- "--user-data-dir=$data/window" >/dev/null && break; sleep 0.1; done
  pgrep -f -- "--user-data-dir=$data/window" >/dev/null || fail "Chromium did not start"
  # The page is up once the launcher holds connections from it (established, state 01).
  hex=$(printf ':%04X' "$port")
  connected=
  for _ in $(seq 300); do
    [ "$(awk -v p="$hex" '$2 ~ p"$" && $4 == "01"' /proc/net/tcp | wc -l)" -ge 2 ] && connected=1 && break
    sleep 0.1
  done
  [ -n "$connected" ] || fail "the page never connected to the launcher"
  sleep 2
  for b in $(pgrep -f -- "--user-data-dir=$data/window"); do kill "$b" 2>/dev/null || true; done
  closed=$(date +%s%N)
  status=0; wait "$pid" || status=$?; pid=
  elapsed=$(( ($(date +%s%N) - closed) / 1000000 ))
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$elapsed" -lt 12000 ] || fail "ended $elapsed ms after Chromium: the page never held its stream"
  ;;
handover)
  # One launcher per data folder: a second start shows the running one's page and ends.
  stand_in microsoft-edge
  data="$work/data"
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  first=$pid
  wait_for "$work/microsoft-edge.args"
  window=$(head -1 "$work/microsoft-edge.args")
  [ "$window" = "--app=file://$data/launcher.html" ] || fail "the window opened $window"
  url=$(cat "$data/launcher.url")
  [ "$(stat -c %a "$data/launcher.url")" = 600 ] || fail "launcher.url is readable by others"
  rm "$work/microsoft-edge.args"
  began=$(date +%s%N)
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && fail "the second start still runs after 2 s"
  status=0; wait "$pid" || status=$?; pid=
  [ "$status" -eq 0 ] || fail "the second start ended with $status"
  echo "second start ended in $(( ($(date +%s%N) - began) / 1000000 )) ms"
  wait_for "$work/microsoft-edge.args"
  mapfile -t args <"$work/microsoft-edge.args"
  [ "${args[0]}" = "$window" ] && [ "${args[1]}" = "--user-data-dir=$data/window" ] ||
    fail "the second start opened: ${args[*]}"
  port=${url#http://127.0.0.1:}; port=${port%%/*}
  [ "$(ss -Hltn "sport = :$port" | wc -l)" -eq 1 ] || fail "listeners on $port: $(ss -Hltn "sport = :$port")"
  [ "$(ss -Hltnp | grep -c "pid=$first,")" -eq 1 ] || fail "the first launcher listens on other ports too"
  kill -0 "$first" || fail "the first launcher is gone"
  # An address that does not answer as the page (a launcher that died where launcher.url
  # could not go, a port closed or someone else's, no real port) is never handed over to:
  # the second start says so and ends with 1, opening nothing.
  rm "$work/microsoft-edge.args"
  cp "$data/launcher.url" "$work/url.kept"
  closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  for planted in "http://127.0.0.1:$closed_port${url#http://127.0.0.1:$port}" \
                 "http://127.0.0.1:99999999${url#http://127.0.0.1:$port}" \
                 "http://127.0.0.1:0$port${url#http://127.0.0.1:$port}" \
                 "http://127.0.0.1:$port/00000000000000000000000000000000/"; do
    printf '%s' "$planted" >"$data/launcher.url"
    status=0
    env -i HOME="$work/home" TMPDIR="$work" PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data" \
      timeout 20 "$launcher" 2>"$work/dead.err" || status=$?
    [ "$status" -eq 1 ] || fail "a second start with launcher.url $planted ended with $status"
    [ ! -e "$work/microsoft-edge.args" ] || fail "a second start opened a window on $planted"
    grep -q "another launcher holds data folder" "$work/dead.err" || fail "it said: $(cat "$work/dead.err")"
  done
  cp "$work/url.kept" "$data/launcher.url"
  # A kill -9 lets go of the folder at once: the next start serves a page of its own.
  kill -9 "$first"; wait "$first" 2>/dev/null || true
  start PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$data"
  wait_for "$work/microsoft-edge.args"
  again=$(cat "$data/launcher.url")
  [ "$again" != "$url" ] || fail "the start after kill -9 handed over to the dead launcher"
  curl -sf "$again" >/dev/null || fail "the start after kill -9 does not serve its page"
  [ "$(cat "$data/launcher.url")" = "$again" ] || fail "launcher.url holds: $(cat "$data/launcher.url")"
  ;;
window|window-wm)
  # The real browser in a display of the test's own, bare or under a window manager that
  # keeps the stacking order and the focus (openbox): a second start brings the window
  # forward over another that covers it and has the focus, and opens no second one.
  for tool in Xvfb xdotool xprop xwininfo xmessage openbox; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup.sh installs it)"
  done
  # libX11 is opened only to bring a window forward: a machine without it still starts the game.
  ! readelf -d "$launcher" | grep -q 'NEEDED.*libX11' || fail "the launcher needs libX11 to start"
  data="$work/data"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x900x24 3>"$work/display" 2>/dev/null &
  started+=("$!")
  wait_for "$work/display"
  export DISPLAY=":$(cat "$work/display")"
  if [ "$case" = window-wm ]; then
    HOME="$work/home" openbox --sm-disable >/dev/null 2>"$work/openbox.err" &
    wm=$!
    started+=("$wm")
    # Up to a minute: once make test ran it beside every build, 30 s passed without a word from it.
    for _ in $(seq 600); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      kill -0 "$wm" 2>/dev/null || { wait "$wm"; fail "openbox ended with status $? before it took the display: $(cat "$work/openbox.err")"; }
      sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
      fail "openbox, still running, took no hold of the display in a minute: $(cat "$work/openbox.err"); $(xprop -root 2>&1 | head -5)"
  fi
  hex() { printf '0x%x' "$1"; }
  games() { xdotool search --onlyvisible --class Chromium 2>/dev/null || true; }
  game_window() {  # waits up to 30 s for the browser's one shown window, its id in $game
    local shown
    for _ in $(seq 300); do shown=$(games); [ "$(wc -w <<<"$shown")" -ge 1 ] && break; sleep 0.1; done
    [ "$(wc -w <<<"$shown")" -eq 1 ] ||
      fail "shown windows of the browser: $(for w in $shown; do xprop -id "$w" WM_NAME _NET_WM_PID; done); all: $(xwininfo -root -tree | grep '"'); $(cat "$work/stderr" "$work/second.err" 2>/dev/null)"
    game=$(hex "$shown")
    browser=
    for _ in $(seq 50); do browser=$(xdotool getwindowpid "$game" 2>/dev/null || true); [ -n "$browser" ] && break; sleep 0.1; done
    [ -n "$browser" ] || fail "the game's window $game names no process"
    browsers+=("$browser")
  }
  # The window at the top of the stacking order, and the one with the focus. Asked again and
  # again while windows come and go, so a window gone between two requests (BadWindow) is
  # an empty answer, never the end of the test.
  top() {
    if [ "$case" = window-wm ]; then
      { xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null || true; } | sed 's/.*[ ,]//'
    else
      for w in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$w"; return; }
      done
    fi
  }
  focus() {
    if [ "$case" = window-wm ]; then { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null || true; } | sed 's/.*# //'
    else hex "$(xdotool getwindowfocus 2>/dev/null || echo 0)"; fi
  }
  cover() {  # another program's window over the game's, with the focus
    if [ -z "${cover:-}" ]; then
      xmessage -geometry 1600x900+0+0 "over the game" 2>/dev/null &
      started+=("$!")
      for _ in $(seq 100); do xdotool search --onlyvisible --class Xmessage >/dev/null 2>&1 && break; sleep 0.1; done
      cover=$(hex "$({ xdotool search --onlyvisible --class Xmessage 2>/dev/null || true; } | head -1)")
    fi
    if [ "$case" = window-wm ]; then xdotool windowactivate --sync "$cover"; else
      xdotool windowraise "$cover" windowfocus --sync "$cover"; fi
    for _ in $(seq 50); do [ "$(top)" = "$cover" ] && [ "$(focus)" = "$cover" ] && return; sleep 0.1; done
    fail "the covering window is not in front: top $(top), focus $(focus)"
  }
  second() {  # a second start, which must end with 0
    local status=0 began; began=$(date +%s%N)
    env -i HOME="$work/home" TMPDIR="$work" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" SOLVANE_DIR="$data" \
      timeout 10 "$launcher" 2>"$work/second.err" || status=$?
    [ "$status" -eq 0 ] || fail "a second start ended with $status: $(cat "$work/second.err")"
    echo "second start ($1) ended in $(( ($(date +%s%N) - began) / 1000000 )) ms"
  }
  in_front() {  # in_front <what>: the game's one window is at the top with the focus
    for _ in $(seq 50); do [ "$(top)" = "$game" ] && [ "$(focus)" = "$game" ] && break; sleep 0.1; done
    [ "$(top)" = "$game" ] && [ "$(focus)" = "$game" ] || fail "$1: top $(top), focus $(focus), the game's $game"
    # A window the second start opened would be shown by now.
    sleep 1
    [ "$(games | wc -l)" -eq 1 ] || fail "$1: $(games | wc -l) windows of the game"
  }
  start PATH=/usr/bin:/bin DISPLAY="$DISPLAY" SOLVANE_DIR="$data"
  holder=$pid
  game_window
  cover
  second covered
  in_front "a start over a covered window"
  if [ "$case" = window-wm ]; then
    xdotool windowminimize --sync "$game"
    second minimised
    xwininfo -id "$game" | grep -q 'Map State: IsViewable' || fail "the minimised window was not restored"
    in_front "a start over a minimised window"
  fi
  # Only the page's own, or no page, holding the token: nobody else moves the window.
  url=$(cat "$data/launcher.url")
  cover
  ask() { curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' "$@" --data "{\"display\":\"$DISPLAY\"}"; }
  refused() {  # refused <status> <curl arguments...>
    local code=$1 got; shift
    got=$(ask "$@")
    [ "$got" = "$code" ] || fail "asked with $*: $got, not $code"
  }
  refused 403 -H 'Origin: http://evil.example' "${url}window"
  refused 403 -H 'Origin: null' "${url}window"
  refused 403 -H 'Sec-Fetch-Site: cross-site' "${url}window"
  refused 405 "${url%/*/}/window"
  refused 405 "${url%/*/}/00000000000000000000000000000000/window"
  sleep 0.5
  [ "$(top)" = "$cover" ] && [ "$(focus)" = "$cover" ] || fail "a refused request moved the window"
  [ "$(ask "${url}window")" = 204 ] || fail "asked with its token, the launcher did not bring its window forward"
  in_front "the launcher asked with its token"
  # The window closed: a second start opens one again, which later starts bring forward.
  first_browser=$browser
  kill "$browser"
  for _ in $(seq 100); do kill -0 "$browser" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$browser" 2>/dev/null && fail "the browser did not end"
  # Its number may soon be another process's (pids go round quickly on a busy machine).
  browsers=()
  second closed
  game_window
  [ "$browser" != "$first_browser" ] || fail "no new browser"
  kill -0 "$holder" || fail "the first launcher ended"
  cover
  second "covered again"
  in_front "a start over the window a second start opened"
  ;;
args)
  # Questions are answered without starting anything; an unknown argument is refused.
  stand_in microsoft-edge
  for a in --version --help --bogus; do
    status=0
    env -i HOME="$work/home" TMPDIR="$work" PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 SOLVANE_DIR="$work/data" \
      timeout 10 "$launcher" "$a" >"$work/$a.out" 2>"$work/$a.err" || status=$?
    case $a in
    --version) [ "$status" -eq 0 ] && grep -qx "Solvane [0-9]*\.[0-9]*" "$work/$a.out" && [ ! -s "$work/$a.err" ] ;;
    --help) [ "$status" -eq 0 ] && head -1 "$work/$a.out" | grep -qx "Usage: solvane \[--board URL | --version | --help\]" && [ ! -s "$work/$a.err" ] ;;
    --bogus) [ "$status" -eq 2 ] && grep -qx "Usage: solvane \[--board URL | --version | --help\]" "$work/$a.err" && [ ! -s "$work/$a.out" ] ;;
    esac || fail "$a: status $status, out: $(cat "$work/$a.out"), err: $(cat "$work/$a.err")"
  done
  [ ! -e "$work/data" ] && [ ! -e "$work/microsoft-edge.args" ] || fail "an argument started the game"
  ;;
flood)
  # A local process holds more sockets than the launcher has descriptors (1,024,
  # as on a desktop), then many slow saves: meanwhile the page's stream stays,
  # the page and a save are answered, and every socket it held is closed by the
  # launcher (shed for newer ones, or past its time limit) before it lets go.
  # Then with fewer descriptors than the launcher would keep connections: accept
  # runs out of them, and must neither spin nor shut the page out.
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt 4096 ]; then
    echo "SKIPPED (flood): the flooder needs 4,096 descriptors, the hard limit here is $hard"; exit 0
  fi
  ulimit -n 4096
  launch() {  # launch <descriptor limit>: the launcher and the page's alive stream
    rm -f "$work/stdout" "$work/stderr"
    env -i HOME="$work/home" TMPDIR="$work" PATH=/usr/bin:/bin SOLVANE_DIR="$work/data" \
      bash -c "ulimit -n $1 && exec \"\$0\"" "$launcher" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    started+=("$pid")
    wait_for "$work/stderr"
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/stderr") || fail "no URL in: $(cat "$work/stderr")"
    port=${url#http://127.0.0.1:}; port=${port%%/*}
    rm -f "$work/stream"
    curl -sN "${url}alive" >"$work/stream" &
    stream=$!
    wait_for "$work/stream"
  }
  cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }  # clock ticks spent, user and system
  flood() {  # flood <kind> <count>
    local before; before=$(cpu)
    node "$here/flood.mjs" "$port" "$2" "$1" 20 >"$work/flood" &
    flooder=$!
    started+=("$flooder")
    # Bounded, not timed: on a loaded machine with two cores the flooder's connects can
    # take many seconds (a full listen queue retries a connect after 1, 2, 4 s).
    for _ in $(seq 1200); do grep -q '^held' "$work/flood" && break; sleep 0.05; done
    held=$(sed -n 's/^held //p' "$work/flood")
    [ -n "$held" ] || fail "the $1 flood never got its connections up"
    curl -sf --max-time 3 -o /dev/null "$url" || fail "the page did not answer with $held $1 connections held"
    record="{\"during\":\"$1 $2\"}"
    code=$(curl -s --max-time 3 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' --data "$record" "${url}save")
    [ "$code" = 204 ] || fail "a save during the $1 flood answered $code"
    [ "$(cat "$work/data/save.json")" = "$record" ] || fail "save.json after the $1 flood: $(cat "$work/data/save.json")"
    wait "$flooder"
    closed=$(sed -n 's/^closed //p' "$work/flood")
    [ "$closed" = "$held" ] || fail "$1 flood: the launcher still held $((held - closed)) of $held connections after 20 s"
    kill -0 "$stream" 2>/dev/null || fail "the page's alive stream was closed by the $1 flood"
    kill -0 "$pid" 2>/dev/null || fail "the launcher ended in the $1 flood"
    spent=$(( $(cpu) - before ))
    echo "ok: $1 flood of $held connections, all closed by the launcher; the page and a save answered; $spent ticks of CPU"
  }
  launch 1024
  flood idle 1100
  flood slow 2000
  # The next launcher needs the data folder free: until this one has gone, a second
  # start would hand over to it.
  # (The stream may end before its own signal comes, as the launcher closes it.)
  kill "$pid" "$stream" 2>/dev/null; wait "$pid" 2>/dev/null || true
  launch 48
  flood idle 300
  [ "$spent" -lt 300 ] || fail "out of descriptors the launcher spent $spent ticks of CPU while flooded: accept spins"
  ;;
*) fail "unknown case" ;;
esac
echo "ok ($case)"
