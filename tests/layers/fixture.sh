#!/usr/bin/env bash
# The checker on a small tree with one wrong include of each kind: it must
# fail and name exactly those (file:line), and pass the allowed ones: an
# include of a lower layer, of the folder's own file beside it, the dialogs'
# one named exception, anything from a folder allowed everything. Then a rule
# file whose folders reach each other must be refused.
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(python3 "$here/check_layers.py" "$here/fixture")
status=$?
if [ "$status" != 1 ]; then
  echo "FAIL: the checker exited $status on the fixture, not 1"
  exit 1
fi
if ! diff <(printf '%s\n' "$out") "$here/fixture.expected"; then
  echo "FAIL: the checker's findings differ from fixture.expected (above)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
printf 'a: b\nb: a\n' > "$work/LAYERS"
out=$(python3 "$here/check_layers.py" "$work")
if [ $? != 1 ] || ! grep -q 'must form an order' <<<"$out"; then
  echo "FAIL: a rule file with a cycle was taken: $out"
  exit 1
fi
# The project's own rule file, on a tree of its rooms: the allowed include of
# each room passes, and one wrong include into each room is named.
tree="$work/rooms"
mkdir -p "$tree"
cp "$here/../../LAYERS" "$tree/LAYERS"
for room in $(sed -n 's/^\([a-z]*\):.*/\1/p' "$tree/LAYERS" | sort -u); do
  mkdir -p "$tree/$room"
  : > "$tree/$room/room.h"
done
# room, what it includes, whether that is allowed
cases='fine pictures n
fine platform n
pictures stereo n
pictures ui n
pictures platform y
stereo convert n
stereo pictures y
convert dialogs n
convert shell n
convert fine y
convert pictures y
web pictures n
web stereo n
web fine y
scene pictures n
scene platform n
scene convert n
scene fine y'
want=""
n=0
while read -r room inc ok; do
  n=$((n + 1))
  printf '#include "%s/room.h"\n' "$inc" > "$tree/$room/case$n.cpp"
  [ "$ok" = y ] || want+="$room/case$n.cpp:1: includes \"$inc/room.h\": $room/ may not include $inc/ (see LAYERS)"$'\n'
done <<<"$cases"
out=$(python3 "$here/check_layers.py" "$tree")
if ! diff <(printf "%s\n" "$out" | sort) <(printf "%s" "$want" | sort); then
  echo "FAIL: the project's LAYERS let a wrong include into a room, or refused a right one (above)"
  exit 1
fi
echo "the checker names every wrong include of the fixture, and only those"
