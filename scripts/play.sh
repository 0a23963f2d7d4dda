#!/usr/bin/env bash
# Set-up, release build, and start the game in a window. With no display (none named, or the one named does not
# answer), says so and runs the headless demo.
# Extra arguments go to the game (e.g. --window 720x1280, --platform android).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target keyfall
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play: no display found (DISPLAY and WAYLAND_DISPLAY are empty); running the headless autoplay demo instead"
  exec build/release/app/keyfall --headless --demo "$@"
fi
# Status 3: the variables name a display that does not answer (a closed X server, no compositor).
status=0
build/release/app/keyfall "$@" || status=$?
if [ "$status" -eq 3 ]; then
  echo "play: no display answers; running the headless autoplay demo instead"
  exec build/release/app/keyfall --headless --demo "$@"
fi
exit "$status"
