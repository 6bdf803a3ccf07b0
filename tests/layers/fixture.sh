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
echo "the checker names every wrong include of the fixture, and only those"
