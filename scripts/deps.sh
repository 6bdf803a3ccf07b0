#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# and only those that are missing.
set -euo pipefail
need=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-apps imagemagick netpbm python3-pil weston openbox
  zlib1g-dev strace gettext
  libspng-dev libturbojpeg0-dev libimagequant-dev
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db
  emscripten chromium python3-websocket python3-pil
)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
