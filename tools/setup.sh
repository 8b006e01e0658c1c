#!/usr/bin/env bash
# Installs what the build and the tests need and is missing; quick when all is present.
# Debian packages through apt-get (as root), npm packages from package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=(
  make cmake g++ pkg-config
  libboost1.81-dev nlohmann-json3-dev libgtest-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 icoutils wine wine64
  chromium xvfb xauth fonts-dejavu-core libx11-dev x11-utils xdotool openbox
  gjs libjavascriptcoregtk-4.0-bin
  sox curl nodejs iproute2 procps
  clang libclang-rt-14-dev
  dpkg-dev lintian desktop-file-utils appstream zip unzip
  libjavascriptcoregtk-4.1-dev libsqlite3-dev libpq-dev postgresql-15 nftables wrk nginx-light
  sqlite3 openssl systemd
)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Some builds of nodejs carry npm themselves; Debian's own nodejs needs the npm package.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these Debian packages are missing and only root can install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm: only when the lock changed since the last install.
if [ -f package-lock.json ]; then
  if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
  fi
fi
