#!/usr/bin/env bash
# Fills a run folder with the resource files and the sample pictures.
set -euo pipefail
build=$1 run=$2
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$run"
cp "$top"/data/start.pal "$top"/data/start.bgf "$top"/data/start.hlp "$run"/
samples="$build/tools/samples/tavrino-samples"
if [ -x "$samples" ]; then "$samples" "$run"; fi
