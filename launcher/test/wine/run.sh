#!/usr/bin/env bash
# Solvane.exe under Wine in a fresh prefix: the Windows side of the platform seam
# run for real. Stand-in browsers and a stand-in rundll32 record their arguments;
# curl on the host plays the page. Every start has a time limit, so a hang fails.
# Usage: run.sh <Solvane.exe>
set -euo pipefail
exe=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

source "$here/prefix.sh"
if wine_missing; then
  echo "SKIPPED: Solvane.exe under Wine: wine or mingw-w64 is not installed (tools/setup.sh installs both)"
  exit 0
fi

work=$(mktemp -d)
launcher=
others=()
cleanup() {
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
  for p in "${others[@]}"; do kill "$p" 2>/dev/null || true; done
  timeout 20 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "not ok - $*" >&2; exit 1; }
ok() { echo "ok - $*"; }

make_prefix "$work" || fail "the Wine prefix could not be made"

# ---------------------------------------------------------------- the command line
# Wine hands a GUI exe started from a shell, or from cmd, the standard handles it
# was given, so this covers the redirected case; AttachConsole (a GUI exe started
# from a Windows console without redirection) is a path that only Windows takes.
version=$(sed -n 's/^project(solvane_launcher VERSION \([0-9.]*\) .*/\1/p' "$here/../../CMakeLists.txt")
cp "$exe" "$c/Solvane.exe"
answer() {  # answer <how> <args...>: out, err and status of one run
  status=0
  case $1 in
  shell) shift; timeout 40 wine "$exe" "$@" >"$work/out" 2>"$work/err" || status=$? ;;
  cmd) shift; timeout 40 wine cmd /c "C:\\Solvane.exe $*" >"$work/out" 2>"$work/err" || status=$? ;;
  esac
  out=$(tr -d '\r' <"$work/out"); err=$(tr -d '\r' <"$work/err")
}
for how in shell cmd; do
  answer $how --version
  [ "$status" -eq 0 ] && [ "$out" = "Solvane $version" ] && [ -z "$err" ] || fail "--version ($how): $status, $out, $err"
  answer $how --help
  [ "$status" -eq 0 ] && [[ $out == "Usage: solvane [--board URL | --version | --help]"*'%AppData%\Solvane'* ]] || fail "--help ($how): $status, $out"
  answer $how --fullscreen
  [ "$status" -eq 2 ] && [ -z "$out" ] && [[ $err == "solvane: unexpected argument '--fullscreen'"*"Usage: solvane"* ]] ||
    fail "a bad argument ($how): $status, $out, $err"
done
grep -q $'\r$' "$work/err" || fail "the text has Windows line ends"
[ ! -e "$user/AppData/Roaming/Solvane" ] && [ ! -e "$edge.args" ] || fail "an argument started the game"
ok "--version prints Solvane $version, --help the usage, a bad argument exit status 2, from a shell and from cmd"

start() {  # start [VAR=value...]: Solvane.exe in the background, at most 40 s
  env "$@" timeout 40 wine "$exe" >/dev/null 2>&1 &
  launcher=$!
}
finish() {  # waits for the launcher; its exit status in $status
  status=0
  wait "$launcher" || status=$?
  launcher=
}
stop() { kill "$launcher" 2>/dev/null || true; wait "$launcher" 2>/dev/null || true; launcher=; }
wait_for() {  # wait_for <file>: up to 20 s
  for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "nothing wrote $1"
}
# The page's address, as the launcher holding the folder recorded it; the window opens the
# folder's forwarder file, whose file: address carries no token.
page_url() { cat "${1:-$user/AppData/Roaming/Solvane}/launcher.url"; }
url_form='^http://127\.0\.0\.1:[0-9]+/[0-9a-f]{32}/$'
window="file:///C:/users/$(id -un)/AppData/Roaming/Solvane/launcher.html"

# ---------------------------------------------------------------- a first start, SOLVANE_DIR unset
start
wait_for "$edge.args"
mapfile -t args < <(tr -d '\r' <"$edge.args")
url=$(page_url)
[[ $url =~ $url_form ]] || fail "page URL: $url"
expected=("--app=$window" "--user-data-dir=C:\\users\\$(id -un)\\AppData\\Roaming\\Solvane\\window"
          "--window-size=1296,768" "--no-first-run" "--no-default-browser-check"
          "--autoplay-policy=no-user-gesture-required")
[ "${#args[@]}" -eq 6 ] && [ "${args[*]}" = "${expected[*]}" ] || fail "Edge got: ${args[*]}"
[ ! -e "$chrome.args" ] || fail "Chrome started though Edge comes first"
ok "Edge under ProgramFiles(x86) is started before Chrome under ProgramFiles, with exactly the six arguments"
[ -d "$user/AppData/Roaming/Solvane" ] || fail "no data folder in AppData"
ok "without SOLVANE_DIR the data folder is %AppData%\\Solvane"

page=$(curl -sf --max-time 10 "$url") || fail "the page is not served"
[[ $page == *'window.SOLVANE_SAVE = "{}";'*"new EventSource('alive');"*'</script>'$'\n''</head>'* ]] || fail "no bootstrap in the page"
save() {  # save <url> <record>: the answer's status
  curl -s --max-time 10 -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' --data-binary "$2" "${1}save"
}
code=$(save "$url" '{"first":1}')
[ "$code" = 204 ] || fail "save answered $code"
record='{"levels":[3,2,1],"name":"Lê <b> & \u2028","vol":0.5}'
code=$(save "$url" "$record")
[ "$code" = 204 ] || fail "save answered $code"
[ "$(cat "$user/AppData/Roaming/Solvane/save.json")" = "$record" ] || fail "save.json: $(cat "$user/AppData/Roaming/Solvane/save.json")"
port=${url#http://127.0.0.1:}; port=${port%%/*}
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' -H "Host: localhost:$port" "$url")
[ "$code" = 403 ] || fail "a wrong Host got $code"
[ "$(cat "$user/AppData/Roaming/Solvane/save.json.bak")" = '{"first":1}' ] || fail "no save.json.bak of the replaced record"
! ls "$user/AppData/Roaming/Solvane" | grep -q '\.tmp' || fail "temporary files left: $(ls "$user/AppData/Roaming/Solvane")"
ok "from the host: the page carries the bootstrap, a save is stored byte for byte, the one it replaced kept as .bak, a wrong Host gets 403"

allow=$(curl -s --max-time 10 -o /dev/null -D - -X OPTIONS "$url" | tr -d '\r' | sed -n 's/^Allow: //ip')
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' -X OPTIONS "$url")
[ "$code" = 405 ] && [ "$allow" = "GET, HEAD" ] || fail "OPTIONS on the page got $code, Allow: $allow"
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' --data-binary '{}' "${url}save")
[ "$code" = 403 ] || fail "a form's save got $code"
node "$here/../flood.mjs" "$port" 300 idle 20 >"$work/flood" &
flooder=$!
# Bounded, not timed: on a loaded machine with two cores the flooder's connects can take
# many seconds (a full listen queue retries a connect after 1, 2, 4 s).
for _ in $(seq 1200); do grep -q '^held' "$work/flood" && break; sleep 0.05; done
# As long as the other requests here are given: under Wine on a loaded machine an answer can take seconds.
curl -sf --max-time 10 -o /dev/null "$url" || fail "the page did not answer during a flood of idle connections"
code=$(save "$url" "$record")
[ "$code" = 204 ] || fail "a save during the flood answered $code"
[ "$(cat "$user/AppData/Roaming/Solvane/save.json")" = "$record" ] || fail "save.json after the flood"
wait "$flooder"
[ "$(sed -n 's/^closed //p' "$work/flood")" = "$(sed -n 's/^held //p' "$work/flood")" ] || fail "the flood's connections were not all closed: $(cat "$work/flood")"
ok "OPTIONS gets 405 with Allow, a form's save 403; with 300 idle connections held the page and a save answer, and all 300 are closed in time"

curl -sN --max-time 30 "${url}alive" >"$work/stream" &
stream=$!
wait_for "$work/stream"
closed=$(date +%s%N)  # just before the close, so the server's own moment is never earlier
kill "$stream"; wait "$stream" 2>/dev/null || true
finish
elapsed=$(( ($(date +%s%N) - closed) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status after the page went"
[ "$elapsed" -gt 8000 ] && [ "$elapsed" -lt 10000 ] || fail "ended $elapsed ms after the alive stream closed"
ok "an alive stream opened and closed from the host: exit status 0, $elapsed ms later"

# ---------------------------------------------------------------- a second start hands the save back
rm "$edge.args"
start
wait_for "$edge.args"
url=$(page_url)
literal='window.SOLVANE_SAVE = "{\"levels\":[3,2,1],\"name\":\"Lê \u003cb\u003e \u0026 \\u2028\",\"vol\":0.5}";'
page=$(curl -sf --max-time 10 "$url") || fail "the page is not served on the second start"
[[ $page == *"$literal"* ]] || fail "the second start did not hand the save back: $(grep -o 'SOLVANE_SAVE = [^;]*' <<<"$page")"
ok "a second start hands the stored record back to the page"

# ---------------------------------------------------------------- one launcher per data folder
running=$launcher
rm "$edge.args"
began=$(date +%s%N)
start
finish
took=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" -eq 0 ] || fail "a start beside a running launcher ended with $status"
wait_for "$edge.args"
[ "$(head -1 "$edge.args" | tr -d '\r')" = "--app=$window" ] && [ "$(page_url)" = "$url" ] ||
  fail "a start beside a running launcher opened: $(cat "$edge.args")"
[ "$took" -lt 2000 ] || fail "a start beside a running launcher took $took ms"
ok "a start beside a running launcher opens its page and ends with 0 in $took ms"
# kill -9 of the process that runs the exe (under timeout and wine's loader): the hold goes with it.
victim=$(pgrep -P "$running" | head -1)
[ -n "$victim" ] || fail "no process under the running launcher"
kill -9 "$victim"
wait "$running" 2>/dev/null || true
rm "$edge.args"
start
wait_for "$edge.args"
again=$(page_url)
[[ $again =~ $url_form ]] && [ "$again" != "$url" ] || fail "the start after kill -9 opened: $again"
curl -sf --max-time 10 -o /dev/null "$again" || fail "the start after kill -9 does not serve its page"
stop
ok "after kill -9 of the running launcher the next start takes over at once"

# ---------------------------------------------------------------- a record that is not JSON is set aside
data="$user/AppData/Roaming/Solvane"
printf '{"unlocked":7,"be' >"$data/save.json"
rm "$edge.args"
start
wait_for "$edge.args"
page=$(curl -sf --max-time 10 "$(page_url)") || fail "no page with a damaged record"
stop
# Its sound backup takes its place, and the page is told.
[[ $page == *"$literal"* ]] || fail "the backup was not handed to the page: $(grep -o 'SOLVANE_SAVE = [^;]*' <<<"$page")"
[[ $page == *'window.SOLVANE_HEALED = {"save": "restored"};'* ]] || fail "the page is not told of the restored record"
aside=$(ls "$data" | grep -x 'save\.json\.damaged-[0-9]\{8\}T[0-9]\{6\}Z') || fail "not set aside: $(ls "$data")"
[ "$(cat "$data/$aside")" = '{"unlocked":7,"be' ] || fail "the damaged record changed when set aside"
cmp -s "$data/save.json" "$data/save.json.bak" || fail "save.json is not the restored backup"
ok "a save.json that is not JSON is moved aside as $aside and its sound backup takes its place"

# ---------------------------------------------------------------- SOLVANE_DIR, with a space, several levels deep
# Edge is there but can't be started (not a program): Chrome, the next candidate, is.
rm "$edge.args"
echo "not a program" >"$edge"
start 'SOLVANE_DIR=C:\Solvane test\deep\er'
wait_for "$chrome.args"
dir_arg=$(sed -n 2p "$chrome.args" | tr -d '\r')
stop
[ "$dir_arg" = '--user-data-dir=C:\Solvane test\deep\er\window' ] || fail "with SOLVANE_DIR: $dir_arg"
[ -d "$c/Solvane test/deep/er" ] || fail "SOLVANE_DIR was not created with its parents"
ok "with SOLVANE_DIR set the data folder is exactly that path, created with its parents"
ok "an Edge that can't be started is passed over for Chrome"

# ---------------------------------------------------------------- no browser: rundll32 from the search path
rm -f "$edge" "$chrome" "$edge.args"
mkdir -p "$c/recorder"
cp "$work/stand_in.exe" "$c/recorder/rundll32.exe"
start 'WINEPATH=C:\recorder'
wait_for "$c/recorder/rundll32.exe.args"
stop
mapfile -t args < <(tr -d '\r' <"$c/recorder/rundll32.exe.args")
[ "${#args[@]}" -eq 2 ] && [ "${args[0]}" = "url.dll,FileProtocolHandler" ] && [ "${args[1]}" = "$window" ] ||
  fail "rundll32 got: ${args[*]}"
ok "with no candidate, rundll32 found on the search path gets url.dll,FileProtocolHandler and the window's file"

# ---------------------------------------------------------------- a data folder that can't be created
rm -f "$c/recorder/rundll32.exe.args" "$user/Temp/Solvane-error.txt"
echo in-the-way >"$c/blocker"
start 'WINEPATH=C:\recorder' 'SOLVANE_DIR=C:\blocker\data'
finish
[ "$status" -eq 1 ] || fail "exit status $status with a data folder that can't be created"
report=$(cat "$user/Temp/Solvane-error.txt") || fail "no Solvane-error.txt in the temporary folder"
[[ $report == 'create data folder C:\blocker\data: '?* ]] || fail "report: $report"
[ "$(tail -c 1 "$user/Temp/Solvane-error.txt" | od -An -tx1 | tr -d ' ')" != 0a ] || fail "the report ends with a line end"
[ ! -e "$c/recorder/rundll32.exe.args" ] || fail "a browser was started"
ok "a data folder that can't be created: exit status 1, the reason in Solvane-error.txt ($report)"

# ---------------------------------------------------------------- a relative folder on the search path is never searched
# This prefix's own rundll32 goes, so only the recorder, under a relative name, could answer.
rm -f "$c/recorder/rundll32.exe.args" "$user/Temp/Solvane-error.txt" "$c/windows/system32/rundll32.exe" "$c/windows/syswow64/rundll32.exe"
cd "$c"  # the current folder is C:\, where "recorder" names the recorder's folder
start 'WINEPATH=recorder;.\recorder'
finish
[ ! -e "$c/recorder/rundll32.exe.args" ] || fail "rundll32 was started from a relative folder of the search path"
[ "$status" -eq 1 ] || fail "exit status $status with rundll32 only under a relative folder"
report=$(cat "$user/Temp/Solvane-error.txt") || fail "no Solvane-error.txt in the temporary folder"
[[ $report == "open $window in the default browser: "?* ]] || fail "report: $report"
ok "rundll32 under a relative folder of the search path is not started: exit status 1 ($report)"

# ---------------------------------------------------------------- a second start brings the window forward
# In a display of its own the Edge stand-in shows a window, as a browser would: a second start
# lets the running launcher bring it in front of another program's window and starts no browser;
# once it was closed, a second start opens one again.
if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "SKIPPED: a window brought forward under Wine: Xvfb or xwininfo is not installed (tools/setup.sh installs both)"
  exit 0
fi
timeout 20 wineserver -k 2>/dev/null || true  # its desktop was made without a display
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
others+=("$!")
wait_for "$work/display"
export DISPLAY=":$(cat "$work/display")"
cp "$work/stand_in.exe" "$edge"
mkdir -p "$c/cover"
cp "$work/stand_in.exe" "$c/cover/cover.exe"
rm -f "$edge.args"
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
active() {  # active <stand-in> <more than>: waits up to 20 s for its window to become active once more
  for _ in $(seq 200); do [ "$(lines "$1.active")" -gt "$2" ] && return 0; sleep 0.1; done
  return 1
}
shown() { xwininfo -root -children | grep -q "\"$1\""; }
start 'SOLVANE_DIR=C:\window' SOLVANE_STAND_IN_WINDOW=game
holder=$launcher
active "$edge" 0 || fail "the browser's window never became active"
SOLVANE_STAND_IN_WINDOW=cover timeout 60 wine "$c/cover/cover.exe" >/dev/null 2>&1 &
others+=("$!")
active "$c/cover/cover.exe" 0 || fail "the covering window never became active"
before=$(lines "$edge.active")
rm "$edge.args"
start 'SOLVANE_DIR=C:\window'
finish
[ "$status" -eq 0 ] || fail "a second start beside a shown window ended with $status"
active "$edge" "$before" || fail "a second start did not bring the browser's window forward"
sleep 1
[ ! -e "$edge.args" ] && [ "$(xwininfo -root -children | grep -c '"game"')" -eq 1 ] ||
  fail "a second start beside a shown window started the browser again"
ok "a second start brings the browser's window in front of another program's and starts no browser"
touch "$edge.close"
for _ in $(seq 100); do shown game || break; sleep 0.1; done
! shown game || fail "the stand-in's window did not close"
start 'SOLVANE_DIR=C:\window'
finish
[ "$status" -eq 0 ] || fail "a second start after the window closed ended with $status"
wait_for "$edge.args"
[ "$(head -1 "$edge.args" | tr -d '\r')" = "--app=file:///C:/window/launcher.html" ] || fail "it opened: $(cat "$edge.args")"
launcher=$holder
stop
ok "a second start after the window was closed opens one on the running launcher's page"
