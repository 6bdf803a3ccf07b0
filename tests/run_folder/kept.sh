#!/usr/bin/env bash
# kept.sh TOP SAMPLES WORK: runs the project's own `make run` and `make clean`
# on a copy of the Makefile and scripts, with a stand-in for the program, over
# a run/ folder that holds a user's files, and checks that none of them changed.
set -euo pipefail
top=$1 samples=$2 work=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work/scripts" "$work/data" "$work/fake/tools/samples" "$work/fake/shell" "$work/run"
cp "$top/Makefile" "$work/"
cp "$top/scripts/prepare-run.sh" "$work/scripts/"
cp "$top"/data/start.pal "$top"/data/start.bgf "$top"/data/start.hlp "$work/data/"
ln -s "$samples" "$work/fake/tools/samples/tavrino-samples"
# The program's stand-in notes where it was started.
printf '#!/bin/sh\npwd >"%s/started"\n' "$work" >"$work/fake/shell/tavrino"
chmod +x "$work/fake/shell/tavrino"

run=$work/run
# The user's files: one with a sample's name, one of their own, a result,
# and an old copy of a resource.
printf 'my own text picture\n' >"$run/text.bmp"
printf 'mine\n' >"$run/mine.bmp"
printf 'a stereogram I keep\n' >"$run/stereo.bmp"
printf 'old palette\n' >"$run/start.pal"
sums() { (cd "$run" && md5sum text.bmp mine.bmp stereo.bmp); }
before=$(sums)

# -o build: the build is taken as done, so only the run recipe itself runs.
make -s -C "$work" -o build run BUILD=fake >"$work/make.log" 2>&1 || fail "make run: $(cat "$work/make.log")"
[ "$(cat "$work/started")" = "$(cd "$run" && pwd)" ] || fail "the program did not start in run/"
[ "$(sums)" = "$before" ] || fail "make run changed a user's file"
for f in start.pal start.bgf start.hlp; do
  cmp -s "$top/data/$f" "$run/$f" || fail "make run did not bring $f up to date"
done
for f in rainbow dots sunset marble sphere ring steps; do
  [ -s "$run/$f.bmp" ] || fail "make run did not write the sample $f.bmp"
done

# A sample the user has since changed is theirs too.
printf 'repainted\n' >"$run/ring.bmp"
before=$(sums; md5sum "$run/ring.bmp")
make -s -C "$work" -o build run BUILD=fake >"$work/make.log" 2>&1 || fail "second make run: $(cat "$work/make.log")"
[ "$(sums; md5sum "$run/ring.bmp")" = "$before" ] || fail "a second make run changed a user's file"

# make clean takes the build folders and nothing else.
mkdir -p "$work/build/x" "$work/build-asan"
listing=$(cd "$run" && ls -l --time-style=+%s.%N)
make -s -C "$work" clean >"$work/make.log" 2>&1 || fail "make clean: $(cat "$work/make.log")"
[ ! -e "$work/build" ] && [ ! -e "$work/build-asan" ] || fail "make clean left a build folder"
[ "$(cd "$run" && ls -l --time-style=+%s.%N)" = "$listing" ] || fail "make clean touched run/"
echo "run/ kept"
