#!/usr/bin/env bash
# Set-up, build and every test through ctest. Usage: scripts/test.sh [release|debug|asan|web]
# (web: the browser build and its headless Chromium test instead, run by hand.)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
if [ "$preset" = web ]; then
  # By hand only: the browser build (scripts/web.sh) and its test in headless Chromium (web/browser_test.mjs).
  if ! command -v chromium >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq chromium
  fi
  scripts/web.sh
  exec node web/browser_test.mjs build/web
fi
scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
# Window and sound tests run on SDL's offscreen video and dummy/disk audio drivers: no display or sound card needed.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
ctest --preset "$preset" -j "$jobs" --timeout 600
