#!/usr/bin/env bash
# The release files as a packager and a player meet them: make dist from the
# build trees, the checksums, lintian and the desktop validators, the Debian
# package unpacked into a scratch root and its program serving its page with no
# display, what the tarball and the zip hold, and a second make dist from a clone
# at another path, later, to the same bytes.
# Usage: test/dist/run.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath -m "${1:-build}")
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
fail() { echo "not ok - $*" >&2; echo "dist: $passed passed, 1 failed"; exit 1; }
ok() { echo "ok - $*"; passed=$((passed + 1)); }

bash tools/dist.sh "$build" >"$work/dist.log" 2>&1 || fail "tools/dist.sh: $(cat "$work/dist.log")"
source "$build/launcher/release.env"
deb=solvane_${VERSION}-1_amd64.deb
tarball=solvane-$VERSION-linux-x86_64
zipname=solvane-$VERSION-windows-x86_64.zip
cd dist
[ "$(ls)" = "$(printf '%s\n' SHA256SUMS "$tarball.tar.gz" "$zipname" "$deb")" ] || fail "dist/ holds: $(ls)"
[ "$(cut -d' ' -f3 SHA256SUMS)" = "$(printf '%s\n' "$deb" "$tarball.tar.gz" "$zipname")" ] || fail "SHA256SUMS: $(cat SHA256SUMS)"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match the files"
cd "$root"
ok "dist/ holds the package, the tarball and the zip of $VERSION, and SHA256SUMS over the three"

# ---------------------------------------------------------------- the Debian package
lintian --fail-on error,warning dist/"$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
! grep -q '^[EW]:' "$work/lintian" || fail "lintian: $(cat "$work/lintian")"
ok "lintian reports no error and no warning"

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
started=$(date +%s%N)
bash "$scratch/tools/dist.sh" "$scratch/build" >"$work/dist2.log" 2>&1 || fail "the second build: $(cat "$work/dist2.log")"
seconds=$(( ($(date +%s%N) - started) / 1000000000 ))
for f in "$deb" "$tarball.tar.gz" "$zipname" SHA256SUMS; do
  cmp dist/"$f" "$scratch/dist/$f" || fail "$f differs between $root and $scratch"
done
ok "a second make dist in a clone at $scratch gives the same bytes ($seconds s to build there)"

echo "dist: $passed passed, 0 failed"
