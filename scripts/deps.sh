#!/usr/bin/env bash
# deps.sh [GROUP ...]: installs the Debian packages that the named jobs need,
# only those that are missing. Each job asks for what it uses, so that running
# the window program does not bring in a browser or a compiler for the page.
#   run   build and run the program and the batch tools (the default)
#   test  the test tools: GoogleTest, Xvfb, ImageMagick, netpbm, Pillow ...
#   web   the browser build: emscripten
#   page  what the page's tests drive it with: chromium
#   deb   building and checking the Debian package
#   fuzz  clang and its fuzzing runtime
set -euo pipefail
run=(build-essential cmake pkg-config gettext zlib1g-dev
  libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
  libspng-dev libturbojpeg0-dev libimagequant-dev libisal-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libgif-dev libwebp-dev
  libtinyobjloader-dev libassimp-dev)
test=(libgtest-dev googletest libbenchmark-dev python3
  xvfb xdotool x11-apps x11-utils imagemagick netpbm python3-pil weston openbox util-linux
  strace ffmpeg)
web=(emscripten)
page=(chromium python3-websocket python3-pil python3-numpy)
deb=(debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db)
fuzz=(clang libclang-rt-14-dev)
[ $# -gt 0 ] || set -- run
need=()
for group in "$@"; do
  case $group in
  run | test | web | page | deb | fuzz) declare -n list=$group; need+=("${list[@]}"); unset -n list ;;
  *) echo "deps.sh: no such group: $group" >&2; exit 2 ;;
  esac
done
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
# The program alone needs none of what its packages recommend; the test
# tools are taken as Debian suggests them.
only_run=--no-install-recommends
for group in "$@"; do [ "$group" = run ] || only_run=""; done
$sudo apt-get install -y -qq $only_run "${missing[@]}"
