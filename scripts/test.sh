#!/usr/bin/env bash
# Set-up, build and every test: the desktop build's through ctest and, for release, the browser build and its test
# in headless Chromium. Usage: scripts/test.sh [release|debug|asan|web] (web: the browser build and its test only).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
web() {
  # The browser build (scripts/web.sh) and its test (web/browser_test.mjs).
  KF_JOBS="$jobs" scripts/web.sh
  node web/browser_test.mjs build/web
}
if [ "$preset" = web ]; then
  web
  exit
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
# Window and sound tests run on SDL's offscreen video and dummy/disk audio drivers: no display or sound card needed.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
ctest --preset "$preset" -j "$jobs" --timeout 600
if [ "$preset" = release ]; then
  web
fi
