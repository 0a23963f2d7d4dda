#!/usr/bin/env bash
# Rebuilds every chart under assets/metadata/ and assets/catalogue.json from the song files beside this script.
# Usage: tools/songs/build.sh [BUILD_DIR]   (default: build-songs, configured here if needed)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-songs}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DKF_BUILD_SDL=OFF -DKF_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target keyfall-chart >/dev/null
"$build/tools/chart/keyfall-chart" songs "$root/tools/songs" "$root/assets"
"$build/tools/chart/keyfall-chart" validate "$root/assets/catalogue.json" "$root"/tools/songs/*.song >/dev/null
echo "songs: built $(ls "$root/assets/metadata" | wc -l) charts and assets/catalogue.json"
