#!/usr/bin/env bash
# The release files, into dist/: the game's Debian package, the board service's
# (solvane-board), the portable Linux tarball, the Windows zip, and SHA256SUMS over
# the four. Builds what ships (in the build folder's launcher/, windows/ and board/
# trees, as make build and make windows do) and packs it from packaging/.
# Reproducible: one commit gives the same bytes in any folder at any time, since every
# time stamp is the last commit's (SOURCE_DATE_EPOCH), names are sorted and owners and
# modes fixed.
# Usage: tools/dist.sh [build folder, default build]   (make dist; JOBS compile jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build}")
dist=$root/dist
jobs=${JOBS:-$(nproc)}

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[ -n "$SOURCE_DATE_EPOCH" ] || { echo "dist: no commit to take the time from: set SOURCE_DATE_EPOCH" >&2; exit 1; }
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

# ---------------------------------------------------------------- what ships
# The two Linux programs from one tree (the root CMakeLists.txt, as make build has it), which
# compiles what both link once; only the programs, no tests.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target solvane solvane-board >/dev/null
cmake -S launcher -B "$build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/launcher/mingw-w64.cmake" >/dev/null
cmake --build "$build/windows" -j"$jobs" --target Solvane >/dev/null
# VERSION and SITE, as the launcher's CMake project has them; the board names the same.
source "$build/launcher/release.env"
board_version=$("$build/board/solvane-board" --version)
[ "$board_version" = "solvane-board $VERSION" ] ||
  { echo "dist: the board says '$board_version', the launcher's version is $VERSION" >&2; exit 1; }
day=$(date -d "@$SOURCE_DATE_EPOCH" +%F)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fill <template> <out> [mode]: the template with this release's values.
fill() {
  sed -e "s|@VERSION@|$VERSION|g" -e "s|@SITE@|$SITE|g" -e "s|@DATE@|$day|g" \
      -e "s|@CHANGELOG_DATE@|$(date -R -d "@$SOURCE_DATE_EPOCH")|g" -e "s|@GLIBC@|${glibc:-}|g" \
      "$1" >"$2"
  chmod "${3:-0644}" "$2"
}
put() {  # put <file> <out> [mode]: a copy, its mode set
  install -D -m "${3:-0644}" "$1" "$2"
}
# Every time stamp the commit's; dpkg-deb and tar clamp to it too, zip does not.
settle() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }
# docs <manual page> <its Debian folder> <usr/share> <package>: a package's manual page,
# Debian changelog, lintian overrides and copyright, with the licence's own text once (LICENSE,
# as a copyright-format paragraph), each 0644.
docs() {
  local man=$1 from=$2 share=$3 name=$4 section=${1##*.}
  local doc=$share/doc/$name pages=$share/man/man$section
  install -d "$pages" "$doc"
  fill "$man" "$work/$name.$section"
  gzip -9n <"$work/$name.$section" >"$pages/$name.$section.gz"
  fill "$from/changelog" "$work/$name.changelog"
  gzip -9n <"$work/$name.changelog" >"$doc/changelog.Debian.gz"
  put "$from/lintian-overrides" "$share/lintian/overrides/$name"
  fill "$from/copyright" "$doc/copyright"
  sed -n '/^Permission/,$p' LICENSE | sed -e 's/^$/./' -e 's/^/ /' >>"$doc/copyright"
  chmod 0644 "$pages/$name.$section.gz" "$doc/changelog.Debian.gz" "$doc/copyright"
}

# ---------------------------------------------------------------- the Debian package
# Staged under debian/solvane, where dpkg-shlibdeps expects a package's files.
pkg=$work/debian/solvane
share=$pkg/usr/share
mkdir -p "$pkg/DEBIAN" "$pkg/usr/games" "$pkg/usr/bin" "$share/man/man6" "$share/doc/solvane" "$share/applications" "$share/metainfo"
# A game lives in /usr/games (Debian policy); /usr/bin/solvane links to it so that search
# paths without /usr/games (root's, some desktop sessions') find it too.
strip --remove-section=.comment --remove-section=.note -o "$pkg/usr/games/solvane" "$build/launcher/solvane"
chmod 0755 "$pkg/usr/games/solvane"
ln -s ../games/solvane "$pkg/usr/bin/solvane"
put packaging/example.solvane.Solvane.desktop "$share/applications/example.solvane.Solvane.desktop"
fill packaging/example.solvane.Solvane.metainfo.xml "$share/metainfo/example.solvane.Solvane.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  icon=launcher/icon/icon-$size.png
  [ "$size" = 256 ] && icon=game/icon.png  # the carried icon is the 256 one
  put "$icon" "$share/icons/hicolor/${size}x$size/apps/solvane.png"
done
docs packaging/solvane.6 packaging/deb "$share" solvane

rm -rf "$dist"
mkdir -p "$dist"
# What dpkg-shlibdeps reads to know the packages staged under debian/.
printf 'Source: solvane\n\nPackage: solvane\nArchitecture: amd64\n\nPackage: solvane-board\nArchitecture: amd64\n' >"$work/debian/control"

# pack <staged folder> <control template> <program> <package file> [extra Depends]: the
# control with the program's Depends (what it links, as dpkg-shlibdeps finds it), the
# checksums (of all but the conffiles under etc/, as dpkg keeps theirs apart), fixed modes
# and times, and the package into dist/. Leaves the program's Depends in $depends.
pack() {
  local pkg=$1 program=$3 size
  depends=$(cd "$work" && dpkg-shlibdeps -O "${program#"$work/"}" | sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || { echo "dist: dpkg-shlibdeps found no dependencies of $program" >&2; exit 1; }
  size=$(du -sk --apparent-size --exclude=DEBIAN "$pkg" | cut -f1)
  fill "$2" "$pkg/DEBIAN/control"
  sed -i -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends${5:+, $5}|" "$pkg/DEBIAN/control"
  (cd "$pkg" && find . \( -path ./DEBIAN -o -path ./etc \) -prune -o -type f -printf '%P\n' | sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
  chmod 0644 "$pkg/DEBIAN/md5sums"
  find "$pkg" -type d -exec chmod 0755 {} +
  settle "$pkg"
  dpkg-deb --root-owner-group -Zxz --build "$pkg" "$dist/$4" >/dev/null
}
deb=solvane_${VERSION}-1_amd64.deb
pack "$pkg" packaging/deb/control "$pkg/usr/games/solvane" "$deb"
# The game's own glibc floor, which the tarball's README names.
glibc=$(sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$depends")

# ---------------------------------------------------------------- the board's Debian package
# A daemon, so in /usr/sbin with a section 8 page; its unit in /lib/systemd/system, where
# Debian 12's own packages put theirs.
bpkg=$work/debian/solvane-board
bshare=$bpkg/usr/share
bdoc=$bshare/doc/solvane-board
mkdir -p "$bpkg/DEBIAN" "$bpkg/usr/sbin" "$bshare/man/man8" "$bdoc/examples"
strip --remove-section=.comment --remove-section=.note -o "$bpkg/usr/sbin/solvane-board" "$build/board/solvane-board"
chmod 0755 "$bpkg/usr/sbin/solvane-board"
put packaging/board/solvane-board.service "$bpkg/lib/systemd/system/solvane-board.service"
put packaging/board/default "$bpkg/etc/default/solvane-board"
put packaging/board/nginx-solvane-board.conf "$bdoc/examples/nginx-solvane-board.conf"
docs packaging/board/solvane-board.8 packaging/board "$bshare" solvane-board
for script in postinst prerm postrm; do put "packaging/board/$script" "$bpkg/DEBIAN/$script" 0755; done
put packaging/board/conffiles "$bpkg/DEBIAN/conffiles"
# The maintainer scripts call deb-systemd-helper and deb-systemd-invoke.
board_deb=solvane-board_${VERSION}-1_amd64.deb
pack "$bpkg" packaging/board/control "$bpkg/usr/sbin/solvane-board" "$board_deb" 'init-system-helpers (>= 1.54~)'

# ---------------------------------------------------------------- the Linux tarball
tarball=solvane-$VERSION-linux-x86_64
t=$work/$tarball
mkdir "$t"
cp "$pkg/usr/games/solvane" "$t/solvane"
put game/icon.png "$t/solvane.png"
put packaging/example.solvane.Solvane.desktop "$t/example.solvane.Solvane.desktop"
put LICENSE "$t/LICENSE"
put packaging/NOTICES "$t/NOTICES"
fill packaging/README.linux "$t/README"
chmod 0755 "$t"
settle "$t"
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  --format=gnu -cf - "$tarball" | gzip -9n >"$dist/$tarball.tar.gz"

# ---------------------------------------------------------------- the Windows zip
# Plain text with Windows line ends; no folder inside: Windows unpacks into one.
zipname=solvane-$VERSION-windows-x86_64.zip
z=$work/zip
mkdir "$z"
put "$build/windows/Solvane.exe" "$z/Solvane.exe" 0755
sed 's/$/\r/' LICENSE >"$z/LICENSE.txt"
sed 's/$/\r/' packaging/NOTICES >"$z/NOTICES.txt"
fill packaging/README.windows "$work/README.windows"
sed 's/$/\r/' "$work/README.windows" >"$z/README.txt"
chmod 0644 "$z/LICENSE.txt" "$z/NOTICES.txt" "$z/README.txt"
settle "$z"
# -X: no extra fields (owners, extended times); the DOS times are UTC's (TZ above).
(cd "$z" && zip -q -X -9 "$dist/$zipname" LICENSE.txt NOTICES.txt README.txt Solvane.exe)

(cd "$dist" && sha256sum "$deb" "$board_deb" "$tarball.tar.gz" "$zipname" >SHA256SUMS)
(cd "$dist" && ls -l --time-style=+ "$deb" "$board_deb" "$tarball.tar.gz" "$zipname" SHA256SUMS | awk '{print "dist/" $6 "  " $5 " bytes"}')
