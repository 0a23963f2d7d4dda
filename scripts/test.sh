#!/usr/bin/env bash
# Set-up, build and every test through ctest. Usage: scripts/test.sh [release|debug|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
# Window and sound tests run on SDL's offscreen video and dummy/disk audio drivers: no display or sound card needed.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
ctest --preset "$preset" -j "$jobs" --timeout 600
