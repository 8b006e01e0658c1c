#!/usr/bin/env bash
# The release files as a packager, a player and an operator meet them: make dist
# from the build trees, the checksums, lintian and the desktop validators, the
# game's Debian package unpacked into a scratch root and its program serving its
# page with no display, the board's package unpacked likewise (its program, unit,
# man page and sample nginx site in front of it), what the tarball and the zip
# hold, and a second make dist from a clone at another path, later, to the same bytes.
# Usage: test/dist/run.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath -m "${1:-build}")
work=$(mktemp -d)
pid=
nginx_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
fail() { echo "not ok - $*" >&2; echo "dist: $passed passed, 1 failed"; exit 1; }
ok() { echo "ok - $*"; passed=$((passed + 1)); }

bash tools/dist.sh "$build" >"$work/dist.log" 2>&1 || fail "tools/dist.sh: $(cat "$work/dist.log")"
source "$build/launcher/release.env"
deb=solvane_${VERSION}-1_amd64.deb
board_deb=solvane-board_${VERSION}-1_amd64.deb
tarball=solvane-$VERSION-linux-x86_64
zipname=solvane-$VERSION-windows-x86_64.zip
cd dist
[ "$(ls)" = "$(printf '%s\n' SHA256SUMS "$tarball.tar.gz" "$zipname" "$board_deb" "$deb")" ] || fail "dist/ holds: $(ls)"
[ "$(cut -d' ' -f3 SHA256SUMS)" = "$(printf '%s\n' "$deb" "$board_deb" "$tarball.tar.gz" "$zipname")" ] ||
  fail "SHA256SUMS: $(cat SHA256SUMS)"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match the files"
cd "$root"
ok "dist/ holds the game's and the board's packages, the tarball and the zip of $VERSION, and SHA256SUMS over the four"

# ---------------------------------------------------------------- the Debian package
for d in "$deb" "$board_deb"; do
  lintian --fail-on error,warning dist/"$d" >"$work/lintian" 2>&1 || fail "lintian $d: $(cat "$work/lintian")"
  ! grep -q '^[EW]:' "$work/lintian" || fail "lintian $d: $(cat "$work/lintian")"
done
ok "lintian reports no error and no warning on either package"

dest=$work/root
dpkg-deb -x dist/"$deb" "$dest"
expected=(usr/games/solvane usr/share/applications/example.solvane.Solvane.desktop
          usr/share/metainfo/example.solvane.Solvane.metainfo.xml usr/share/man/man6/solvane.6.gz
          usr/share/doc/solvane/copyright usr/share/doc/solvane/changelog.Debian.gz
          usr/share/lintian/overrides/solvane)
for size in 16 24 32 48 64 128 256 512; do expected+=("usr/share/icons/hicolor/${size}x$size/apps/solvane.png"); done
[ "$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the package holds: $(cd "$dest" && find . -type f)"
[ "$(readlink "$dest/usr/bin/solvane")" = ../games/solvane ] || fail "/usr/bin/solvane does not lead to the program"
desktop-file-validate "$dest/usr/share/applications/example.solvane.Solvane.desktop" >"$work/v" 2>&1 || fail "$(cat "$work/v")"
appstreamcli validate --no-net "$dest/usr/share/metainfo/example.solvane.Solvane.metainfo.xml" >"$work/v" 2>&1 ||
  fail "$(cat "$work/v")"
grep -q "<release version=\"$VERSION\" date=\"[0-9-]*\"" "$dest/usr/share/metainfo/example.solvane.Solvane.metainfo.xml" ||
  fail "the metainfo has no release $VERSION"
for size in 16 24 32 48 64 128 256 512; do
  head -c 24 "$dest/usr/share/icons/hicolor/${size}x$size/apps/solvane.png" | tail -c 8 | od -An -tu1 | tr -s ' ' |
    grep -qx " 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" || fail "the $size icon is not $size px"
done
# The licence, word for word after the copyright file's indent.
diff <(sed -n '/^Permission/,$p' LICENSE) \
     <(sed -n '/^ Permission/,$p' "$dest/usr/share/doc/solvane/copyright" | sed -e 's/^ //' -e 's/^\.$//') >/dev/null ||
  fail "the copyright file does not carry LICENSE"
ok "the package installs the program, the desktop entry and metainfo (both valid), icons 16 to 512 px, the man page, the copyright and the changelog"

[ "$("$dest/usr/bin/solvane" --version)" = "Solvane $VERSION" ] || fail "the installed program's --version"
"$dest/usr/bin/solvane" --help >"$work/help" 2>&1 || fail "the installed program's --help exits $?"
zcat "$dest/usr/share/man/man6/solvane.6.gz" >"$work/solvane.6"
for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
  grep -qF -- "\\-\\-${option#--}" "$work/solvane.6" || fail "the game's man page does not describe $option, which --help lists"
done
for name in $(grep -o 'SOLVANE_[A-Z]*' "$work/help" | sort -u); do
  grep -qF -- "$name" "$work/solvane.6" || fail "the game's man page does not describe $name, which --help names"
done
# No display: the page's address on standard error, the page served there.
env -i HOME="$work/home" TMPDIR="$work" PATH=/usr/bin:/bin SOLVANE_DIR="$work/data" \
  "$dest/usr/bin/solvane" 2>"$work/stderr" &
pid=$!
url=
for _ in $(seq 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/[0-9a-f]\{32\}/' "$work/stderr" || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || fail "the installed program printed no address: $(cat "$work/stderr")"
page=$(curl -sf --max-time 10 "$url") || fail "the installed program does not serve $url"
[[ $page == *'window.SOLVANE_SAVE = "{}";'*'<canvas'* ]] || fail "the page is not the game's: ${page:0:200}"
curl -sf --max-time 10 -o /dev/null "${url}icon.png" || fail "the installed program does not serve its icon"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
[ -d "$work/data" ] || fail "no data folder at SOLVANE_DIR"
ok "unpacked into a scratch root, the program prints Solvane $VERSION, and with no display names its page, which it serves"

# ---------------------------------------------------------------- the board's Debian package
bdest=$work/board-root
dpkg-deb -x dist/"$board_deb" "$bdest"
dpkg-deb -e dist/"$board_deb" "$work/board-control"
bexpected=(usr/sbin/solvane-board lib/systemd/system/solvane-board.service etc/default/solvane-board
           usr/share/man/man8/solvane-board.8.gz usr/share/doc/solvane-board/copyright
           usr/share/doc/solvane-board/changelog.Debian.gz
           usr/share/doc/solvane-board/examples/nginx-solvane-board.conf usr/share/lintian/overrides/solvane-board)
[ "$(cd "$bdest" && find . -type f | sed 's|^\./||' | sort)" = "$(printf '%s\n' "${bexpected[@]}" | sort)" ] ||
  fail "the board's package holds: $(cd "$bdest" && find . -type f)"
[ "$(cat "$work/board-control/conffiles")" = /etc/default/solvane-board ] || fail "the board's conffiles: $(cat "$work/board-control/conffiles")"
for script in postinst prerm postrm; do
  sh -n "$work/board-control/$script" || fail "the board's $script is not a shell script"
done
diff <(sed -n '/^Permission/,$p' LICENSE) \
     <(sed -n '/^ Permission/,$p' "$bdest/usr/share/doc/solvane-board/copyright" | sed -e 's/^ //' -e 's/^\.$//') >/dev/null ||
  fail "the board's copyright file does not carry LICENSE"
unit=$bdest/lib/systemd/system/solvane-board.service
for setting in DynamicUser=yes StateDirectory=solvane-board ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
               NoNewPrivileges=yes CapabilityBoundingSet= SystemCallFilter=@system-service \
               'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX' 'ExecStart=/usr/sbin/solvane-board $SOLVANE_BOARD_ARGS' \
               EnvironmentFile=-/etc/default/solvane-board; do
  grep -qxF "$setting" "$unit" || fail "the unit has no $setting"
done
# The unit as systemd reads it, its program the unpacked one (verify needs it to exist).
sed "s|^ExecStart=/usr/sbin/|ExecStart=$bdest/usr/sbin/|" "$unit" >"$work/solvane-board.service"
systemd-analyze verify --man=no "$work/solvane-board.service" >"$work/v" 2>&1 || fail "systemd-analyze verify: $(cat "$work/v")"
[ ! -s "$work/v" ] || fail "systemd-analyze verify: $(cat "$work/v")"
# The default file's variable, read as the unit's EnvironmentFile reads it, is empty.
[ -z "$(env -i bash -c 'set -a; source "$0"; printf %s "$SOLVANE_BOARD_ARGS"' "$bdest/etc/default/solvane-board")" ] ||
  fail "/etc/default/solvane-board passes options by default"
ok "the board's package installs the program, a sandboxed unit systemd-analyze accepts, the default options as a conffile, the man page, the nginx sample, the copyright and the changelog"

board=$bdest/usr/sbin/solvane-board
[ "$("$board" --version)" = "solvane-board $VERSION" ] || fail "the board's --version: $("$board" --version 2>&1)"
"$board" --help >"$work/help" 2>&1 || fail "the board's --help exits $?"
zcat "$bdest/usr/share/man/man8/solvane-board.8.gz" >"$work/board.8"
grep -q "Solvane $VERSION" "$work/board.8" || fail "the board's man page names no version $VERSION"
for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u); do
  grep -qF -- "\\-\\-${option#--}" "$work/board.8" || fail "the man page does not describe $option, which --help lists"
done
for option in --listen --db --workers; do grep -qF -- "$option" "$work/help" || fail "--help does not name $option"; done
status=0; "$board" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "the board exits $status on an unknown argument"
ok "unpacked, the board prints solvane-board $VERSION and its help, whose every option the man page describes, and refuses an unknown argument with 2"

# The sample site as shipped but for its names: a scratch certificate, loopback ports.
free_port() { node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'; }
board_port=$(free_port); https_port=$(free_port); http_port=$(free_port)
mkdir "$work/nginx"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=board.example.org -days 1 \
  -keyout "$work/nginx/key.pem" -out "$work/nginx/cert.pem" 2>/dev/null
sed -e "s|/etc/ssl/certs/board.example.org.pem|$work/nginx/cert.pem|" -e "s|/etc/ssl/private/board.example.org.key|$work/nginx/key.pem|" \
    -e "s|127.0.0.1:8640|127.0.0.1:$board_port|" -e "s|listen 80;|listen 127.0.0.1:$http_port;|" -e "s|listen 443 |listen 127.0.0.1:$https_port |" \
    -e '/listen \[::\]/d' "$bdest/usr/share/doc/solvane-board/examples/nginx-solvane-board.conf" >"$work/nginx/site.conf"
grep -q "127.0.0.1:$board_port" "$work/nginx/site.conf" || fail "the nginx sample does not pass requests to 127.0.0.1:8640"
n=$work/nginx
# Its workers as this user, so that they can write bodies into the scratch folder.
printf 'daemon off;\nuser %s;\npid %s/pid;\nevents {}\nhttp {\n  access_log off;\n  client_body_temp_path %s; proxy_temp_path %s;\n  fastcgi_temp_path %s; uwsgi_temp_path %s; scgi_temp_path %s;\n  include %s/site.conf;\n}\n' \
  "$(id -un)" "$n" "$n" "$n" "$n" "$n" "$n" "$n" >"$n/nginx.conf"
nginx -t -q -e "$n/error.log" -p "$n" -c "$n/nginx.conf" 2>"$work/v" || fail "nginx -t on the sample site: $(cat "$work/v")"
"$board" --listen "127.0.0.1:$board_port" --db "sqlite:$work/board.db" --workers 1 2>"$work/board-stderr" &
pid=$!
nginx -e "$n/error.log" -p "$n" -c "$n/nginx.conf" &
nginx_pid=$!
health=
for _ in $(seq 100); do
  health=$(curl -sk --max-time 2 -o /dev/null -w '%{http_code}' --resolve "board.example.org:$https_port:127.0.0.1" \
    "https://board.example.org:$https_port/v1/health" || true)
  [ "$health" = 200 ] && break
  sleep 0.1
done
[ "$health" = 200 ] || fail "no /v1/health through the sample site over TLS ($health): $(cat "$work/board-stderr" "$n/error.log")"
# A body over the board's 1 MiB is the board's to refuse; one past nginx's own cap, nginx's,
# in the board's form all the same.
nginx_words='the request body is too large'
for size in 1536 3072; do
  head -c $((size * 1024)) /dev/zero | tr '\0' ' ' >"$work/body"
  answer=$(curl -sk --max-time 10 -w ' %{http_code}' --resolve "board.example.org:$https_port:127.0.0.1" \
    -H 'Content-Type: application/json' --data-binary @"$work/body" "https://board.example.org:$https_port/v1/claims")
  [[ $answer == '{"error"'*'}'*' 413' ]] || fail "a $size KiB claim through the sample site: ${answer:0:200}"
  by=board; [[ $answer == *"$nginx_words"* ]] && by=nginx
  [ "$by" = "$([ "$size" = 1536 ] && echo board || echo nginx)" ] || fail "a $size KiB claim was refused by $by: $answer"
done
redirect=$(curl -s --max-time 5 -o /dev/null -w '%{http_code} %{redirect_url}' "http://127.0.0.1:$http_port/v1/health")
[[ $redirect == "301 https://"*"/v1/health" ]] || fail "plain HTTP through the sample site: $redirect"
kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
ok "the sample nginx site passes nginx -t, and with a scratch certificate answers /v1/health over TLS from the unpacked board, refuses too large a body in JSON and sends plain HTTP to HTTPS"

# ---------------------------------------------------------------- the tarball and the zip
tar -tvzf dist/"$tarball.tar.gz" >"$work/tar"
[ "$(awk '{print $6}' "$work/tar")" = "$(printf "$tarball/%s\n" '' LICENSE NOTICES README example.solvane.Solvane.desktop solvane solvane.png)" ] ||
  fail "the tarball holds: $(cat "$work/tar")"
[ "$(awk '{print $2}' "$work/tar" | sort -u)" = 0/0 ] || fail "the tarball's owners: $(cat "$work/tar")"
tar -xzf dist/"$tarball.tar.gz" -C "$work"
cmp -s "$work/$tarball/solvane" "$dest/usr/games/solvane" || fail "the tarball's program is not the package's"
cmp -s "$work/$tarball/LICENSE" LICENSE || fail "the tarball's LICENSE"
cmp -s "$work/$tarball/NOTICES" packaging/NOTICES || fail "the tarball's NOTICES"
[ -x "$work/$tarball/solvane" ] && [ "$("$work/$tarball/solvane" --version)" = "Solvane $VERSION" ] || fail "the tarball's program"
grep -q "^Solvane $VERSION for Linux" "$work/$tarball/README" || fail "the tarball's README"
ok "the tarball holds the package's program, the icon, the desktop entry, LICENSE, the libraries' NOTICES and a README, owned by 0/0"

[ "$(unzip -Z1 dist/"$zipname")" = "$(printf '%s\n' LICENSE.txt NOTICES.txt README.txt Solvane.exe)" ] ||
  fail "the zip holds: $(unzip -Z1 dist/"$zipname")"
mkdir "$work/zip"
unzip -q dist/"$zipname" -d "$work/zip"
cmp -s "$work/zip/Solvane.exe" "$build/windows/Solvane.exe" || fail "the zip's Solvane.exe is not the one built"
for f in LICENSE.txt NOTICES.txt README.txt; do
  [ "$(grep -c $'\r$' "$work/zip/$f")" = "$(wc -l <"$work/zip/$f")" ] || fail "$f has lines without CRLF"
done
diff <(tr -d '\r' <"$work/zip/LICENSE.txt") LICENSE >/dev/null || fail "the zip's LICENSE.txt"
diff <(tr -d '\r' <"$work/zip/NOTICES.txt") packaging/NOTICES >/dev/null || fail "the zip's NOTICES.txt"
grep -q "^Solvane $VERSION for Windows" "$work/zip/README.txt" || fail "the zip's README"
ok "the zip holds Solvane.exe as built, LICENSE.txt, NOTICES.txt and README.txt with Windows line ends"

# ---------------------------------------------------------------- the same bytes again
# A clone at another path, with this checkout's uncommitted work laid over it, so
# the check compares what this tree builds; its own build trees, made from nothing.
scratch=$work/clone
git clone -q "$root" "$scratch"
git -C "$scratch" checkout -q --detach "$(git rev-parse HEAD)"
git diff --quiet HEAD || git diff --binary HEAD | git -C "$scratch" apply
git ls-files -z --others --exclude-standard | tar --null -T - -cf - | tar -C "$scratch" -xf -
# The build's own tools as this checkout installed them (esbuild makes the board's rules script);
# nothing of them ships.
ln -s "$root/node_modules" "$scratch/node_modules"
started=$(date +%s%N)
bash "$scratch/tools/dist.sh" "$scratch/build" >"$work/dist2.log" 2>&1 || fail "the second build: $(cat "$work/dist2.log")"
seconds=$(( ($(date +%s%N) - started) / 1000000000 ))
for f in "$deb" "$board_deb" "$tarball.tar.gz" "$zipname" SHA256SUMS; do
  cmp dist/"$f" "$scratch/dist/$f" || fail "$f differs between $root and $scratch"
done
ok "a second make dist in a clone at $scratch gives the same bytes ($seconds s to build there)"

echo "dist: $passed passed, 0 failed"
